/*
 * Tests Mesh and DrawableGroup, each built with nullptr. The Mesh tests fill the vertex, normal,
 * texcoord and index arrays directly. They then check the bounding box, triangle lookup, forEach's
 * early return, consistency checks against out-of-range indices, and normal generation. The
 * DrawableGroup test logs each render call to check draw order.
 */
#include <corvale/graphics/drawablegroup.h>
#include <corvale/graphics/mesh.h>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace corvale {
namespace {

using ostrel::Vector2f;
using ostrel::Vector3f;

TEST(MeshTest, BoundingBoxIsACubeOfTheLargestCoordinate) {
    Mesh mesh(nullptr);
    mesh.calcBoundingBox();
    EXPECT_EQ(mesh.boundingBox.halfSize, Vector3f(0.0f, 0.0f, 0.0f));
    mesh.vertices = {Vector3f(2.0f, 0.0f, 0.0f), Vector3f(0.0f, -3.0f, 1.0f)};
    mesh.calcBoundingBox();
    EXPECT_EQ(mesh.boundingBox.center, Vector3f(0.0f, 0.0f, 0.0f));
    // The largest absolute coordinate is 3 (the y of -3), so every half size is 3 around the
    // origin, and pmin = center - halfSize = (-3, -3, -3).
    EXPECT_EQ(mesh.boundingBox.halfSize, Vector3f(3.0f, 3.0f, 3.0f));
    EXPECT_EQ(mesh.boundingBox.pmin, Vector3f(-3.0f, -3.0f, -3.0f));
}

// Two triangles of a unit square in the z = 0 plane, normals up.
void fillSquare(Mesh& mesh) {
    mesh.vertices = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(1, 1, 0), Vector3f(0, 1, 0)};
    mesh.normals.assign(4, Vector3f(0, 0, 1));
    mesh.texcoords = {Vector2f(0, 0), Vector2f(1, 0), Vector2f(1, 1), Vector2f(0, 1)};
    mesh.indices = {{0, 1, 2}, {0, 2, 3}};
}

TEST(MeshTest, TrianglesAndTheirWalk) {
    Mesh mesh(nullptr);
    fillSquare(mesh);
    mesh.normals[2] = Vector3f(0, 1, 0);
    const ostrel::Triangle t = mesh.getTriangle(1);
    EXPECT_EQ(t.v[1], Vector3f(1, 1, 0));
    EXPECT_EQ(t.t[2], Vector2f(0, 1));
    // Triangle 1 is vertices 0, 2 and 3, with normals (0,0,1), (0,1,0) and (0,0,1). Their plain
    // mean is (0, 1/3, 2/3), which the test expects without normalizing.
    EXPECT_FLOAT_EQ(t.normal.y, 1.0f / 3.0f);
    EXPECT_FLOAT_EQ(t.normal.z, 2.0f / 3.0f);

    int calls = 0;
    // The callback returns 5 on its second call, and forEach passes that value back.
    EXPECT_EQ(mesh.forEach([&](ostrel::Triangle&) { return ++calls == 2 ? 5 : 0; }), 5);
    EXPECT_EQ(calls, 2);
    calls = 0;
    // The comma operator counts the call and yields 0, so forEach visits both triangles and
    // returns 0.
    EXPECT_EQ(mesh.forEach([&](ostrel::Triangle&) { return ++calls, 0; }), 0);
    EXPECT_EQ(calls, 2);
}

TEST(MeshTest, IndicesPastTheVerticesAreNeverFollowed) {
    Mesh mesh(nullptr);
    fillSquare(mesh);
    mesh.indices.push_back({0, 2, 99});
    EXPECT_FALSE(mesh.consistent());
    // An index past the vertices (99), or a triangle number past the index list (7), gives NaN
    // vertices rather than reading outside the arrays.
    EXPECT_TRUE(std::isnan(mesh.getTriangle(2).v[0].x));
    EXPECT_TRUE(std::isnan(mesh.getTriangle(7).v[0].x));
    mesh.generateNormals();  // skips the broken triangle
    EXPECT_EQ(mesh.normals[1], Vector3f(0, 0, 1));
    mesh.indices.pop_back();
    EXPECT_TRUE(mesh.consistent());
    mesh.texcoords.pop_back();
    EXPECT_FALSE(mesh.consistent());
}

TEST(MeshTest, GeneratedNormalsAreAreaWeightedAndUnitLength) {
    struct Case {
        const char* name;
        std::vector<Vector3f> vertices;
        std::vector<Mesh::Indices> indices;
        std::vector<Vector3f> expected;
    };
    const float s = 1.0f / std::sqrt(2.0f);
    const Case cases[] = {
        {"flat square",
         {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(1, 1, 0), Vector3f(0, 1, 0)},
         {{0, 1, 2}, {0, 2, 3}},
         {Vector3f(0, 0, 1), Vector3f(0, 0, 1), Vector3f(0, 0, 1), Vector3f(0, 0, 1)}},
        // A fold: the shared edge gets the mean of the two faces, the larger face weighing as much.
        {"fold",
         {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(0, 0, 1)},
         {{0, 1, 2}, {0, 3, 1}},
         {Vector3f(0, s, s), Vector3f(0, s, s), Vector3f(0, 0, 1), Vector3f(0, 1, 0)}},
        {"degenerate",
         {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(2, 0, 0)},
         {{0, 1, 2}},
         {Vector3f(0, 0, 0), Vector3f(0, 0, 0), Vector3f(0, 0, 0)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Mesh mesh(nullptr);
        mesh.vertices = c.vertices;
        mesh.indices = c.indices;
        // Normals start at (5,5,5), so each expected value shows the old normals are replaced, not
        // added to. The degenerate case also shows a zero-area face leaves zero normals.
        mesh.normals.assign(c.vertices.size(), Vector3f(5, 5, 5));
        mesh.generateNormals();
        for (std::size_t i = 0; i < c.expected.size(); ++i) {
            EXPECT_NEAR(mesh.normals[i].x, c.expected[i].x, 1e-6f) << i;
            EXPECT_NEAR(mesh.normals[i].y, c.expected[i].y, 1e-6f) << i;
            EXPECT_NEAR(mesh.normals[i].z, c.expected[i].z, 1e-6f) << i;
        }
    }
}

struct CountingDrawable : Drawable {
    std::vector<int>* log;
    int id;
    CountingDrawable(std::vector<int>* log, int id) : log(log), id(id) {}
    // Appends its id, so the log shows which drawables rendered and in what order.
    void render(GraphicsState*) override { log->push_back(id); }
};

TEST(DrawableGroupTest, DrawsItsMembersInOrder) {
    std::vector<int> log;
    DrawableGroup group(nullptr);
    group.render(nullptr);
    EXPECT_TRUE(log.empty());
    CountingDrawable a(&log, 1), b(&log, 2);
    group.add(&b);
    group.add(&a);
    group.add(&b);
    group.render(nullptr);
    // b was added twice and renders twice, so add keeps duplicates and the group keeps insertion
    // order.
    EXPECT_EQ(log, (std::vector<int>{2, 1, 2}));
}

}  // namespace
}  // namespace corvale
