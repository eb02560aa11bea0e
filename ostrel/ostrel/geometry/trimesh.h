// TriMesh: an editable triangle mesh on the CPU.
//
// Per-vertex arrays of positions, normals, tangents and texture coordinates,
// and faces grouped by material. Faces come out as Triangle records (a walk's
// callback must not change or delete the mesh), and per-vertex tangents can be
// generated from the positions, normals and texture coordinates.
//
// The mesh accepts whatever it is given; reading it never goes out of bounds.
// A face index beyond an array, or a normal missing for a vertex, leaves the
// corresponding Triangle fields NaN; texture coordinates are used only when
// there is exactly one per vertex.
#pragma once

#include <ostrel/container/array.h>
#include <ostrel/geometry/triangle.h>
#include <ostrel/math/vector.h>

#include <cstdint>
#include <functional>
#include <span>

namespace ostrel {

// Three vertex indices, valid for every per-vertex array in use.
struct TriFace {
    std::uint32_t a = 0;
    std::uint32_t b = 0;
    std::uint32_t c = 0;
};

// The faces of one material. The caller appends faces to `faces` directly.
struct FaceGroup {
    Array<TriFace> faces;
    std::int32_t materialIndex = 0;
};

class TriMesh {
public:
    using TriangleCallback = std::function<int(const Triangle&)>;

    TriMesh() = default;
    TriMesh(const TriMesh&) = delete;
    TriMesh& operator=(const TriMesh&) = delete;
    virtual ~TriMesh();

    virtual std::uint32_t numVertices() const noexcept { return vertices_.length(); }
    virtual std::uint32_t numNormals() const noexcept { return normals_.length(); }
    virtual std::uint32_t numTangents() const noexcept { return tangents_.length(); }
    virtual std::uint32_t numTexcoords() const noexcept { return texcoords_.length(); }
    virtual std::uint32_t numFaceGroups() const noexcept { return faceGroups_.length(); }

    virtual void addVertex(const Vector3f& v) { vertices_.append(v); }
    virtual void addNormal(const Vector3f& n) { normals_.append(n); }
    virtual void addTangent(const Vector3f& t) { tangents_.append(t); }
    virtual void addTexcoord(const Vector2f& uv) { texcoords_.append(uv); }

    // These APPEND the list to what the array already holds; nothing is replaced.
    virtual void setVertices(std::span<const Vector3f> list) { vertices_.appendSlice(list); }
    virtual void setNormals(std::span<const Vector3f> list) { normals_.appendSlice(list); }
    virtual void setTangents(std::span<const Vector3f> list) { tangents_.appendSlice(list); }
    virtual void setTexcoords(std::span<const Vector2f> list) { texcoords_.appendSlice(list); }

    // Appends an empty group (no faces, material 0). The group lives as long as
    // the mesh: the reference stays valid when further groups are added.
    virtual FaceGroup& addFaceGroup();

    // Face j of group i (see the file comment for what is left NaN). An index
    // pair that names no face gives a Triangle with every float NaN.
    virtual Triangle getTriangle(std::uint32_t i, std::uint32_t j) const;

    // Calls the callback with every face of every group, in order, and stops at
    // the first non-zero result, which it returns; 0 when all were visited.
    virtual int forEachTriangle(const TriangleCallback& callback) const;

    // Replaces the tangents by one per vertex: the texture-space s direction of
    // the faces around the vertex, summed, made orthogonal to the vertex normal
    // and normalised (zero for a vertex that no face uses). Needs one normal and
    // one texture coordinate per vertex: otherwise it returns false and leaves
    // the mesh unchanged. Faces with an index beyond the vertices are skipped.
    virtual bool genTangents();

    std::span<const Vector3f> vertices() const noexcept { return vertices_.data(); }
    std::span<const Vector3f> normals() const noexcept { return normals_.data(); }
    std::span<const Vector3f> tangents() const noexcept { return tangents_.data(); }
    std::span<const Vector2f> texcoords() const noexcept { return texcoords_.data(); }
    FaceGroup& faceGroup(std::uint32_t i) noexcept { return *faceGroups_[i]; }
    const FaceGroup& faceGroup(std::uint32_t i) const noexcept { return *faceGroups_[i]; }

private:
    Array<Vector3f> vertices_;
    Array<Vector3f> normals_;
    Array<Vector3f> tangents_;
    Array<Vector2f> texcoords_;
    // Each group is its own block, so references to it survive growth.
    Array<FaceGroup*> faceGroups_;
};

}  // namespace ostrel
