#pragma once
// Mesh: an indexed triangle mesh held on the CPU and uploaded once into one
// vertex array (attribute 0 positions, 1 normals, 2 texture coordinates; one
// tightly packed GL_STATIC_DRAW buffer each, plus the index buffer).
//
// Whoever fills the arrays sets dataReady; prepareVAO uploads and sets
// canRender. Indices come from model files, so prepareVAO refuses (with a log)
// a mesh whose indices reach past its vertices or whose normal and texture
// coordinate arrays do not have one entry per vertex: the GPU never fetches
// beyond a buffer. A second prepareVAO releases what the first one made.

#include <corvale/graphics/drawable.h>
#include <corvale/graphics/globject.h>
#include <corvale/graphics/triangleset.h>

#include <ostrel/geometry/aabb.h>
#include <ostrel/math/vector.h>
#include <ostrel/memory/owner.h>

#include <array>
#include <cstdint>
#include <vector>

namespace corvale {

class Mesh : public ostrel::Owner, public Drawable, public TriangleSet {
public:
    using Indices = std::array<std::uint32_t, 3>;

    explicit Mesh(ostrel::Owner* owner) : ostrel::Owner(owner) {}

    bool dataReady = false;
    bool canRender = false;
    std::vector<ostrel::Vector3f> vertices;
    std::vector<ostrel::Vector3f> normals;
    std::vector<ostrel::Vector2f> texcoords;
    std::vector<Indices> indices;
    ostrel::AABB boundingBox;
    GlVertexArray vao;
    GlBuffer vertexBuffer;
    GlBuffer normalBuffer;
    GlBuffer texcoordBuffer;
    GlBuffer indexBuffer;

    // A box centred at the origin whose half-size on every axis is the largest
    // absolute coordinate of any vertex (0 for an empty mesh).
    virtual void calcBoundingBox();
    // Positions, normals and texture coordinates of triangle i, the face normal the
    // mean of the vertex normals; a triangle out of range or with an index past the
    // vertices gives the record's initial values.
    virtual ostrel::Triangle getTriangle(std::size_t i) const;
    int forEach(const TriangleCallback& callback) override;
    // Area-weighted vertex normals from the triangles (nothing without normals).
    virtual void generateNormals();
    // Uploads the arrays when dataReady (see above).
    virtual void prepareVAO();
    // Draws the triangles the last prepareVAO uploaded when canRender (indices
    // appended since are not on the GPU); the state is not consulted.
    void render(GraphicsState* state) override;

    // Deletes the vertex array and the buffers; canRender becomes false.
    void release() noexcept;

    // True when every index is below the vertex count and normals and texture
    // coordinates have one entry per vertex.
    bool consistent() const noexcept;

private:
    // The triangles in the index buffer.
    std::size_t uploadedTriangles_ = 0;
};

}  // namespace corvale
