/*
 * Face groups are blocks the mesh allocates and frees itself. Triangles are built on demand from
 * the per-vertex arrays through face indices. Tangents are summed per face, then orthogonalised
 * per vertex. getTriangle checks every lookup against its array, while genTangents skips faces
 * with any index past the vertex count.
 */
#include <ostrel/geometry/trimesh.h>

#include <ostrel/memory/memory.h>

namespace ostrel {

namespace {

// The element at index, or the NaN default when the array is too short.
template <class T>
T elementOrNaN(const Array<T>& array, std::uint32_t index) noexcept {
    return index < array.length() ? array[index] : T();
}

}  // namespace

TriMesh::~TriMesh() {
    for (FaceGroup* group : faceGroups_) memory::Delete(group);
}

FaceGroup& TriMesh::addFaceGroup() {
    FaceGroup* group = memory::New<FaceGroup>();
    // If append throws, the new group is deleted before rethrowing, so it does not leak and the
    // mesh stays as it was.
    try {
        faceGroups_.append(group);
    } catch (...) {
        memory::Delete(group);
        throw;
    }
    return *group;
}

Triangle TriMesh::getTriangle(std::uint32_t i, std::uint32_t j) const {
    Triangle tri;
    if (i >= faceGroups_.length() || j >= faceGroups_[i]->faces.length()) return tri;
    const FaceGroup& group = *faceGroups_[i];
    const TriFace& f = group.faces[j];
    const std::uint32_t index[3] = {f.a, f.b, f.c};

    for (int k = 0; k < 3; ++k) {
        tri.v[k] = elementOrNaN(vertices_, index[k]);
        tri.n[k] = elementOrNaN(normals_, index[k]);
    }
    if (texcoords_.length() == vertices_.length()) {
        for (int k = 0; k < 3; ++k) tri.t[k] = elementOrNaN(texcoords_, index[k]);
    }

    // The derived fields come from the positions as fetched, so a NaN position carries into the
    // normal, barycenter, d and edges.
    tri.normal = vector::triangleNormal(tri.v[0], tri.v[1], tri.v[2]);
    tri.barycenter = (tri.v[0] + tri.v[1] + tri.v[2]) / 3.0f;
    tri.d = vector::dot(tri.v[0], tri.normal);
    tri.edges[0] = tri.v[1] - tri.v[0];
    tri.edges[1] = tri.v[2] - tri.v[1];
    tri.edges[2] = tri.v[0] - tri.v[2];
    tri.materialIndex = group.materialIndex;
    return tri;
}

int TriMesh::forEachTriangle(const TriangleCallback& callback) const {
    for (std::uint32_t i = 0; i < faceGroups_.length(); ++i) {
        const std::uint32_t faces = faceGroups_[i]->faces.length();
        for (std::uint32_t j = 0; j < faces; ++j) {
            // Each call builds a Triangle by value; a non-zero result leaves both loops at once.
            if (const int result = callback(getTriangle(i, j)); result != 0) return result;
        }
    }
    return 0;
}

bool TriMesh::genTangents() {
    const std::uint32_t n = vertices_.length();
    if (normals_.length() != n || texcoords_.length() != n) return false;

    Array<Vector3f> sums;
    sums.resize(n, Vector3f(0.0f, 0.0f, 0.0f));

    for (const FaceGroup* group : faceGroups_) {
        for (const TriFace& f : group->faces) {
            // Indices are checked only against n, which here equals the normal and texcoord
            // counts, so the reads below stay in bounds.
            if (f.a >= n || f.b >= n || f.c >= n) continue;
            const Vector3f &p0 = vertices_[f.a], &p1 = vertices_[f.b], &p2 = vertices_[f.c];
            const Vector2f &w0 = texcoords_[f.a], &w1 = texcoords_[f.b], &w2 = texcoords_[f.c];
            const Vector3f x1 = p1 - p0;
            const Vector3f x2 = p2 - p0;
            const float t1 = w1.y - w0.y;
            const float t2 = w2.y - w0.y;
            const float s1 = w1.x - w0.x;
            const float s2 = w2.x - w0.x;
            // den is the determinant of the texture-space edges. For example, s1 = 1, t1 = 0, s2 =
            // 0 and t2 = 1 give den 1 and sdir = x1.
            const float den = s1 * t2 - s2 * t1;
            // A face with a degenerate texture mapping still contributes, unscaled.
            const float r = den == 0.0f ? 1.0f : 1.0f / den;
            const Vector3f sdir = (x1 * t2 - x2 * t1) * r;
            sums[f.a] += sdir;
            sums[f.b] += sdir;
            sums[f.c] += sdir;
        }
    }

    // The old tangents are dropped only here, after every sum exists.
    tangents_.free();
    tangents_.resize(n, Vector3f(0.0f, 0.0f, 0.0f));
    for (std::uint32_t i = 0; i < n; ++i) {
        const Vector3f& normal = normals_[i];
        const Vector3f& s = sums[i];
        // Gram-Schmidt against the normal; a zero result stays zero.
        tangents_[i] = (s - normal * vector::dot(normal, s)).normalized();
    }
    return true;
}

}  // namespace ostrel
