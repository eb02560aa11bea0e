#pragma once
// Ready-made drawables: ShapeQuad, the unit square every overlay rectangle is
// drawn with, and ShapeBox, a box mesh.
//
// The quad spans 0..1 on both axes with the texture coordinates equal to the
// position (attribute 0: 2 floats; attribute 2: 2 floats; attribute 1 stays
// disabled), so in the overlay projection an entity's scale is its size in
// pixels and its position its top-left corner. A quad never writes depth: its
// render turns depth writes off for the draw and back on after it.

#include <corvale/graphics/drawable.h>
#include <corvale/graphics/globject.h>
#include <corvale/graphics/mesh.h>

#include <ostrel/math/vector.h>
#include <ostrel/memory/owner.h>

#include <array>
#include <cstdint>

namespace corvale {

class ShapeQuad : public ostrel::Owner, public Drawable {
public:
    // Builds the arrays and uploads them at once.
    explicit ShapeQuad(ostrel::Owner* owner);

    std::array<ostrel::Vector2f, 4> vertices;
    std::array<ostrel::Vector2f, 4> texcoords;
    std::array<std::uint32_t, 6> indices;
    GlVertexArray vao;
    GlBuffer vertexBuffer;
    GlBuffer texcoordBuffer;
    GlBuffer indexBuffer;

    void render(GraphicsState* state) override;
};

// 24 vertices and 12 triangles spanning -halfSize..+halfSize, four vertices and
// one outward normal per face, uploaded at once.
class ShapeBox : public Mesh {
public:
    ShapeBox(ostrel::Vector3f halfSize, ostrel::Owner* owner);
};

}  // namespace corvale
