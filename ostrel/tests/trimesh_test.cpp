/*
 * Tests TriMesh: triangles assembled from the vertex, normal and texture-coordinate arrays by
 * group and face index, the forEachTriangle walk over every group, the appending setters, and
 * tangent generation with genTangents. Most cases build a mesh with the addTriangle helper, then
 * read it back through getTriangle or tangents(). Missing or out-of-range data is expected to show
 * up as NaN fields, never as reads outside the arrays. genTangents is expected to refuse a mesh
 * whose normal or texcoord count differs from its vertex count, and to leave that mesh's tangents
 * as they were.
 */
#include <ostrel/geometry/trimesh.h>

#include <gtest/gtest.h>

#include <cmath>
#include <span>
#include <vector>

namespace {

using namespace ostrel;

// True only when every component is NaN; a vector with just some components filled fails.
bool allNaN(const Vector3f& v) {
    return std::isnan(v.x) && std::isnan(v.y) && std::isnan(v.z);
}
bool allNaN(const Vector2f& v) {
    return std::isnan(v.x) && std::isnan(v.y);
}

// Compares each component against an absolute tolerance, since values such as 1/3 do not come out
// exact; on failure the message names both vectors.
void expectNear(const Vector3f& v, const Vector3f& expected, float tolerance = 1e-5f) {
    for (std::size_t i = 0; i < 3; ++i) EXPECT_NEAR(v[i], expected[i], tolerance) << v << " vs " << expected;
}

// A unit right triangle in the plane z = height with one normal (0, 0, 1) per
// vertex and the given texture coordinates (none, or one per corner); its
// one face is the first of a new group, which is returned.
FaceGroup& addTriangle(TriMesh& mesh, std::span<const Vector2f> uv, float height = 0) {
    const Vector3f vertices[] = {{0, 0, height}, {1, 0, height}, {0, 1, height}};
    mesh.setVertices(vertices);
    for (int i = 0; i < 3; ++i) mesh.addNormal(Vector3f(0, 0, 1));
    mesh.setTexcoords(uv);
    FaceGroup& group = mesh.addFaceGroup();
    group.faces.append({0, 1, 2});
    return group;
}

// Texture coordinates equal to the x and y of addTriangle's corners, so u runs along +x and the
// expected tangent is (1, 0, 0).
const Vector2f planarMapping[] = {{0, 0}, {1, 0}, {0, 1}};

// The plane constant d equals the height 2 because the normal is (0, 0, 1). The edges are v1−v0,
// v2−v1 and v0−v2; for example, (0, 1, 2) − (1, 0, 2) = (−1, 1, 0).
TEST(TriMesh, TriangleFields) {
    TriMesh mesh;
    addTriangle(mesh, planarMapping, 2).materialIndex = 5;
    // Arguments are the group index, then the face index within that group.
    const Triangle tri = mesh.getTriangle(0, 0);
    EXPECT_EQ(tri.v[1], Vector3f(1, 0, 2));
    EXPECT_EQ(tri.n[2], Vector3f(0, 0, 1));
    EXPECT_EQ(tri.t[2], Vector2f(0, 1));
    EXPECT_EQ(tri.normal, Vector3f(0, 0, 1));
    expectNear(tri.barycenter, Vector3f(1.0f / 3, 1.0f / 3, 2));
    EXPECT_EQ(tri.d, 2.0f);
    EXPECT_EQ(tri.edges[0], Vector3f(1, 0, 0));
    EXPECT_EQ(tri.edges[1], Vector3f(-1, 1, 0));
    EXPECT_EQ(tri.edges[2], Vector3f(0, -1, 0));
    EXPECT_EQ(tri.materialIndex, 5);
}

// With zero, two or four texcoords for three vertices, every t of the triangle stays NaN while the
// other fields are filled as usual.
TEST(TriMesh, TexcoordsOnlyWithOnePerVertex) {
    for (int texcoords : {0, 2, 4}) {
        TriMesh mesh;
        addTriangle(mesh, {}, 2);
        for (int i = 0; i < texcoords; ++i) mesh.addTexcoord(Vector2f(float(i), 1));
        const Triangle tri = mesh.getTriangle(0, 0);
        for (const Vector2f& t : tri.t) EXPECT_TRUE(allNaN(t)) << texcoords;
        EXPECT_EQ(tri.v[0], Vector3f(0, 0, 2));
        EXPECT_EQ(tri.n[1], Vector3f(0, 0, 1));
        EXPECT_EQ(tri.normal, Vector3f(0, 0, 1));
        EXPECT_EQ(tri.d, 2.0f);
        EXPECT_EQ(tri.edges[1], Vector3f(-1, 1, 0));
    }
}

// Indices beyond an array and missing normals read nothing outside the mesh.
TEST(TriMesh, MalformedMeshesStayInBounds) {
    // With no normals, each per-vertex n is NaN, but the face normal still comes from the corner
    // positions.
    TriMesh noNormals;
    const Vector3f vertices[] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    noNormals.setVertices(vertices);
    noNormals.addFaceGroup().faces.append({0, 1, 2});
    Triangle tri = noNormals.getTriangle(0, 0);
    EXPECT_TRUE(allNaN(tri.n[0]) && allNaN(tri.n[2]));
    EXPECT_EQ(tri.normal, Vector3f(0, 0, 1));

    // Index 7 lies past the three vertices. The in-range v[1] is still read, while v[2] and the
    // face normal computed from it stay NaN.
    noNormals.faceGroup(0).faces.append({0, 1, 7});
    tri = noNormals.getTriangle(0, 1);
    EXPECT_EQ(tri.v[1], Vector3f(1, 0, 0));
    EXPECT_TRUE(allNaN(tri.v[2]) && allNaN(tri.normal));

    // No such group or face: an untouched record.
    for (auto [i, j] : {std::pair{0u, 2u}, std::pair{1u, 0u}}) {
        // Face 2 of group 0 and group 1 do not exist, so d stays NaN and materialIndex keeps its
        // default of 0.
        tri = noNormals.getTriangle(i, j);
        EXPECT_TRUE(allNaN(tri.v[0]) && std::isnan(tri.d));
        EXPECT_EQ(tri.materialIndex, 0);
    }
}

TEST(TriMesh, ForEachTriangleOrderAndEarlyStop) {
    TriMesh mesh;
    // Vertex i is (i, i², 0), so the x of a triangle's first corner is its first index.
    for (int i = 0; i < 4; ++i) mesh.addVertex(Vector3f(float(i), float(i * i), 0));
    FaceGroup& first = mesh.addFaceGroup();
    // Later groups must not disturb the first one's reference.
    for (int g = 1; g < 40; ++g) mesh.addFaceGroup().materialIndex = g;
    first.faces.append({0, 1, 2});
    first.faces.append({1, 2, 3});
    first.faces.append({0, 2, 3});
    mesh.faceGroup(2).faces.append({3, 2, 1});
    ASSERT_EQ(mesh.numFaceGroups(), 40u);

    std::vector<std::pair<float, std::int32_t>> visited;
    // Triangles come group by group in face order. The empty groups add nothing, so the visits are
    // group 0's three faces, then group 2's face with materialIndex 2.
    EXPECT_EQ(mesh.forEachTriangle([&](const Triangle& t) {
        visited.push_back({t.v[0].x, t.materialIndex});
        return 0;
    }),
              0);
    const std::vector<std::pair<float, std::int32_t>> expected = {{0, 0}, {1, 0}, {0, 0}, {3, 2}};
    EXPECT_EQ(visited, expected);

    int calls = 0;
    // A nonzero return stops the walk and is passed back: the second call returns 7 and no third
    // call happens.
    EXPECT_EQ(mesh.forEachTriangle([&](const Triangle&) { return ++calls == 2 ? 7 : 0; }), 7);
    EXPECT_EQ(calls, 2);
}

// The set calls append rather than replace. One addVertex plus two from setVertices gives three
// vertices, while normals and tangents, each set once, hold two.
TEST(TriMesh, SettersAppend) {
    TriMesh mesh;
    mesh.addVertex(Vector3f(1, 1, 1));
    const Vector3f more[] = {{2, 2, 2}, {3, 3, 3}};
    mesh.setVertices(more);
    mesh.setNormals(more);
    mesh.setTangents(more);
    ASSERT_EQ(mesh.numVertices(), 3u);
    EXPECT_EQ(mesh.vertices()[0], Vector3f(1, 1, 1));
    EXPECT_EQ(mesh.vertices()[2], Vector3f(3, 3, 3));
    EXPECT_EQ(mesh.numNormals(), 2u);
    EXPECT_EQ(mesh.numTangents(), 2u);
    EXPECT_EQ(mesh.numTexcoords(), 0u);
}

// A unit quad in the z = 0 plane from two triangles, with the texture
// coordinates given per corner and one normal for every vertex, plus one
// vertex that no face uses.
struct TangentCase {
    const char* name;
    Vector2f uv[4];  // corners (0,0), (1,0), (1,1), (0,1)
    // One normal shared by all five vertices.
    Vector3f normal;
    // The tangent expected at each of the four quad corners.
    Vector3f tangent;
};

TEST(TriMesh, GenTangents) {
    // h = √½, so (h, 0, h) is the unit normal tilted toward +x. The expected tangent is +x with
    // its part along that normal removed, then rescaled: (1, 0, 0) − h·(h, 0, h) = (0.5, 0, −0.5),
    // which has length h. The scaled mapping case shows that the u scale does not change the
    // result.
    const float h = std::sqrt(0.5f);
    const TangentCase cases[] = {
        {"u along x", {{0, 0}, {1, 0}, {1, 1}, {0, 1}}, {0, 0, 1}, {1, 0, 0}},
        {"u along y", {{0, 0}, {0, 1}, {1, 1}, {1, 0}}, {0, 0, 1}, {0, 1, 0}},
        {"u against x", {{1, 0}, {0, 0}, {0, 1}, {1, 1}}, {0, 0, 1}, {-1, 0, 0}},
        {"scaled mapping", {{0, 0}, {4, 0}, {4, 0.5f}, {0, 0.5f}}, {0, 0, 1}, {1, 0, 0}},
        {"tilted normal", {{0, 0}, {1, 0}, {1, 1}, {0, 1}}, {h, 0, h}, {h, 0, -h}},
    };
    for (const TangentCase& c : cases) {
        SCOPED_TRACE(c.name);
        TriMesh mesh;
        // The fifth vertex (5, 5, 5) belongs to no face. It also gets a texcoord and a normal so
        // that all counts match, and its tangent is expected to be zero.
        const Vector3f corners[] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {5, 5, 5}};
        mesh.setVertices(corners);
        mesh.setTexcoords(c.uv);
        mesh.addTexcoord(Vector2f(0, 0));
        for (int i = 0; i < 5; ++i) mesh.addNormal(c.normal);
        // A tangent left over before generation; afterwards there are exactly five, so it was
        // replaced rather than kept.
        mesh.addTangent(Vector3f(9, 9, 9));
        FaceGroup& g = mesh.addFaceGroup();
        g.faces.append({0, 1, 2});
        g.faces.append({0, 2, 3});
        ASSERT_TRUE(mesh.genTangents());
        ASSERT_EQ(mesh.numTangents(), 5u);
        for (int i = 0; i < 4; ++i) expectNear(mesh.tangents()[i], c.tangent);
        EXPECT_EQ(mesh.tangents()[4], Vector3f(0, 0, 0));
    }
}

// All u equal makes the mapping degenerate (den = 0): the face still adds its
// unscaled direction, here −(p2 − p0).
TEST(TriMesh, GenTangentsDegenerateMapping) {
    TriMesh mesh;
    const Vector2f uv[] = {{0, 0}, {0, 1}, {0, 0}};
    addTriangle(mesh, uv);
    ASSERT_TRUE(mesh.genTangents());
    for (int i = 0; i < 3; ++i) EXPECT_EQ(mesh.tangents()[i], Vector3f(0, -1, 0));
}

TEST(TriMesh, GenTangentsRefusesIncompleteMeshes) {
    struct Case {
        const char* name;
        int normals, texcoords;
    };
    // Each case breaks the one-per-vertex rule for normals or texcoords; genTangents must return
    // false and keep the single tangent already there.
    for (const Case c : {Case{"no normals", 0, 3}, Case{"no texcoords", 3, 0}, Case{"extra normal", 4, 3}}) {
        SCOPED_TRACE(c.name);
        TriMesh mesh;
        const Vector3f corners[] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
        mesh.setVertices(corners);
        for (int i = 0; i < c.normals; ++i) mesh.addNormal(Vector3f(0, 0, 1));
        for (int i = 0; i < c.texcoords; ++i) mesh.addTexcoord(Vector2f(float(i), 0));
        mesh.addTangent(Vector3f(1, 2, 3));
        mesh.addFaceGroup().faces.append({0, 1, 2});
        EXPECT_FALSE(mesh.genTangents());
        ASSERT_EQ(mesh.numTangents(), 1u);
        EXPECT_EQ(mesh.tangents()[0], Vector3f(1, 2, 3));
    }

    // A face that points past the vertices is skipped, the rest still count.
    TriMesh mesh;
    FaceGroup& g = addTriangle(mesh, planarMapping);
    // insertFront places the out-of-range face {0, 1, 3} before the valid one, so it is met first.
    g.faces.insertFront({0, 1, 3});
    ASSERT_TRUE(mesh.genTangents());
    EXPECT_EQ(mesh.tangents()[2], Vector3f(1, 0, 0));
}

}  // namespace
