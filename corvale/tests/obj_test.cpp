// The OBJ reader on small texts written here, and the whole-file assets (text,
// bytes, entity descriptions).
#include <corvale/graphics/mesh.h>
#include <corvale/resource/obj.h>
#include <corvale/resource/textasset.h>

#include "support/asset_fixture.h"
#include "support/heap.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace corvale {
namespace {

using ostrel::Vector2f;
using ostrel::Vector3f;
using ::testing::HasSubstr;
using ::testing::Not;

// Each test loads its text from memory through the fixture's loadText and reads what the loader
// logged with takeLog, so warnings are checked as exact phrases.
class ObjTest : public testsupport::AssetFixture {
protected:
    template <class A>
    bool load(A* asset, std::string_view text, std::string_view name = "model.obj") {
        return loadText(asset, text, name);
    }
    OBJAsset* loadObj(std::string_view text) {
        // The asset belongs to the manager, and the load is expected to succeed even for malformed
        // faces, which only warn. The asset is returned either way, so the checks that follow
        // still run and report.
        OBJAsset* asset = ostrel::memory::New<OBJAsset>(manager);
        EXPECT_TRUE(load(asset, text));
        return asset;
    }
};

// Each component is checked on its own with EXPECT_FLOAT_EQ, so a failure names the axis that
// differs.
void expectVec(const Vector3f& v, float x, float y, float z) {
    EXPECT_FLOAT_EQ(v.x, x);
    EXPECT_FLOAT_EQ(v.y, y);
    EXPECT_FLOAT_EQ(v.z, z);
}

// A unit square in the z = 0 plane, counter-clockwise seen from +z. OBJ indices 1 to 4 are entries
// 0 to 3 of the pos arrays below.
constexpr const char* square = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\n";

// With no "vn" lines, normals come from the winding: for triangle (1, 2, 3), (p2 − p1) × (p3 − p1)
// = (1, 0, 0) × (1, 1, 0) = (0, 0, 1). With no "vt" lines, every texcoord is (0, 0).
TEST_F(ObjTest, QuadOfPositionsGivesTwoTrianglesWithGeneratedNormals) {
    OBJAsset* obj = loadObj(std::string(square) + "f 1 2 3 4\n");
    const std::string log = takeLog();
    EXPECT_THAT(log, HasSubstr("OBJ file \"model.obj\" has no normals (they will be generated)"));
    EXPECT_THAT(log, HasSubstr("OBJ file \"model.obj\" has no texcoords"));
    EXPECT_THAT(log, Not(HasSubstr("has no vertices")));
    Mesh& m = *obj->mesh;
    ASSERT_EQ(m.indices.size(), 2u);
    ASSERT_EQ(m.vertices.size(), 6u);
    EXPECT_TRUE(m.dataReady);
    EXPECT_TRUE(m.consistent());
    // (1, 2, 3) and (1, 3, 4), vertices not shared.
    const int corners[6] = {0, 1, 2, 0, 2, 3};
    const Vector3f pos[4] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    for (int k = 0; k < 6; ++k) {
        expectVec(m.vertices[k], pos[corners[k]].x, pos[corners[k]].y, pos[corners[k]].z);
        expectVec(m.normals[k], 0, 0, 1);
        EXPECT_EQ(m.texcoords[k].x, 0.0f);
        EXPECT_EQ(m.texcoords[k].y, 0.0f);
    }
    EXPECT_FLOAT_EQ(m.boundingBox.halfSize.x, 1.0f);
}

// Each row: the face lines after the shared data, the triangles read (as
// position indices) and what their first corner's texcoord and normal are.
struct FaceCase {
    // The triangles hold indices into the square's pos array.
    const char* name;
    const char* faces;
    std::vector<std::array<int, 3>> triangles;
    Vector2f firstUV;
    Vector3f firstNormal;
    bool invalidWarning;
    bool ngonWarning;
};

TEST_F(ObjTest, FaceFormsIndicesAndMalformedLines) {
    const std::string data = std::string(square) +
                             "vt 0.25 0.75\nvt 1 0\nvt 1 1\nvt 0 1\n"
                             "vn 0 0 1\nvn 0 0 -1\n";
    const FaceCase cases[] = {
        {"all three", "f 1/2/1 2/3/1 3/4/1\n", {{0, 1, 2}}, {1, 0}, {0, 0, 1}, false, false},
        {"quad all three",
         "f 1/1/2 2/2/2 3/3/2 4/4/2\n",
         {{0, 1, 2}, {0, 2, 3}},
         {0.25f, -0.75f},
         {0, 0, -1},
         false,
         false},
        {"positions and normals", "f 1//2 2//2 3//2\n", {{0, 1, 2}}, {0, 0}, {0, 0, -1}, false, false},
        {"quad positions and normals",
         "f 4//1 3//1 2//1 1//1\n",
         {{3, 2, 1}, {3, 1, 0}},
         {0, 0},
         {0, 0, 1},
         false,
         false},
        {"positions and texcoords", "f 1/3 2/3 3/3\n", {{0, 1, 2}}, {1, -1}, {0, 0, 0}, false, false},
        // Read as a quad, not only its first triangle.
        {"quad positions and texcoords",
         "f 1/1 2/2 3/3 4/4\n",
         {{0, 1, 2}, {0, 2, 3}},
         {0.25f, -0.75f},
         {0, 0, 0},
         false,
         false},
        {"negative indices",
         "f -4/-4/-1 -3/-3/-1 -2/-2/-1\n",
         {{0, 1, 2}},
         {0.25f, -0.75f},
         {0, 0, -1},
         false,
         false},
        // Polygons of more corners are skipped whole, with the warning; they were
        // read as the quad of their first four corners, silently.
        {"pentagon", "f 1 2 3 4 1\n", {}, {}, {}, false, true},
        {"pentagon all three", "f 1/1/1 2/2/1 3/3/1 4/4/1 1/1/1\n", {}, {}, {}, false, true},
        {"polygon of more corners than a line keeps words",
         "f 1 2 3 4 1 2 3 4 1 2 3 4\n",
         {},
         {},
         {},
         false,
         true},
        {"pentagon between a triangle and a quad",
         "f 1 2 3\nf 4 3 2 1 4\nf 1 2 3 4\n",
         {{0, 1, 2}, {0, 1, 2}, {0, 2, 3}},
         {0, 0},
         {0, 0, 0},
         false,
         true},
        {"tabs and CR-LF", "f\t1\t2  3\r\n", {{0, 1, 2}}, {0, 0}, {0, 0, 0}, false, false},
        {"two corners", "f 1/1/1 2/2/2\n", {}, {}, {}, false, true},
        {"index 0", "f 0 1 2\n", {}, {}, {}, true, false},
        {"index past the positions", "f 1 2 5\n", {}, {}, {}, true, false},
        {"negative past the start", "f -5 1 2\n", {}, {}, {}, true, false},
        {"texcoord past the end", "f 1/5 2/1 3/1\n", {}, {}, {}, true, false},
        {"normal past the end", "f 1//3 2//1 3//1\n", {}, {}, {}, true, false},
        {"mixed corner forms", "f 1/1/1 2 3\n", {}, {}, {}, true, false},
        {"not a number", "f 1 x 3\n", {}, {}, {}, true, false},
        {"huge index", "f 99999999999999999999 1 2\n", {}, {}, {}, true, false},
        {"most negative index", "f -9223372036854775808 1 2\n", {}, {}, {}, true, false},
    };
    // Every row is a fresh load of the shared data plus its own face lines, and the asset is
    // deleted at the end of the row.
    for (const FaceCase& c : cases) {
        SCOPED_TRACE(c.name);
        OBJAsset* obj = loadObj(data + c.faces);
        const std::string log = takeLog();
        EXPECT_EQ(log.find("has an invalid face on line 11") != std::string::npos, c.invalidWarning) << log;
        EXPECT_EQ(log.find("contains one or more N-gons, but Corvale doesn't support them. Please, use only "
                           "triangles or quads") != std::string::npos,
                  c.ngonWarning)
            << log;
        Mesh& m = *obj->mesh;
        // This is an ASSERT so that the index loops below never run past a mesh that is shorter
        // than expected.
        ASSERT_EQ(m.indices.size(), c.triangles.size());
        EXPECT_TRUE(m.consistent());
        const Vector3f pos[4] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
        // Vertices are not shared between triangles: corner j of triangle i is vertex 3i + j.
        for (std::size_t i = 0; i < c.triangles.size(); ++i)
            for (int j = 0; j < 3; ++j) {
                const Vector3f& p = pos[c.triangles[i][j]];
                expectVec(m.vertices[3 * i + j], p.x, p.y, p.z);
            }
        // Rows that read no triangle have no first corner to check.
        if (!c.triangles.empty()) {
            EXPECT_FLOAT_EQ(m.texcoords[0].x, c.firstUV.x);
            EXPECT_FLOAT_EQ(m.texcoords[0].y, c.firstUV.y);
            expectVec(m.normals[0], c.firstNormal.x, c.firstNormal.y, c.firstNormal.z);
        }
        manager->deleteOwnedObject(obj);
    }
}

TEST_F(ObjTest, GroupsGiveTheirOwnMeshesBesideTheWholeFile) {
    // Only the first word after "g" names the group, so "g b extra words" is group b. The "o",
    // "s", "vp" and "l" lines add no faces.
    OBJAsset* obj = loadObj(std::string(square) +
                            "mtllib scene.mtl\n"
                            "g a\nusemtl red\nf 1 2 3\n"
                            "g b extra words\nf 1 3 4\nf 4 3 2\n"
                            "o ignored\ns 1\nvp 0.5\nl 1 2\n");
    EXPECT_THAT(takeLog(),
                HasSubstr("OBJ file \"model.obj\" contains materials, but Corvale doesn't support them"));
    // The whole-file mesh holds the faces of every group.
    ASSERT_EQ(obj->mesh->indices.size(), 3u);
    Mesh** a = obj->groups.find("a");
    Mesh** b = obj->groups.find("b");
    ASSERT_TRUE(a && b);
    EXPECT_EQ((*a)->indices.size(), 1u);
    ASSERT_EQ((*b)->indices.size(), 2u);
    // Group b's vertices 0 to 2 come from face 1 3 4 and vertices 3 to 5 from face 4 3 2, so
    // vertex 3 is position 4, (0, 1, 0).
    expectVec((*b)->vertices[0], 0, 0, 0);
    expectVec((*b)->vertices[3], 0, 1, 0);
    EXPECT_EQ(obj->groups.count(), 2u);
    // The meshes are the asset's: release deletes them.
    obj->release();
    // After release, both the whole-file mesh and the group table are gone, and the asset owns
    // nothing more.
    EXPECT_EQ(obj->mesh, nullptr);
    EXPECT_EQ(obj->groups.count(), 0u);
    EXPECT_TRUE(obj->ownedObjects().empty());
}

TEST_F(ObjTest, NamelessGroupAndEmptyFile) {
    // A "g" line with no name files its faces under "default".
    OBJAsset* obj = loadObj(std::string(square) + "g\nf 1 2 3\n");
    EXPECT_NE(obj->groups.find("default"), nullptr);
    // An empty text still loads: the only complaint is the missing-vertices warning, and the
    // result is a mesh with no faces.
    OBJAsset* empty = loadObj("");
    EXPECT_THAT(takeLog(), HasSubstr("OBJ file \"model.obj\" has no vertices"));
    EXPECT_TRUE(empty->mesh->indices.empty());
}

// A group name that comes again replaces its earlier mesh: the table holds the
// faces of the name's last group, in the order the names first came.
TEST_F(ObjTest, AGroupNameThatComesAgainKeepsItsLastFaces) {
    OBJAsset* obj = loadObj(std::string(square) +
                            "g a\nf 1 2 3\n"
                            "g b\nf 1 3 4\n"
                            "g a\nf 4 3 2\nf 1 2 4\n"
                            "g c\n");
    // The whole-file mesh keeps all four faces, including the face of the first "a" group that was
    // replaced.
    EXPECT_EQ(obj->mesh->indices.size(), 4u);
    std::vector<std::string> names;
    // The callback returns 0 for every entry, so all names are visited.
    obj->groups.forEach([&](std::string_view name, Mesh*&) {
        names.emplace_back(name);
        return 0;
    });
    // "c" is listed even though no face follows its line: a named group with no faces gets an
    // empty mesh.
    EXPECT_EQ(names, (std::vector<std::string>{"a", "b", "c"}));
    Mesh& a = **obj->groups.find("a");
    ASSERT_EQ(a.indices.size(), 2u);
    // Face 4 3 2 comes first, so vertex 0 is position 4. Vertex 5, the last corner of face 1 2 4,
    // is also (0, 1, 0).
    expectVec(a.vertices[0], 0, 1, 0);
    expectVec(a.vertices[5], 0, 1, 0);
    // The winding 4 3 2 gives (p3 − p4) × (p2 − p4) = (1, 0, 0) × (1, −1, 0) = (0, 0, −1).
    expectVec(a.normals[0], 0, 0, -1);
    EXPECT_EQ((*obj->groups.find("b"))->indices.size(), 1u);
    EXPECT_TRUE((*obj->groups.find("c"))->indices.empty());
}

// What a loaded file holds is what it builds: its meshes (the whole file and
// one per name in the group table) and their vertices, however many "g" lines
// it has. Each row is a file of many groups over few names; the bound is 2 KiB
// per mesh, 64 bytes per vertex and 16 KiB besides (one empty mesh costs about
// 500 bytes, a vertex 32).
TEST_F(ObjTest, ManyGroupLinesHoldOnlyTheMeshesOfTheGroupTable) {
    const auto repeat = [](std::string_view text, int n) {
        std::string out;
        for (int i = 0; i < n; ++i) out += text;
        return out;
    };
    struct Case {
        const char* name;
        std::string text;
        std::size_t names;
    };
    // In the last row, 10000 faces give the whole-file mesh 30000 vertices, while a and b keep
    // only the one face of their last group. The bound is then 16384 + 2048 · 3 + 64 · 30006
    // bytes.
    const Case cases[] = {
        {"nameless groups", "v 0 0 0\n" + repeat("g\n", 20000), 1},
        {"one name", "v 0 0 0\n" + repeat("g part\n", 20000), 1},
        {"two names with a face each", std::string(square) + repeat("g a\nf 1 2 3\ng b\nf 1 3 4\n", 5000), 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t before = testsupport::heapInUse();
        OBJAsset* obj = loadObj(c.text);
        takeLog();
        // This is the heap growth across the load, measured once the log has been taken.
        const std::size_t held = testsupport::heapInUse() - before;
        ASSERT_EQ(obj->groups.count(), c.names);
        std::size_t meshes = 1, vertices = obj->mesh->vertices.size();
        obj->groups.forEach([&](std::string_view, Mesh*& m) {
            ++meshes;
            vertices += m->vertices.size();
            return 0;
        });
        // One owned object per counted mesh means the meshes of replaced groups are not left owned
        // by the asset.
        EXPECT_EQ(obj->ownedObjects().size(), meshes);
        EXPECT_LE(held, 16384 + 2048 * meshes + 64 * vertices);
        manager->deleteOwnedObject(obj);
    }
}

TEST_F(ObjTest, NumbersThatDoNotReadCountAsZeroAndKeepTheLineCount) {
    OBJAsset* obj = loadObj("v 1 x 3\nv 2 0 0 1\nv 0 2\nvt 0.5\nf 1/1 2/1 3/1\n");
    EXPECT_THAT(takeLog(), HasSubstr("has a malformed number on line 1"));
    Mesh& m = *obj->mesh;
    ASSERT_EQ(m.vertices.size(), 3u);
    expectVec(m.vertices[0], 1, 0, 3);
    expectVec(m.vertices[1], 2, 0, 0);
    expectVec(m.vertices[2], 0, 2, 0);
    EXPECT_FLOAT_EQ(m.texcoords[0].x, 0.5f);
    EXPECT_FLOAT_EQ(m.texcoords[0].y, 0.0f);
}

// ---------------------------------------------------------------- whole files

TEST_F(ObjTest, TextAndBinaryAssetsHoldTheWholeFile) {
    // Six bytes with a NUL and a CR-LF: the text asset must keep them unchanged, neither stopping
    // at the NUL nor converting the line end.
    const std::string bytes("a\0b\r\nc", 6);
    TextAsset* text = ostrel::memory::New<TextAsset>(manager);
    EXPECT_TRUE(load(text, bytes, "notes.txt"));
    EXPECT_EQ(text->text, bytes);
    BinaryAsset* binary = ostrel::memory::New<BinaryAsset>(manager);
    // From memory: the size is the stream's, there is no file to ask.
    EXPECT_TRUE(load(binary, bytes, "blob.bin"));
    EXPECT_EQ(std::string(binary->data.begin(), binary->data.end()), bytes);
    // Release empties the data, so the same asset can be loaded again from disk below.
    binary->release();
    EXPECT_TRUE(binary->data.empty());

    // This load asks a real file for its 3000 bytes and must log nothing.
    folder.write("disk.bin", std::string(3000, 'z'));
    EXPECT_TRUE(manager->loadAssetFromFile(binary, "disk.bin"));
    EXPECT_EQ(binary->data.size(), 3000u);
    EXPECT_EQ(takeLog(), "");
}

// A stream that says it holds more than it gives.
class ShortStream : public ostrel::ArrayStream {
public:
    using ArrayStream::ArrayStream;
    // The size is reported as 100 while the array given holds only 10 bytes, so a read of the
    // reported size comes up short.
    std::uint64_t size() override { return 100; }
};

TEST_F(ObjTest, AShortReadFailsTheWholeFileAssets) {
    const std::uint8_t bytes[10] = {};
    // The static_cast puts the binary asset in the same list as the text asset, so one loop checks
    // that both fail on the short read and log "Failed to read".
    for (TextAsset* asset : {ostrel::memory::New<TextAsset>(manager),
                             static_cast<TextAsset*>(ostrel::memory::New<BinaryAsset>(manager))}) {
        ShortStream stream(bytes);
        EXPECT_FALSE(manager->loadAssetFromStream(asset, stream, "short.bin"));
        EXPECT_THAT(takeLog(), HasSubstr("Failed to read \"short.bin\""));
    }
}

TEST_F(ObjTest, EntityAssetParsesItsDescription) {
    EntityAsset* entity = ostrel::memory::New<EntityAsset>(manager);
    // Each property is a "key: value;" entry, and the checks read a string, a float and a vector
    // from them.
    EXPECT_TRUE(load(entity, "name: \"crate\";\nposition: [1, 2, 3];\nmass: 2.5;\n", "crate.entity"));
    ASSERT_NE(entity->properties, nullptr);
    EXPECT_EQ(entity->properties->get("name").toString(), "crate");
    EXPECT_FLOAT_EQ(entity->properties->get("mass").toFloat(), 2.5f);
    EXPECT_FLOAT_EQ(entity->properties->get("position").toVector3f().y, 2.0f);
    // Owned by the manager, so it outlives the asset's release.
    entity->release();
    EXPECT_EQ(entity->properties->count(), 3u);

    EntityAsset* broken = ostrel::memory::New<EntityAsset>(manager);
    // A trailing "broken" with no value fails the whole load.
    EXPECT_FALSE(load(broken, "name: \"crate\";\nbroken", "broken.entity"));
}

}  // namespace
}  // namespace corvale
