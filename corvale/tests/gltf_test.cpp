// The glTF reader's thread-safe part on small documents written here: buffers
// (data URIs and .bin files), views and accessors (hostile ones refused),
// materials, meshes, nodes, skins, scenes and triangle iteration; then the
// animation players.
#include <corvale/graphics/entity.h>
#include <corvale/graphics/material.h>
#include <corvale/resource/gltf/animation.h>
#include <corvale/resource/gltf/gltf.h>
#include <corvale/resource/gltf/json.h>

#include <corvale/resource/textureasset.h>

#include <ostrel/image/io/png.h>
#include <ostrel/text/utf8.h>

#include "support/asset_fixture.h"
#include "support/box_writer.h"
#include "support/gltf_writer.h"
#include "support/heap.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <functional>
#include <iomanip>
#include <iterator>
#include <limits>
#include <numbers>
#include <cstring>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace corvale {
namespace {

using ostrel::Matrix4x4f;
using ostrel::Vector3f;
using ::testing::HasSubstr;
using ::testing::Not;
using testsupport::BinaryData;

// Whether a text is UTF-8 throughout.
bool isUtf8(std::string_view text) {
    ostrel::Utf8Decoder decoder(text);
    for (;;) {
        const std::int32_t c = decoder.decodeNext();
        if (c == -1) return true;
        if (c < 0) return false;
    }
}

void expectVec(const Vector3f& v, float x, float y, float z) {
    EXPECT_FLOAT_EQ(v.x, x);
    EXPECT_FLOAT_EQ(v.y, y);
    EXPECT_FLOAT_EQ(v.z, z);
}

class GLTFTest : public testsupport::AssetFixture {
public:
    GLTFAsset* loadModel(const std::string& json) { return load(json); }

protected:
    GLTFAsset* load(const std::string& json, std::string_view name = "models/scene.gltf",
                    std::optional<std::uint64_t> memoryLimit = {}) {
        GLTFAsset* asset = ostrel::memory::New<GLTFAsset>(manager);
        if (memoryLimit) asset->memoryLimit = *memoryLimit;
        EXPECT_TRUE(loadText(asset, json, name));
        return asset;
    }
    std::pair<std::string, std::string> logAndSummary(const std::string& document);
};

// An RGBA PNG of 8 or 16 bits per sample, every row unfiltered and every sample
// `fill`: the same fill gives the same bytes, another fill another file.
std::vector<std::uint8_t> rgbaPNG(std::uint32_t side, int bitDepth, std::uint8_t fill) {
    std::vector<std::uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    auto chunk = [&out](const char* kind, const std::vector<std::uint8_t>& data) {
        const auto be32 = [&out](std::uint32_t v) {
            for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
        };
        be32(static_cast<std::uint32_t>(data.size()));
        const std::size_t start = out.size();
        out.insert(out.end(), kind, kind + 4);
        out.insert(out.end(), data.begin(), data.end());
        be32(static_cast<std::uint32_t>(crc32(0, out.data() + start, static_cast<uInt>(out.size() - start))));
    };
    std::vector<std::uint8_t> header = {0, 0, 0, 0, 0, 0, 0, 0, static_cast<std::uint8_t>(bitDepth),
                                        6, 0, 0, 0};
    for (int k = 0; k < 4; ++k) header[3 - k] = header[7 - k] = static_cast<std::uint8_t>(side >> (8 * k));
    const std::size_t row = 1 + std::size_t{side} * 4 * (bitDepth / 8);
    std::vector<std::uint8_t> raw(row * side, fill);
    for (std::size_t y = 0; y < side; ++y) raw[y * row] = 0;
    std::vector<std::uint8_t> packed(compressBound(static_cast<uLong>(raw.size())));
    uLongf packedSize = static_cast<uLongf>(packed.size());
    compress(packed.data(), &packedSize, raw.data(), static_cast<uLong>(raw.size()));
    packed.resize(packedSize);
    chunk("IHDR", header);
    chunk("IDAT", packed);
    chunk("IEND", {});
    return out;
}

// A model of every element kind: a unit square indexed three ways, a node tree
// with a skin and an animation. Offsets are those BinaryData gives.
std::string sceneDocument(BinaryData& data) {
    const std::size_t pos = data.append<float>({0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0});
    const std::size_t nor = data.append<float>({0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1});
    const std::size_t i8 = data.append<std::uint8_t>({0, 1, 2, 0, 2, 3});
    const std::size_t i16 = data.append<std::uint16_t>({0, 1, 2, 0, 2, 3});
    const std::size_t i32 = data.append<std::uint32_t>({0, 1, 2, 0, 2, 3});
    const std::size_t times = data.append<float>({0, 1, 2});
    const std::size_t moves = data.append<float>({0, 0, 0, 1, 0, 0, 1, 2, 0});
    std::vector<float> ibm(32, 0.0f);
    for (int m = 0; m < 2; ++m)
        for (int k = 0; k < 4; ++k) ibm[16 * m + 5 * k] = 1.0f;
    ibm[12] = -3.0f;  // first joint: a translation by -3 in x
    const std::size_t bind = data.append<float>(ibm);
    auto view = [](std::size_t offset, std::size_t length) {
        return "{\"buffer\": 0, \"byteOffset\": " + std::to_string(offset) +
               ", \"byteLength\": " + std::to_string(length) + "}";
    };
    return R"({
  "asset": {"version": "2.0"},
  "buffers": [{"uri": ")" +
           data.dataURI() + R"(", "byteLength": )" + std::to_string(data.bytes.size()) + R"(}],
  "bufferViews": [)" +
           view(pos, 48) + "," + view(nor, 48) + "," + view(i8, 6) + "," + view(i16, 12) + "," +
           view(i32, 24) + "," + view(times, 12) + "," + view(moves, 36) + "," + view(bind, 128) + R"(],
  "accessors": [
    {"bufferView": 0, "componentType": 5126, "count": 4, "type": "VEC3"},
    {"bufferView": 1, "componentType": 5126, "count": 4, "type": "VEC3"},
    {"bufferView": 2, "componentType": 5121, "count": 6, "type": "SCALAR"},
    {"bufferView": 3, "componentType": 5123, "count": 6, "type": "SCALAR"},
    {"bufferView": 4, "componentType": 5125, "count": 6, "type": "SCALAR"},
    {"bufferView": 5, "count": 3, "type": "SCALAR"},
    {"bufferView": 6, "count": 3, "type": "VEC3"},
    {"bufferView": 7, "count": 2, "type": "MAT4"}
  ],
  "materials": [
    {"name": "red", "pbrMetallicRoughness": {"baseColorFactor": [1, 0, 0, 0.5]}},
    {"name": "glow", "doubleSided": true, "alphaMode": "BLEND", "emissiveFactor": [1, 0.5, 0],
     "pbrMetallicRoughness": {"metallicFactor": 0.25, "roughnessFactor": 0.75}, "alphaCutoff": 0.25,
     "extensions": {"KHR_materials_emissive_strength": {"emissiveStrength": 4}}},
    {"name": "plain", "pbrMetallicRoughness": {}}
  ],
  "meshes": [
    {"name": "ubyte", "primitives": [{"attributes": {"POSITION": 0, "NORMAL": 1}, "indices": 2, "material": 0}]},
    {"name": "ushort", "primitives": [{"attributes": {"POSITION": 0, "NORMAL": 1}, "indices": 3, "material": 2}]},
    {"name": "uint", "primitives": [{"attributes": {"POSITION": 0}, "indices": 4}]},
    {"name": "arrays", "primitives": [{"attributes": {"POSITION": 0, "NORMAL": 1}}]}
  ],
  "nodes": [
    {"name": "root", "translation": [10, 0, 0], "children": [1, 3], "mesh": 0},
    {"name": "child", "scale": [2, 2, 2], "mesh": 1},
    {"name": "matrix", "matrix": [1,0,0,0, 0,1,0,0, 0,0,1,0, 0,0,5,1], "translation": [7, 7, 7], "mesh": 2},
    {"name": "skinned", "skin": 0, "extras": {"tag": "x"}}
  ],
  "skins": [{"name": "rig", "joints": [0, 1], "inverseBindMatrices": 7}],
  "animations": [{"name": "move", "samplers": [{"input": 5, "output": 6}],
                  "channels": [{"sampler": 0, "target": {"node": 1, "path": "translation"}}]}],
  "scenes": [{"name": "main", "nodes": [0, 2]}]
})";
}

TEST_F(GLTFTest, LoadsEveryElementOfAModel) {
    BinaryData data;
    GLTFAsset* model = load(sceneDocument(data));
    const std::string log = takeLog();
    EXPECT_THAT(log, HasSubstr("Mesh uint lacks vertex normal attributes"));
    EXPECT_THAT(log, HasSubstr("Mesh arrays lacks indices"));
    EXPECT_THAT(log, HasSubstr("A node with a skinned mesh should be a root node"));
    EXPECT_THAT(log, Not(HasSubstr("[Error]")));

    ASSERT_EQ(model->buffers.size(), 1u);
    EXPECT_EQ(model->buffers[0]->bytes, data.bytes);
    ASSERT_EQ(model->accessors.size(), 8u);
    for (GLTFAccessor* a : model->accessors) EXPECT_TRUE(a->valid);
    EXPECT_EQ(model->accessors[7]->numComponents, 16u);

    // Materials.
    Material* red = model->findMaterial("red");
    ASSERT_NE(red, nullptr);
    EXPECT_EQ(red->blendMode, BlendMode::Transparent);
    EXPECT_FLOAT_EQ(red->baseColorFactor.r, 1.0f);
    EXPECT_FLOAT_EQ(red->baseColorFactor.g, 0.0f);
    EXPECT_FLOAT_EQ(red->baseColorFactor.a, 0.5f);
    EXPECT_FLOAT_EQ(red->opacity, 1.0f);  // only with a base colour texture
    EXPECT_FLOAT_EQ(red->metallicFactor, 1.0f);
    EXPECT_TRUE(red->useCulling);
    Material* glow = model->findMaterial("glow");
    EXPECT_FALSE(glow->useCulling);
    EXPECT_EQ(glow->blendMode, BlendMode::Transparent);
    EXPECT_FLOAT_EQ(glow->metallicFactor, 0.25f);
    EXPECT_FLOAT_EQ(glow->roughnessFactor, 0.75f);
    EXPECT_FLOAT_EQ(glow->emissionFactor.g, 0.5f);
    EXPECT_FLOAT_EQ(glow->emissionEnergy, 4.0f);
    EXPECT_FLOAT_EQ(glow->alphaTestThreshold, 0.25f);
    EXPECT_FLOAT_EQ(model->findMaterial("plain")->roughnessFactor, 1.0f);

    // Nodes: the tree, the entities and their matrices.
    GLTFNode* root = model->findNode("root");
    GLTFNode* child = model->findNode("child");
    GLTFNode* matrix = model->findNode("matrix");
    ASSERT_TRUE(root && child && matrix);
    EXPECT_EQ(child->parent, root);
    ASSERT_EQ(root->children.size(), 2u);
    EXPECT_EQ(child->entity->parent, root->entity);
    EXPECT_EQ(root->entity->parent, model->rootEntity);
    EXPECT_EQ(root->entity->drawable, model->findMesh("ubyte"));
    EXPECT_TRUE(root->entity->transparent);  // its material is transparent
    EXPECT_FALSE(root->entity->castShadow);
    const Matrix4x4f global = child->globalTransformation();
    expectVec(global.transformPoint(Vector3f(1, 1, 0)), 12, 2, 0);
    // "matrix" wins over translation, rotation and scale.
    EXPECT_EQ(matrix->matrixMode, 1u);
    EXPECT_TRUE(matrix->entity->manualTransformation);
    expectVec(matrix->entity->absoluteTransformation.transformPoint(Vector3f(0, 0, 0)), 0, 0, 5);
    EXPECT_NE(model->findNode("skinned")->extras, nullptr);

    // Skins and scenes.
    GLTFSkin* rig = model->findSkin("rig");
    ASSERT_NE(rig, nullptr);
    ASSERT_EQ(rig->joints.size(), 2u);
    EXPECT_EQ(rig->joints[1], child);
    EXPECT_FLOAT_EQ(rig->inverseBindMatrices[0][12], -3.0f);
    EXPECT_EQ(model->findNode("skinned")->skin, rig);
    GLTFScene* main = model->findScene("main");
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(main->nodes.size(), 2u);
    EXPECT_NE(model->findAnimation("move"), nullptr);
    EXPECT_EQ(model->findMesh("none"), nullptr);
}

TEST_F(GLTFTest, TrianglesOfEveryIndexTypeCarriedByTheNodes) {
    BinaryData data;
    GLTFAsset* model = load(sceneDocument(data));
    std::vector<ostrel::Triangle> all;
    auto collect = [&](ostrel::Triangle& t) {
        all.push_back(t);
        return 0;
    };
    // Each node alone: root (ubyte), child (ushort), matrix (uint); the arrays mesh has none.
    EXPECT_EQ(model->forEach(collect), 0);
    ASSERT_EQ(all.size(), 6u);
    expectVec(all[0].v[2], 11, 1, 0);
    expectVec(all[0].normal, 0, 0, 1);
    expectVec(all[2].v[2], 12, 2, 0);  // child: translated by the root and scaled by 2
    expectVec(all[3].v[2], 10, 2, 0);  // (0, 2, 3) of the square
    expectVec(all[4].v[1], 1, 0, 5);   // matrix node, uint indices
    expectVec(all[4].n[0], 0, 0, 1);   // no normals: the constant one
    all.clear();
    EXPECT_EQ(model->findScene("main")->forEach(collect), 0);
    EXPECT_EQ(all.size(), 6u);
    // A non-zero result stops the walk and comes back.
    int calls = 0;
    EXPECT_EQ(model->forEach([&](ostrel::Triangle&) { return ++calls == 3 ? 7 : 0; }), 7);
    EXPECT_EQ(calls, 3);
}

TEST_F(GLTFTest, BufferFilesBesideTheModelAndRefusedReferences) {
    BinaryData data;
    data.append<float>({1, 2, 3});
    folder.write("models/data.bin", std::string(data.bytes.begin(), data.bytes.end()));
    folder.write("secret.bin", "secret");
    const std::string refused[] = {
        "../secret.bin",      "/etc/passwd", "%2e%2e/secret.bin", "file:///etc/passwd", "C:/secret.bin",
        "a/../../secret.bin", "%00.bin"};
    std::string buffers =
        R"({"uri": "data.bin"}, {"uri": "missing.bin"}, {"uri": "data:application/octet-stream;base64,!!!!"}, {"uri": "data:application/gltf-buffer;base64,AAECAw=="})";
    for (const std::string& uri : refused) buffers += ", {\"uri\": \"" + uri + "\"}";
    GLTFAsset* model =
        load(R"({"buffers": [)" + buffers + R"(], "bufferViews": [{"buffer": 1, "byteLength": 4}]})");
    const std::string log = takeLog();
    ASSERT_EQ(model->buffers.size(), 4 + std::size(refused));
    EXPECT_EQ(model->buffers[0]->bytes, data.bytes);
    EXPECT_TRUE(model->buffers[1]->bytes.empty());
    EXPECT_THAT(log, HasSubstr("Buffer file \"models/missing.bin\" not found"));
    EXPECT_THAT(log, HasSubstr("Invalid buffer view bounds"));
    EXPECT_TRUE(model->buffers[2]->bytes.empty());
    EXPECT_THAT(log, HasSubstr("Invalid Base64 data in buffer 2"));
    EXPECT_EQ(model->buffers[3]->bytes, (std::vector<std::uint8_t>{0, 1, 2, 3}));
    for (std::size_t i = 0; i < std::size(refused); ++i) {
        SCOPED_TRACE(refused[i]);
        EXPECT_TRUE(model->buffers[4 + i]->bytes.empty());
        EXPECT_THAT(log, HasSubstr("Buffer file \"" + refused[i] + "\" is outside the model's folder"));
    }
}

// Files whose streams read fewer bytes than their status and size say.
class ShortFiles : public ostrel::ReadOnlyFileSystem {
public:
    explicit ShortFiles(std::string name) : name_(std::move(name)) {}
    bool stat(std::string_view path, ostrel::FileStatus& status) override {
        status = {};
        status.isFile = path == name_;
        status.sizeInBytes = status.isFile ? 100 : 0;
        return status.isFile;
    }
    ostrel::InputStream* openForInput(std::string_view path) override {
        return path == name_ ? ostrel::memory::New<Stream>(std::span(bytes_)) : nullptr;
    }
    ostrel::Directory* openDir(std::string_view) override { return nullptr; }

private:
    struct Stream : ostrel::ArrayStream {
        using ArrayStream::ArrayStream;
        std::uint64_t size() override { return 100; }
    };
    std::string name_;
    std::uint8_t bytes_[10] = {};
};

// A source that fails is read once however often it is named, and each buffer
// that names it logs the error it came to, under its own index where the error
// names one; so does each spelling of an image file. A repeated buffer logged
// nothing, and a missing file spelt another way was looked for again.
TEST_F(GLTFTest, AFailedSourceIsReadOnceAndEachNameLogsItsError) {
    vfs.mount(ostrel::memory::New<ShortFiles>("models/short.bin"));
    folder.write("models/broken.png", "\x89PNG\r\n\x1a\nbroken");
    const std::string invalid = "data:application/octet-stream;base64,!!!!";
    const struct {
        const char* name;
        const char* member;
        std::vector<std::string> uris;
        std::vector<std::pair<std::string, std::size_t>> errors;  // each with its count
    } cases[] = {
        {"a missing file",
         "buffers",
         {"nope.bin", "nope.bin", "nope.bin"},
         {{"Buffer file \"models/nope.bin\" not found", 3}}},
        {"a missing file spelt three ways",
         "buffers",
         {"nope.bin", "./nope.bin", ".//nope.bin"},
         {{"Buffer file \"models/nope.bin\" not found", 3}}},
        {"invalid Base64",
         "buffers",
         {invalid, invalid, invalid},
         {{"Invalid Base64 data in buffer 0", 1},
          {"Invalid Base64 data in buffer 1", 1},
          {"Invalid Base64 data in buffer 2", 1}}},
        {"a file that reads short",
         "buffers",
         {"short.bin", "short.bin"},
         {{"Failed to read the buffer", 2}}},
        {"a missing image spelt three ways",
         "images",
         {"nope.png", "./nope.png", ".\\\\nope.png"},
         {{"Image file \"models/nope.png\" not found", 3}}},
        {"a broken image spelt two ways",
         "images",
         {"broken.png", ".//broken.png"},
         {{"Failed to load \"models/broken.png\"", 2}}},
    };
    auto count = [](const std::string& log, const std::string& text) {
        std::size_t n = 0;
        for (std::size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
        return n;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string json = "{\"" + std::string(c.member) + "\": [";
        for (std::size_t i = 0; i < c.uris.size(); ++i)
            json += (i > 0 ? ", " : "") + ("{\"uri\": \"" + c.uris[i] + "\"}");
        GLTFAsset* model = load(json + "]}");
        const std::string log = takeLog();
        for (const auto& [error, times] : c.errors)
            EXPECT_EQ(count(log, error), times) << error << "\n" << log;
        if (c.member == std::string_view("buffers")) {
            ASSERT_EQ(model->buffers.size(), c.uris.size());
            for (std::size_t i = 1; i < c.uris.size(); ++i)
                EXPECT_EQ(model->buffers[i]->source, model->buffers[0]) << i;
            for (const GLTFBuffer* buffer : model->buffers) EXPECT_TRUE(buffer->data().empty());
        } else {
            ASSERT_EQ(model->images.size(), c.uris.size());
            for (const TextureAsset* image : model->images) {
                EXPECT_EQ(image, model->images[0]);
                EXPECT_TRUE(image == nullptr || !image->loaded);
            }
        }
        manager->deleteOwnedObject(model);
    }
}

// The i-th of many spellings of the model's folder: seven "." parts, each
// followed by "/", "//" or "\\" (a backslash, escaped in JSON) as the digits
// of i in base 3 say.
std::string folderSpelling(std::size_t i) {
    static const char* const parts[] = {"./", ".//", ".\\\\"};
    std::string spelling;
    for (int digit = 0; digit < 7; ++digit, i /= 3) spelling += parts[i % 3];
    return spelling;
}

// A reference that many buffers name is read once and its bytes shared, so the
// model holds one copy: 200 names of a file of 256 KiB held 50 MiB, and a model
// whose buffers name the model file itself grew with the square of its size.
// The same holds for one file spelt many ways ("./d.bin", ".//d.bin", ...): 200
// spellings of the file held 50 MiB.
TEST_F(GLTFTest, ABufferReferenceIsReadOnceHoweverOftenItIsNamed) {
    std::vector<std::uint8_t> file(256 << 10);
    for (std::size_t i = 0; i < file.size(); ++i) file[i] = static_cast<std::uint8_t>(i * 7 + i / 256);
    folder.write("models/d.bin", std::string(file.begin(), file.end()));
    const std::vector<std::uint8_t> small(16 << 10, 5);
    const struct {
        const char* name;
        std::string uri;
        std::size_t count;
        bool spelt;  // each buffer spells the file's folder its own way
    } cases[] = {
        {"a file", "d.bin", 200, false},
        {"the model file itself", "self.gltf", 2000, false},
        {"a data URI", "data:application/octet-stream;base64," + testsupport::base64Encode(small), 200,
         false},
        {"a file spelt many ways", "d.bin", 200, true},
        {"the model file spelt many ways", "self.gltf", 2000, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string json = R"({"buffers": [)";
        for (std::size_t i = 0; i < c.count; ++i)
            json += (i > 0 ? R"(, {"uri": ")" : R"({"uri": ")") + (c.spelt ? folderSpelling(i) : "") + c.uri +
                    "\"}";
        json +=
            R"(], "bufferViews": [{"buffer": )" + std::to_string(c.count - 1) + R"(, "byteLength": 16}]})";
        folder.write("models/self.gltf", json);
        const std::size_t before = testsupport::heapInUse();
        GLTFAsset* model = load(json, "models/self.gltf");
        const std::size_t held = testsupport::heapInUse() - before;
        EXPECT_THAT(takeLog(), Not(HasSubstr("[Error]")));
        ASSERT_EQ(model->buffers.size(), c.count);
        const std::span<const std::uint8_t> first = model->buffers[0]->data();
        EXPECT_EQ(first.size(), c.uri == "d.bin"       ? file.size()
                                : c.uri == "self.gltf" ? json.size()
                                                       : small.size());
        // The text, one copy of the bytes and the elements (under 2 KiB each).
        EXPECT_LT(held, json.size() + first.size() + c.count * 2048);
        EXPECT_TRUE(std::ranges::all_of(
            model->buffers, [&](const GLTFBuffer* buffer) { return buffer->data().data() == first.data(); }));
        EXPECT_EQ(model->bufferViews[0]->slice.data(), first.data());
        EXPECT_EQ(model->memoryHeld, first.size());
        manager->deleteOwnedObject(model);
    }
}

// Buffers count against the model's memory limit: one that would pass it is
// refused with an error and left empty (its views are invalid), and the model
// holds no more than the limit; a repeated reference costs nothing.
TEST_F(GLTFTest, BuffersBeyondTheModelsMemoryLimitAreRefused) {
    folder.write("models/a.bin", std::string(64 << 10, 'a'));
    folder.write("models/b.bin", std::string(64 << 10, 'b'));
    const std::string c = testsupport::base64Encode(std::vector<std::uint8_t>(40 << 10, 'c'));
    const std::string d = testsupport::base64Encode(std::vector<std::uint8_t>(40 << 10, 'd'));
    const std::string json =
        R"({"buffers": [{"uri": "a.bin"}, {"uri": "data:application/octet-stream;base64,)" + c +
        R"("}, {"uri": "b.bin"}, {"uri": "a.bin"}, {"uri": "data:application/octet-stream;base64,)" + d +
        R"("}, {"uri": "data:application/octet-stream;base64,)" + c + d + R"("}],
      "bufferViews": [{"buffer": 2, "byteLength": 4}, {"buffer": 3, "byteLength": 4}]})";
    constexpr std::uint64_t limit = 160 << 10;
    const std::size_t before = testsupport::heapInUse();
    GLTFAsset* model = load(json, "models/scene.gltf", limit);
    const std::size_t held = testsupport::heapInUse() - before;
    EXPECT_LT(held, json.size() + limit + (64u << 10));
    const std::string log = takeLog();
    EXPECT_THAT(log, HasSubstr("Buffer 2 would pass the model's memory limit of 163840 bytes"));
    EXPECT_THAT(log, HasSubstr("Buffer 5 would pass the model's memory limit of 163840 bytes"));
    EXPECT_THAT(log, HasSubstr("Invalid buffer view bounds"));
    ASSERT_EQ(model->buffers.size(), 6u);
    const std::size_t sizes[] = {64 << 10, 40 << 10, 0, 64 << 10, 40 << 10, 0};
    for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(model->buffers[i]->data().size(), sizes[i]) << i;
    EXPECT_TRUE(model->bufferViews[0]->slice.empty());
    EXPECT_FALSE(model->bufferViews[1]->slice.empty());
    EXPECT_EQ(model->memoryHeld, std::uint64_t{144} << 10);
}

// One view over a buffer of 16 bytes and one accessor on it.
struct AccessorCase {
    const char* name;
    const char* view;
    const char* accessor;
    bool viewValid;
    bool accessorValid;
};

TEST_F(GLTFTest, HostileViewsAndAccessorsAreRefused) {
    const AccessorCase cases[] = {
        {"whole buffer", R"("byteLength": 16)", R"("count": 4, "type": "SCALAR")", true, true},
        {"one element too many", R"("byteLength": 16)", R"("count": 5, "type": "SCALAR")", true, false},
        {"huge count", R"("byteLength": 16)", R"("count": 4294967295, "type": "SCALAR")", true, false},
        {"offset past the view", R"("byteLength": 16)", R"("count": 1, "byteOffset": 16, "type": "SCALAR")",
         true, false},
        {"stride too small", R"("byteLength": 16, "byteStride": 4)", R"("count": 1, "type": "VEC2")", true,
         false},
        {"stride beyond 252", R"("byteLength": 16, "byteStride": 256)", R"("count": 1, "type": "SCALAR")",
         true, false},
        {"strided last element", R"("byteLength": 16, "byteStride": 8)", R"("count": 2, "type": "VEC2")",
         true, true},
        {"strided past the end", R"("byteLength": 16, "byteStride": 12)", R"("count": 2, "type": "VEC2")",
         true, false},
        {"misaligned offset", R"("byteLength": 16)", R"("count": 1, "byteOffset": 2, "type": "SCALAR")", true,
         false},
        {"unknown component type", R"("byteLength": 16)",
         R"("count": 1, "componentType": 5130, "type": "SCALAR")", true, false},
        {"negative count", R"("byteLength": 16)", R"("count": -1, "type": "SCALAR")", true, false},
        {"fractional count", R"("byteLength": 16)", R"("count": 1.5, "type": "SCALAR")", true, false},
        {"view length wraps 32 bits", R"("byteOffset": 1, "byteLength": 4294967295)",
         R"("count": 1, "type": "SCALAR")", false, false},
        {"view offset at the end", R"("byteOffset": 16, "byteLength": 0)", R"("count": 1, "type": "SCALAR")",
         false, false},
        {"view past the end", R"("byteOffset": 8, "byteLength": 12)", R"("count": 1, "type": "SCALAR")",
         false, false},
        {"matrix type", R"("byteLength": 16)", R"("count": 1, "type": "matrix")", true, false},
    };
    for (const AccessorCase& c : cases) {
        SCOPED_TRACE(c.name);
        GLTFAsset* model = load(
            std::string(
                R"({"buffers": [{"uri": "data:application/octet-stream;base64,AAAAAAAAAAAAAAAAAAAAAA=="}],)"
                R"("bufferViews": [{"buffer": 0, )") +
            c.view + R"(}], "accessors": [{"bufferView": 0, )" + c.accessor + "}]}");
        const std::string log = takeLog();
        ASSERT_EQ(model->accessors.size(), 1u);
        EXPECT_EQ(!model->bufferViews[0]->slice.empty(), c.viewValid);
        EXPECT_EQ(log.find("Invalid buffer view bounds") != std::string::npos, !c.viewValid);
        const GLTFAccessor& a = *model->accessors[0];
        EXPECT_EQ(a.valid, c.accessorValid);
        EXPECT_TRUE(a.getSlice<float>().empty() == !c.accessorValid);
        if (std::string_view(c.name) == "matrix type") {
            EXPECT_THAT(log, HasSubstr("Unsupported data type for accessor 0"));
            EXPECT_EQ(a.numComponents, 1u);
        }
        manager->deleteOwnedObject(model);
    }
}

TEST_F(GLTFTest, BadIndicesAndGraphsAreRefused) {
    BinaryData data;
    data.append<float>({0, 0, 0, 1, 0, 0, 0, 1, 0});
    data.append<std::uint16_t>({0, 1, 3});
    const std::string buffer = R"({"buffers": [{"uri": ")" + data.dataURI() + R"("}],
      "bufferViews": [{"byteLength": 36}, {"byteOffset": 36, "byteLength": 6}],
      "accessors": [{"bufferView": 0, "count": 3, "type": "VEC3"}, {"bufferView": 1, "componentType": 5123, "count": 3, "type": "SCALAR"},
                    {"bufferView": 1, "componentType": 5123, "count": 3, "type": "VEC3"}],
      "meshes": [{"name": "past", "primitives": [{"attributes": {"POSITION": 0}, "indices": 1, "material": 4}]},
                 {"name": "wrongType", "primitives": [{"attributes": {"POSITION": 2, "NORMAL": 9}}]}],
      "skins": [{"joints": [0, 99], "inverseBindMatrices": 0}],
      "nodes": [{"name": "a", "children": [1, 1, 7, 0], "mesh": 0, "skin": 5},
                {"name": "b", "children": [0, 2], "mesh": 12},
                {"name": "c", "children": [1], "skin": 0},
                {"name": "d", "children": [2]}]})";
    GLTFAsset* model = load(buffer);
    const std::string log = takeLog();
    EXPECT_THAT(log, HasSubstr("Mesh past: indices reach past the vertices"));
    EXPECT_THAT(log, HasSubstr("Nonexistent material 4"));
    EXPECT_THAT(log, HasSubstr("Mesh wrongType: the position accessor is not usable"));
    EXPECT_THAT(log, HasSubstr("Can't create normal attributes for nonexistent accessor 9"));
    EXPECT_THAT(log, HasSubstr("Mesh 12 doesn't exist"));
    EXPECT_THAT(log, HasSubstr("Node 0 names a nonexistent child 7"));
    EXPECT_THAT(log, HasSubstr("Node 1 cannot be a child of node 0"));  // second time
    EXPECT_THAT(log, HasSubstr("Node 0 cannot be a child of node 0"));  // itself
    EXPECT_THAT(log, HasSubstr("Node 0 cannot be a child of node 1"));  // a cycle
    EXPECT_THAT(log, HasSubstr("Node 0 names a nonexistent skin 5"));
    EXPECT_THAT(log, HasSubstr("Skin : the inverse bind matrices are not usable"));
    GLTFMeshPrimitive* past = model->meshes[0]->primitives[0];
    EXPECT_FALSE(past->drawable);
    EXPECT_EQ(model->meshes[1]->primitives[0]->accessors[GLTFMeshPrimitive::position], nullptr);
    // a -> b -> c; d -> c refused (c has a parent already).
    GLTFNode* a = model->findNode("a");
    GLTFNode* c = model->findNode("c");
    EXPECT_EQ(a->parent, nullptr);
    ASSERT_EQ(a->children.size(), 1u);
    EXPECT_EQ(c->parent, model->findNode("b"));
    EXPECT_TRUE(model->findNode("d")->children.empty());
    EXPECT_EQ(model->skins[0]->joints.size(), 1u);
    EXPECT_FLOAT_EQ(model->skins[0]->inverseBindMatrices[0][0], 1.0f);  // the identity
    int triangles = 0;
    model->forEach([&](ostrel::Triangle&) { return ++triangles, 0; });
    EXPECT_EQ(triangles, 0);
}

// glTF allows primitives without indices: their vertices are taken in order,
// three to a triangle, as many as are drawn. The walk skipped such primitives,
// so collision and picking missed their triangles.
TEST_F(GLTFTest, PrimitivesWithoutIndicesGiveTheirVerticesInOrder) {
    BinaryData data;
    data.append<float>({0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 0, 1, 0, 1, 1, 5, 5, 5});
    data.append<float>({0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 1, 0, 0, 1, 0, 0, 1, 0, 1, 0, 0});
    data.append<std::uint16_t>({2, 1, 0});
    GLTFAsset* model = load(R"({"buffers": [{"uri": ")" + data.dataURI() + R"("}],
      "bufferViews": [{"byteLength": 84}, {"byteOffset": 84, "byteLength": 84}, {"byteOffset": 168, "byteLength": 6}],
      "accessors": [{"bufferView": 0, "count": 7, "type": "VEC3"}, {"bufferView": 1, "count": 7, "type": "VEC3"},
                    {"bufferView": 1, "count": 3, "type": "VEC3"},
                    {"bufferView": 2, "componentType": 5123, "count": 3, "type": "SCALAR"},
                    {"bufferView": 0, "count": 2, "type": "VEC3"}],
      "meshes": [{"name": "arrays", "primitives": [{"attributes": {"POSITION": 0, "NORMAL": 1}}]},
                 {"name": "mixed", "primitives": [{"attributes": {"POSITION": 0}, "indices": 3},
                                                  {"attributes": {"POSITION": 0, "NORMAL": 2}}]},
                 {"name": "two", "primitives": [{"attributes": {"POSITION": 4}}]}],
      "nodes": [{"name": "a", "translation": [10, 0, 0], "mesh": 0, "children": [1]}, {"name": "b", "mesh": 1},
                {"name": "c", "mesh": 2}],
      "scenes": [{"nodes": [0, 2]}]})");
    EXPECT_THAT(takeLog(), Not(HasSubstr("[Error]")));
    std::vector<ostrel::Triangle> all;
    auto collect = [&](ostrel::Triangle& t) {
        all.push_back(t);
        return 0;
    };
    // a: (0, 1, 2) and (3, 4, 5) of its 7 vertices; b: its indexed (2, 1, 0),
    // then the first three vertices, as many as it has normals; c: 2 vertices, none.
    const float expected[][3][3] = {{{10, 0, 0}, {11, 0, 0}, {10, 1, 0}},
                                    {{10, 0, 1}, {11, 0, 1}, {10, 1, 1}},
                                    {{10, 1, 0}, {11, 0, 0}, {10, 0, 0}},
                                    {{10, 0, 0}, {11, 0, 0}, {10, 1, 0}}};
    const float normals[][3] = {{0, 0, 1}, {0, 1, 0}, {0, 0, 1}, {0, 0, 1}};
    auto check = [&] {
        ASSERT_EQ(all.size(), std::size(expected));
        for (std::size_t i = 0; i < all.size(); ++i) {
            SCOPED_TRACE(i);
            for (int j = 0; j < 3; ++j)
                expectVec(all[i].v[j], expected[i][j][0], expected[i][j][1], expected[i][j][2]);
            expectVec(all[i].normal, normals[i][0], normals[i][1], normals[i][2]);
        }
        all.clear();
    };
    EXPECT_EQ(model->forEach(collect), 0);
    check();
    EXPECT_EQ(model->scenes[0]->forEach(collect), 0);
    check();
    EXPECT_EQ(model->findNode("a")->forEach(collect), 0);
    check();
    int calls = 0;
    EXPECT_EQ(model->forEach([&](ostrel::Triangle&) { return ++calls == 2 ? 9 : 0; }), 9);
    EXPECT_EQ(calls, 2);
}

// Each primitive mode walked, without indices and with them: lists take three
// corners at a time, strips and fans share them in glTF's order (the winding of
// the first triangle kept), points and lines give no triangle. Every mode was
// walked as a list, so a strip of six corners gave two triangles and six points
// two; a mode glTF does not have was drawn and walked as a list too.
TEST_F(GLTFTest, EachPrimitiveModeWalksItsOwnTriangles) {
    BinaryData data;
    // Vertex v at (v, v², 0); the indices name them backwards.
    data.append<float>({0, 0, 0, 1, 1, 0, 2, 4, 0, 3, 9, 0, 4, 16, 0, 5, 25, 0});
    data.append<std::uint16_t>({5, 4, 3, 2, 1, 0});
    using Corners = std::vector<std::array<int, 3>>;
    const struct {
        const char* mode;   // the member's JSON value; empty for none
        Corners triangles;  // by corner: position in the vertex or index sequence
        const char* error;
    } cases[] = {
        {"", {{0, 1, 2}, {3, 4, 5}}, ""},
        {"4", {{0, 1, 2}, {3, 4, 5}}, ""},
        {"5", {{0, 1, 2}, {1, 3, 2}, {2, 3, 4}, {3, 5, 4}}, ""},
        {"6", {{1, 2, 0}, {2, 3, 0}, {3, 4, 0}, {4, 5, 0}}, ""},
        {"0", {}, ""},
        {"1", {}, ""},
        {"2", {}, ""},
        {"3", {}, ""},
        {"7", {}, "Mesh m: primitive mode 7 does not exist"},
        {"-1", {}, "Mesh m: primitive mode -1 does not exist"},
        {"4.5", {}, "Mesh m: primitive mode 4.5 does not exist"},
        {"\"TRIANGLES\"", {}, "Mesh m: primitive mode \"TRIANGLES\" does not exist"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("mode ") + c.mode);
        const std::string mode = *c.mode != '\0' ? std::string(R"(, "mode": )") + c.mode : "";
        GLTFAsset* model = load(R"({"buffers": [{"uri": ")" + data.dataURI() + R"("}],
          "bufferViews": [{"byteLength": 72}, {"byteOffset": 72, "byteLength": 12}],
          "accessors": [{"bufferView": 0, "count": 6, "type": "VEC3"}, {"bufferView": 1, "componentType": 5123, "count": 6, "type": "SCALAR"}],
          "meshes": [{"name": "m", "primitives": [{"attributes": {"POSITION": 0})" +
                                mode + R"(}, {"attributes": {"POSITION": 0}, "indices": 1)" + mode + R"(}]}],
          "nodes": [{"mesh": 0, "translation": [0, 0, 1]}]})");
        const std::string log = takeLog();
        if (*c.error != '\0') {
            EXPECT_THAT(log, HasSubstr("[Error] " + std::string(c.error)));
            for (const GLTFMeshPrimitive* p : model->meshes[0]->primitives) EXPECT_FALSE(p->drawable);
        } else {
            EXPECT_THAT(log, Not(HasSubstr("[Error]")));
        }
        std::vector<ostrel::Triangle> all;
        const auto collect = [&](ostrel::Triangle& t) {
            all.push_back(t);
            return 0;
        };
        for (TriangleSet* set : std::initializer_list<TriangleSet*>{model, model->nodes[0]}) {
            EXPECT_EQ(set->forEach(collect), 0);
            // Without indices corner k is vertex k; with them vertex 5 - k.
            ASSERT_EQ(all.size(), 2 * c.triangles.size());
            for (std::size_t i = 0; i < all.size(); ++i) {
                const bool indexed = i >= c.triangles.size();
                for (int j = 0; j < 3; ++j) {
                    const int corner = c.triangles[i % c.triangles.size()][j];
                    const float v = static_cast<float>(indexed ? 5 - corner : corner);
                    expectVec(all[i].v[j], v, v * v, 1);
                }
            }
            all.clear();
        }
        manager->deleteOwnedObject(model);
    }
}

// Exporters write quotes and letters beyond ASCII in names and file references
// as JSON escapes. A quote in a name ended the text there, so the parse failed
// and the model had no nodes; an escaped file name named no file.
TEST_F(GLTFTest, EscapedNamesAndReferencesReadAsMeant) {
    BinaryData data;
    data.append<float>({0, 0, 0, 1, 0, 0, 0, 1, 0});
    folder.write("models/Modell \xC3\xA4 \xC3\xB6.bin", std::string(data.bytes.begin(), data.bytes.end()));
    const std::vector<std::uint8_t> png = rgbaPNG(4, 8, 9);
    folder.write("models/Bild \xC3\xBC.png", std::string(png.begin(), png.end()));
    folder.write("secret.bin", "secret");
    // A reference decoded is held to the model's folder like any other.
    GLTFAsset* model = load(R"({"buffers": [{"uri": "Modell \u00e4 \u00F6.bin", "byteLength": 36},
                                {"uri": "\u002e\u002e\/secret.bin"}, {"uri": "a\u0000.bin"}],
      "bufferViews": [{"buffer": 0, "byteLength": 36}],
      "accessors": [{"bufferView": 0, "count": 3, "type": "VEC3"}],
      "images": [{"uri": "Bild \u00fc.png"}],
      "materials": [{"name": "Stoff \"rot\""}],
      "meshes": [{"name": "Cube \"quoted\"", "primitives": [{"attributes": {"POSITION": 0}, "material": 0}]}],
      "nodes": [{"name": "W\u00fcrfel", "mesh": 0}, {"name": "back\\slash \/ tab\t"}],
      "scenes": [{"name": "\ud83d\ude00", "nodes": [0, 1]}]})");
    const std::string log = takeLog();
    EXPECT_THAT(log, HasSubstr("[Error] Buffer file \"../secret.bin\" is outside the model's folder"));
    EXPECT_THAT(log, HasSubstr("[Error] Buffer file \"a"));
    EXPECT_THAT(log, HasSubstr("[Warning] Mesh Cube \"quoted\" lacks indices"));
    std::size_t errors = 0;
    for (std::size_t at = log.find("[Error]"); at != std::string::npos; at = log.find("[Error]", at + 1))
        ++errors;
    EXPECT_EQ(errors, 2u) << log;
    ASSERT_EQ(model->nodes.size(), 2u);
    EXPECT_EQ(model->findNode("W\xC3\xBC"
                              "rfel"),
              model->nodes[0]);
    EXPECT_EQ(model->findNode("back\\slash / tab\t"), model->nodes[1]);
    EXPECT_EQ(model->findMesh("Cube \"quoted\""), model->nodes[0]->mesh);
    EXPECT_NE(model->findMaterial("Stoff \"rot\""), nullptr);
    EXPECT_NE(model->findScene("\xF0\x9F\x98\x80"), nullptr);
    ASSERT_EQ(model->buffers.size(), 3u);
    EXPECT_EQ(model->buffers[0]->bytes, data.bytes);
    EXPECT_TRUE(model->buffers[1]->bytes.empty());
    EXPECT_TRUE(model->buffers[2]->bytes.empty());
    ASSERT_EQ(model->images.size(), 1u);
    EXPECT_TRUE(model->images[0] != nullptr && model->images[0]->loaded);
}

// Every name and reference from the file that a log line quotes goes through
// logger::printable: a newline in it cannot start a line of its own (a forged
// "[Error]"), and a long one is cut. Image files that exist take a name of 300
// bytes (in two folders: a file name has at most 255).
TEST_F(GLTFTest, NamesAndReferencesInLogLinesStayOnTheirLineAndAreCapped) {
    const std::string forged = R"(x\n[Error] forged)";
    const std::string huge(100 * 1024, 'y');
    const std::string long300 = std::string(150, 'y') + "/" + std::string(149, 'y');
    // What the file holds under the image's name: nothing, bytes no loader
    // reads, or bytes and an asset of another kind under that name.
    enum class OnDisk { nothing, undecodable, otherAsset };
    // A buffer of one MAT4-sized block for the views that need one.
    const std::string buffer = R"("buffers": [{"uri": "data:application/octet-stream;base64,)" +
                               std::string(88, 'A') + R"(", "byteLength": 64}],
      "bufferViews": [{"buffer": 0, "byteLength": 64}],)";
    const struct {
        const char* name;
        std::string document;  // with NAME where the name goes
        const char* line;      // a line that quotes it begins so
        OnDisk onDisk = OnDisk::nothing;
    } cases[] = {
        {"a mesh's name", R"({"meshes": [{"name": "NAME", "primitives": [{"attributes": {}}]}]})",
         "[Warning] Mesh "},
        {"a skin's name", "{" + buffer + R"("accessors": [{"bufferView": 0, "count": 16, "type": "SCALAR"}],
           "nodes": [{}], "skins": [{"name": "NAME", "joints": [0], "inverseBindMatrices": 0}]})",
         "[Error] Skin "},
        {"a buffer's reference", R"({"buffers": [{"uri": "../NAME.bin", "byteLength": 4}]})",
         "[Error] Buffer file \"../"},
        {"a missing buffer file", R"({"buffers": [{"uri": "NAME.bin", "byteLength": 4}]})",
         "[Error] Buffer file \"models/"},
        {"an image's reference", R"({"images": [{"uri": "../NAME.png"}]})", "[Error] Image file \"../"},
        {"a missing image file", R"({"images": [{"uri": "NAME.png"}]})", "[Error] Image file \"models/"},
        {"an image's MIME type", "{" + buffer + R"("images": [{"bufferView": 0, "mimeType": "NAME"}]})",
         "[Error] Unsupported image MIME type "},
        {"a mesh's name in the primitive-mode error",
         R"({"meshes": [{"name": "NAME", "primitives": [{"attributes": {}, "mode": 9}]}]})", "[Error] Mesh "},
        {"a mesh's name in the indices-past error",
         "{" + buffer +
             R"("accessors": [{"bufferView": 0, "componentType": 5121, "count": 3, "type": "SCALAR"}],
           "meshes": [{"name": "NAME", "primitives": [{"attributes": {}, "indices": 0}]}]})",
         "[Error] Mesh "},
        {"a mesh's name in the unusable-accessor error",
         "{" + buffer + R"("accessors": [{"bufferView": 0, "count": 16, "type": "SCALAR"}],
           "meshes": [{"name": "NAME", "primitives": [{"attributes": {"POSITION": 0}}]}]})",
         "[Error] Mesh "},
        {"an image file that is another kind of asset", R"({"images": [{"uri": "other/NAME.png"}]})",
         "[Error] Image file \"models/other/", OnDisk::otherAsset},
        {"a required extension's name", R"({"extensionsRequired": ["NAME"], "extensionsUsed": ["NAME"]})",
         "[Error] glTF file \"models/scene.gltf\" requires extensions that are not read: \""},
        {"an image file that does not load", R"({"images": [{"uri": "bad/NAME.png"}]})",
         "[Error] Failed to load \"models/bad/", OnDisk::undecodable},
        {"a node's mesh index given as a text", R"({"nodes": [{"mesh": "NAME"}]})", "[Error] Mesh \""},
    };
    for (const auto& c : cases) {
        const std::string& longName = c.onDisk == OnDisk::nothing ? huge : long300;
        for (const std::string& name : {forged, longName}) {
            SCOPED_TRACE(std::string(c.name) + (name == forged ? ", a newline" : ", a long name"));
            std::string document = c.document;
            document.replace(document.find("NAME"), 4, name);
            if (c.onDisk != OnDisk::nothing) {
                const std::string folderName = c.onDisk == OnDisk::otherAsset ? "other/" : "bad/";
                const std::string file =
                    "models/" + folderName + (name == forged ? "x\n[Error] forged" : name) + ".png";
                folder.write(file, "not an image");
                if (c.onDisk == OnDisk::otherAsset)
                    manager->addAsset(ostrel::memory::New<GLTFAsset>(manager), file);
            }
            GLTFAsset* model = load(document);
            const std::string log = takeLog();
            EXPECT_THAT("\n" + log, HasSubstr("\n" + std::string(c.line) + (name == forged ? "x?[Error] forged" : "yyy")))
                << log;
            std::size_t start = 0;
            for (std::size_t end = log.find('\n'); end != std::string::npos; end = log.find('\n', start)) {
                const std::string_view line(log.data() + start, end - start);
                EXPECT_FALSE(line.starts_with("[Error] forged")) << log;
                EXPECT_LT(line.size(), 1000u) << line.substr(0, 200);
                // The line that quotes the name cuts it (the asset manager's
                // own lines give a file's whole path).
                if (line.starts_with(c.line)) EXPECT_LT(line.size(), longName.size()) << line.substr(0, 200);
                start = end + 1;
            }
            manager->deleteOwnedObject(model);
        }
    }
}

// The lines of a log in sorted order: logs that hold the same lines compare equal.
std::vector<std::string> sortedLines(const std::string& log) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end = log.find('\n'); end != std::string::npos; end = log.find('\n', start)) {
        lines.push_back(log.substr(start, end - start));
        start = end + 1;
    }
    std::sort(lines.begin(), lines.end());
    return lines;
}

// A JSON value written back compactly, members in name order.
std::string jsonText(const ostrel::JSONValue* value) {
    if (value == nullptr) return "absent";
    switch (value->type) {
        case ostrel::JSONType::null:
            return "null";
        case ostrel::JSONType::boolean:
            return value->boolValue ? "true" : "false";
        case ostrel::JSONType::number:
            return std::to_string(value->numberValue);
        case ostrel::JSONType::string:
            return "\"" + std::string(value->stringValue) + "\"";
        case ostrel::JSONType::array: {
            std::string out;
            for (const ostrel::JSONValue* element : value->elements) out += (out.empty() ? "" : ",") + jsonText(element);
            return "[" + out + "]";
        }
        case ostrel::JSONType::object: {
            std::vector<std::string> members;
            if (value->members != nullptr)
                value->members->forEach([&](std::string_view name, ostrel::JSONValue*& member) {
                    members.push_back(std::string(name) + ":" + jsonText(member));
                });
            std::sort(members.begin(), members.end());
            std::string out;
            for (const std::string& member : members) out += (out.empty() ? "" : ",") + member;
            return "{" + out + "}";
        }
    }
    return "?";
}

// What a model holds: its elements, the accessors it can read, each node's
// mesh, parent and skin, the triangles and each animation's channels.
std::string modelSummary(GLTFAsset& model) {
    std::string out = std::to_string(model.buffers.size()) + " buffers, " +
                      std::to_string(model.bufferViews.size()) + " views, accessors";
    for (const GLTFAccessor* a : model.accessors) out += a->valid ? " valid" : " not-valid";
    out += ", " + std::to_string(model.materials.size()) + " materials, " + std::to_string(model.meshes.size()) +
           " meshes, nodes";
    for (const GLTFNode* node : model.nodes)
        out += " (" + node->name + (node->mesh ? " mesh " + node->mesh->name : "") +
               (node->parent ? " under " + node->parent->name : "") + (node->skin ? " skinned" : "") + ")";
    std::size_t triangles = 0;
    model.forEach([&](ostrel::Triangle&) { return ++triangles, 0; });
    out += ", " + std::to_string(triangles) + " triangles, " + std::to_string(model.skins.size()) + " skins, " +
           std::to_string(model.scenes.size()) + " scenes, animations";
    for (const GLTFAnimation* animation : model.animations) {
        out += " (" + animation->name;
        for (const GLTFAnimationChannel* channel : animation->channels)
            out += channel->sampler && channel->node ? " played" : " idle";
        out += ")";
    }
    return out;
}

// The document with its first `from` replaced by `to`.
std::string replaced(std::string document, std::string_view from, std::string_view to) {
    const std::size_t at = document.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) document.replace(at, from.size(), to);
    return document;
}

// The log of loading a document and the summary of the model it gives.
std::pair<std::string, std::string> GLTFTest::logAndSummary(const std::string& document) {
    GLTFAsset* model = load(document);
    std::pair<std::string, std::string> out{takeLog(), modelSummary(*model)};
    manager->deleteOwnedObject(model);
    return out;
}

// null is a JSON value, and glTF's extras may hold any: a node whose extras are
// null or hold nulls loads with the whole model, its extras as the file gives
// them, and without a line of its own.
TEST_F(GLTFTest, ExtrasThatAreNullOrHoldNullLoadWithTheWholeModel) {
    BinaryData data;
    const std::string plain = sceneDocument(data);
    const auto [baselineLog, summary] = logAndSummary(plain);
    const struct {
        const char* extras;
        const char* read;  // as jsonText writes it
    } cases[] = {
        {R"({"target": null})", "{target:null}"},
        {R"({"list": [1, null, 3]})", "[1.000000,null,3.000000]"},
        {"null", "null"},
        {R"({"a": [null, {"b": null}], "c": null, "d": [null]})", "{a:[null,{b:null}],c:null,d:[null]}"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.extras);
        std::string document = plain;
        const std::string original = R"("extras": {"tag": "x"})";
        document.replace(document.find(original), original.size(), std::string(R"("extras": )") + c.extras);
        GLTFAsset* model = load(document);
        EXPECT_EQ(takeLog(), baselineLog);
        EXPECT_EQ(modelSummary(*model), summary);
        const GLTFNode* node = model->findNode("skinned");
        ASSERT_NE(node, nullptr);
        const ostrel::JSONValue* extras = node->extras;
        if (std::string_view(c.extras).starts_with(R"({"list")")) extras = gltfjson::field(extras, "list");
        EXPECT_EQ(jsonText(extras), c.read);
        manager->deleteOwnedObject(model);
    }
}

// "extras": null is kept, as a value of type null, on every kind of element
// that has extras.
TEST_F(GLTFTest, ExtrasOfNullAreKeptOnEveryKindOfElement) {
    BinaryData data;
    const std::string plain = sceneDocument(data);
    const auto [baselineLog, summary] = logAndSummary(plain);
    const struct {
        const char* kind;
        const char* element;  // the first text of the element in the document
        std::function<const ostrel::JSONValue*(const GLTFAsset&)> extras;
    } cases[] = {
        {"buffer", R"({"uri": ")", [](const GLTFAsset& m) { return m.buffers[0]->extras; }},
        {"buffer view", R"({"buffer": 0,)", [](const GLTFAsset& m) { return m.bufferViews[0]->extras; }},
        {"accessor", R"({"bufferView": 0,)", [](const GLTFAsset& m) { return m.accessors[0]->extras; }},
        {"mesh", R"({"name": "ubyte",)", [](const GLTFAsset& m) { return m.meshes[0]->extras; }},
        {"node", R"({"name": "root",)", [](const GLTFAsset& m) { return m.nodes[0]->extras; }},
        {"skin", R"({"name": "rig",)", [](const GLTFAsset& m) { return m.skins[0]->extras; }},
        {"animation", R"({"name": "move",)", [](const GLTFAsset& m) { return m.animations[0]->extras; }},
        {"animation sampler", R"({"input": 5,)",
         [](const GLTFAsset& m) { return m.animations[0]->samplers[0]->extras; }},
        {"animation channel", R"({"sampler": 0,)",
         [](const GLTFAsset& m) { return m.animations[0]->channels[0]->extras; }},
        {"scene", R"({"name": "main",)", [](const GLTFAsset& m) { return m.scenes[0]->extras; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        std::string document = plain;
        const std::size_t at = document.find(c.element);
        ASSERT_NE(at, std::string::npos);
        document.insert(at + 1, R"("extras": null, )");
        GLTFAsset* model = load(document);
        EXPECT_EQ(takeLog(), baselineLog);
        EXPECT_EQ(modelSummary(*model), summary);
        const ostrel::JSONValue* extras = c.extras(*model);
        ASSERT_NE(extras, nullptr);
        EXPECT_EQ(extras->type, ostrel::JSONType::null);
        manager->deleteOwnedObject(model);
    }
}

// Where the reader expects a number, a text, an object or an array, null is a
// value of the wrong type: it is named in the line such a value gets, and the
// rest of the model loads as it would without it. glTF-Transform writes
// "min": [null] for a bound of NaN.
TEST_F(GLTFTest, NullWhereAnotherTypeIsExpectedIsNamedAndLosesNothingElse) {
    BinaryData data;
    const std::string plain = sceneDocument(data);
    const auto [baselineLog, summary] = logAndSummary(plain);
    const struct {
        const char* name;
        const char* from;  // a text of the document and what it becomes
        const char* to;
        std::vector<std::string> lines;  // the lines the model's log has besides the plain one's
        bool sameModel;                  // nothing the summary shows changes
    } cases[] = {
        {"an accessor's min [null]", R"("count": 3, "type": "SCALAR"})", R"("count": 3, "type": "SCALAR", "min": [null]})",
         {R"([Warning] glTF: "accessors[5].min" is not an array of 1 number; ignored)"}, true},
        {"an accessor's max [1, null, 0]", R"("count": 3, "type": "VEC3"})",
         R"("count": 3, "type": "VEC3", "max": [1, null, 0]})",
         {R"([Warning] glTF: "accessors[6].max" is not an array of 3 numbers; ignored)"}, true},
        {"an accessor's min and max null", R"("count": 2, "type": "MAT4"})",
         R"("count": 2, "type": "MAT4", "min": null, "max": null})",
         {R"([Warning] glTF: "accessors[7].min" is not an array of 16 numbers; ignored)",
          R"([Warning] glTF: "accessors[7].max" is not an array of 16 numbers; ignored)"},
         true},
        {"a node's translation", R"({"name": "child",)", R"({"name": "child", "translation": null,)",
         {R"([Warning] glTF: "translation" is not an array of 3 numbers; ignored)"}, true},
        {"a rotation's component", R"({"name": "child",)", R"({"name": "child", "rotation": [0, 0, null, 1],)",
         {R"([Warning] glTF: "rotation" is not an array of 4 numbers; ignored)"}, true},
        {"a colour's component", R"("emissiveFactor": [1, 0.5, 0])", R"("emissiveFactor": [1, null, 0])",
         {R"([Warning] glTF: "emissiveFactor" is not an array of 3 numbers; ignored)"}, true},
        {"a node's mesh", R"("scale": [2, 2, 2], "mesh": 1})", R"("scale": [2, 2, 2], "mesh": null})",
         {"[Error] Mesh null doesn't exist"}, false},
        {"a primitive's material", R"("indices": 2, "material": 0)", R"("indices": 2, "material": null)",
         {"[Error] Nonexistent material null"}, false},
        {"a primitive's indices", R"("indices": 3, "material": 2)", R"("indices": null, "material": 2)",
         {"[Error] Can't create indices for nonexistent accessor null", "[Warning] Mesh ushort lacks indices"},
         false},
        {"an attribute", R"({"POSITION": 0}, "indices": 4)", R"({"POSITION": null}, "indices": 4)",
         {"[Error] Can't create position attributes for nonexistent accessor null",
          "[Warning] Mesh uint lacks vertex position attributes", "[Error] Mesh uint: indices reach past the vertices"},
         false},
        {"an accessor's view", R"({"bufferView": 7, "count": 2)", R"({"bufferView": null, "count": 2)",
         {"[Error] Can't create accessor for nonexistent buffer view null",
          "[Error] Skin rig: the inverse bind matrices are not usable"},
         false},
        {"a skin's inverse bind matrices", R"("inverseBindMatrices": 7)", R"("inverseBindMatrices": null)",
         {"[Error] Nonexistent accessor null"}, true},
        {"a sampler's input", R"({"input": 5,)", R"({"input": null,)", {"[Error] Nonexistent accessor null"}, true},
        {"a channel's sampler", R"({"sampler": 0, "target")", R"({"sampler": null, "target")",
         {"[Error] Nonexistent animation sampler null in channel 0 of animation 0 (move)"}, false},
        {"a channel's target", R"("target": {"node": 1, "path": "translation"})", R"("target": null)",
         {"[Error] Nonexistent target node"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GLTFAsset* model = load(replaced(plain, c.from, c.to));
        std::string expected = baselineLog;
        for (const std::string& line : c.lines) expected += line + "\n";
        EXPECT_EQ(sortedLines(takeLog()), sortedLines(expected));
        // Every list keeps its length: only the member is lost.
        EXPECT_EQ(model->accessors.size(), 8u);
        EXPECT_EQ(model->materials.size(), 3u);
        EXPECT_EQ(model->meshes.size(), 4u);
        EXPECT_EQ(model->nodes.size(), 4u);
        EXPECT_EQ(model->skins.size(), 1u);
        EXPECT_EQ(model->animations.size(), 1u);
        EXPECT_EQ(model->scenes.size(), 1u);
        if (c.sameModel) EXPECT_EQ(modelSummary(*model), summary);
        manager->deleteOwnedObject(model);
    }
}

// An index that names nothing, null or a text among them, is named as the file
// writes it (a text in double quotes) in one line that names what holds it,
// and no index field keeps it. A skin whose joints name something that is not
// a node is named once; each joint it keeps takes the inverse bind matrix of
// its own place (the first one of the file moves by −3 in x).
TEST_F(GLTFTest, AnIndexThatNamesNothingIsNamedAsWrittenWithWhatHoldsIt) {
    BinaryData data;
    const std::string plain = sceneDocument(data);
    const std::string baselineLog = logAndSummary(plain).first;
    const std::string skinnedChild = "[Warning] A node with a skinned mesh should be a root node";
    using Check = std::function<void(const GLTFAsset&)>;
    auto childIndices = [](std::vector<std::uint32_t> expected) -> Check {
        return [expected](const GLTFAsset& m) { EXPECT_EQ(m.nodes[0]->childIndices, expected); };
    };
    auto noSkin = [](const GLTFAsset& m) {
        EXPECT_EQ(m.nodes[3]->skinIndex, -1);
        EXPECT_EQ(m.nodes[3]->skin, nullptr);
    };
    auto joints = [](std::vector<std::size_t> nodes, std::vector<float> shifts) -> Check {
        return [nodes, shifts](const GLTFAsset& m) {
            const GLTFSkin& skin = *m.skins[0];
            ASSERT_EQ(skin.joints.size(), nodes.size());
            ASSERT_EQ(skin.inverseBindMatrices.size(), nodes.size());
            for (std::size_t k = 0; k < nodes.size(); ++k) {
                EXPECT_EQ(skin.joints[k], m.nodes[nodes[k]]) << k;
                EXPECT_EQ(skin.inverseBindMatrices[k][12], shifts[k]) << k;
            }
        };
    };
    const struct {
        const char* name;
        const char* from;  // a text of the document and what it becomes
        const char* to;
        std::vector<std::string> lines;  // besides the plain document's
        std::vector<std::string> gone;   // of the plain document's
        Check check;
    } cases[] = {
        {"a child null", R"("children": [1, 3])", R"("children": [1, null, 3])",
         {"[Error] Node 0 names a nonexistent child null"}, {}, childIndices({1, 3})},
        {"a child given as a text", R"("children": [1, 3])", R"("children": [1, "3"])",
         {R"([Error] Node 0 names a nonexistent child "3")",
          R"([Warning] Model "models/scene.gltf" uses nodes outside its default scene, which hang under the model's root entity with the others)"},
         {skinnedChild}, childIndices({1})},
        {"a child past the nodes", R"("children": [1, 3])", R"("children": [1, 3, 9])",
         {"[Error] Node 0 names a nonexistent child 9"}, {}, childIndices({1, 3})},
        {"a skin null", R"("skin": 0,)", R"("skin": null,)", {"[Error] Node 3 names a nonexistent skin null"},
         {skinnedChild}, noSkin},
        {"a skin past the skins", R"("skin": 0,)", R"("skin": 4,)", {"[Error] Node 3 names a nonexistent skin 4"},
         {skinnedChild}, noSkin},
        {"a skin given as a text", R"("skin": 0,)", R"("skin": "0",)",
         {R"([Error] Node 3 names a nonexistent skin "0")"}, {skinnedChild}, noSkin},
        {"a required extension null", R"("asset": {"version": "2.0"},)",
         R"("asset": {"version": "2.0"}, "extensionsRequired": [null, "KHR_x", null],)",
         {R"([Error] glTF file "models/scene.gltf" requires extensions that are not read: null, "KHR_x")"}, {},
         nullptr},
        {"a channel null", R"("channels": [{"sampler": 0)", R"("channels": [null, {"sampler": 0)",
         {"[Error] Animation 0 (move): channel 0 is not an object: null"}, {},
         [](const GLTFAsset& m) {
             const GLTFAnimation& a = *m.animations[0];
             ASSERT_EQ(a.channels.size(), 2u);
             EXPECT_EQ(a.channels[0]->sampler, nullptr);
             EXPECT_EQ(a.channels[1]->sampler, a.samplers[0]);
         }},
        {"a channel's sampler given as a text", R"([{"sampler": 0, "target")", R"([{"sampler": "0", "target")",
         {R"([Error] Nonexistent animation sampler "0" in channel 0 of animation 0 (move))"}, {}, nullptr},
        {"a channel without a sampler", R"([{"sampler": 0, "target")", R"([{"target")",
         {"[Error] Nonexistent animation sampler (none given) in channel 0 of animation 0 (move)"}, {}, nullptr},
        {"a joint null", R"("joints": [0, 1])", R"("joints": [null, 1])",
         {"[Error] Skin 0 (rig) names joints that are not nodes: null"}, {}, joints({1}, {0.0f})},
        {"joints past the nodes and given as a text", R"("joints": [0, 1])", R"("joints": [0, 7, "1", 1])",
         {R"([Error] Skin 0 (rig) names joints that are not nodes: 7, "1")"}, {}, joints({0, 1}, {-3.0f, 0.0f})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GLTFAsset* model = load(replaced(plain, c.from, c.to));
        std::string expected;
        std::istringstream baseline(baselineLog);
        for (std::string line; std::getline(baseline, line);)
            if (std::ranges::find(c.gone, line) == c.gone.end()) expected += line + "\n";
        for (const std::string& line : c.lines) expected += line + "\n";
        EXPECT_EQ(sortedLines(takeLog()), sortedLines(expected));
        if (c.check) c.check(*model);
        manager->deleteOwnedObject(model);
    }
}

// A text that is not JSON loads what comes before the fault, and the error
// names the file in the log; it went only to standard output.
TEST_F(GLTFTest, AJSONFaultIsLoggedWithTheFileName) {
    const struct {
        const char* text;
        const char* fault;  // empty for a valid text
        std::size_t nodes;
    } cases[] = {
        // A member whose value fails is dropped whole; the members before it stay.
        {R"({"nodes": [{"name": "a"}, {"name" "b"}]})", R"(":" expected, got ""b"")", 0},
        {R"({"nodes": [{"name": "a"}], "scenes": [{"name": "unclosed}]})", R"(illegal string ""unclosed}]}")",
         1},
        {R"({"nodes": [{"name": "a"}, {"name": "b", "mesh": nul}]})", R"(illegal number "nul")", 0},
        {"", "unexpected end of input", 0},
        {"[1, nul]", R"(illegal number "nul")", 0},
        // A byte that is not UTF-8 outside a text is a fault as any other; it
        // ended the text without a word, and the scene was lost.
        {"{\"nodes\": [{\"name\": \"a\"}], \xFF\"scene\": 0}", R"(illegal identifier "\xFF")", 1},
        {R"({"nodes": [{"name": "a"}, {"name": "b"}]})", "", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        GLTFAsset* model = load(c.text, "models/broken model.gltf");
        const std::string log = takeLog();
        if (*c.fault != '\0') {
            EXPECT_THAT(log, HasSubstr("[Error] glTF file \"models/broken model.gltf\" is not valid JSON (" +
                                       std::string(c.fault) + ")"));
            // The fault is the one line about the file's JSON, whatever its root holds.
            EXPECT_EQ(log.find("[Error] glTF file"), log.rfind("[Error] glTF file")) << log;
        } else {
            EXPECT_THAT(log, Not(HasSubstr("[Error]")));
        }
        EXPECT_EQ(model->nodes.size(), c.nodes);
        manager->deleteOwnedObject(model);
    }

    // A binary file read as JSON: the line quotes the start of the token it stopped
    // at, with its control bytes shown as escapes, so it stays one short line.
    // (Binary glTF has a line of its own.)
    std::string binary("bin\x02\0\0\0\x1c", 8);
    binary += std::string(5000, 'x') + "\n";
    GLTFAsset* model = load(binary, "models/m.bin");
    const std::string log = takeLog();
    EXPECT_THAT(log, HasSubstr("[Error] glTF file \"models/m.bin\" is not valid JSON ("));
    EXPECT_THAT(log, HasSubstr(R"(bin\x02\x00\x00\x00\x1Cxxx)"));
    EXPECT_THAT(log, HasSubstr("x...\")"));
    EXPECT_LT(log.size(), 400u);
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1);
    EXPECT_EQ(log.find_first_of(std::string("\0\x02\x1c", 3)), std::string::npos);
    manager->deleteOwnedObject(model);
}

// Valid JSON that is no object (a bare null, number, text, array or boolean)
// holds no model, and the line says so rather than loading nothing silently.
TEST_F(GLTFTest, AValidJSONTextThatIsNoObjectIsNamed) {
    for (const char* text : {"null", "3", R"("x")", "[]", R"([{"nodes": [{}]}])", "true"}) {
        SCOPED_TRACE(text);
        GLTFAsset* model = load(text, "models/m.gltf");
        const std::string log = takeLog();
        EXPECT_THAT(log, HasSubstr("[Error] glTF file \"models/m.gltf\" is not a JSON object; it holds no model"));
        EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
        EXPECT_TRUE(model->nodes.empty());
        manager->deleteOwnedObject(model);
    }
}

// The times a text occurs in the log.
std::size_t occurrences(const std::string& log, std::string_view text) {
    std::size_t n = 0;
    for (std::size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
    return n;
}

// A file the reader cannot read as its writer meant says so in one error that
// names the file: binary glTF, a version other than 2.x, a minVersion above
// 2.0, extensions it requires that the reader does not implement (each named
// once). What can be read is still read; a file that gives no "asset" is read
// as 2.0 without a line. Such files gave no line at all (glTF 1.0), or errors
// about what they left for the extension to fill ("the position accessor is
// not usable"), or the JSON parse error of the binary's first bytes.
TEST_F(GLTFTest, AFileTheReaderCannotReadAsMeantSaysSoOnce) {
    const std::string binary = std::string("glTF\x02\0\0\0\x40\0\0\0", 12) + std::string(20, 'x');
    const struct {
        const char* name;
        std::string text;
        const char* error;  // empty for none
        std::size_t nodes;
    } cases[] = {
        {"binary glTF", binary, "glTF file \"models/m.gltf\" is binary glTF (GLB), which is not read", 0},
        {"version 1.0", R"({"asset": {"version": "1.0"}, "nodes": {"a": {"name": "a"}}})",
         "glTF file \"models/m.gltf\" is glTF version \"1.0\"; only glTF 2.x is read", 0},
        {"version 3.0", R"({"asset": {"version": "3.0"}, "nodes": [{"name": "a"}]})",
         "glTF file \"models/m.gltf\" is glTF version \"3.0\"; only glTF 2.x is read", 1},
        {"a number for a version", R"({"asset": {"version": 2}, "nodes": [{"name": "a"}]})",
         "glTF file \"models/m.gltf\" is glTF version 2; only glTF 2.x is read", 1},
        {"a version that is no number", R"({"asset": {"version": "2.0\n[Error] x"}})",
         "glTF file \"models/m.gltf\" is glTF version \"2.0?[Error] x\"; only glTF 2.x is read", 0},
        {"no version", R"({"asset": {"generator": "x"}, "nodes": [{"name": "a"}]})",
         "glTF file \"models/m.gltf\" gives no glTF version", 1},
        {"minVersion 2.1", R"({"asset": {"version": "2.1", "minVersion": "2.1"}, "nodes": [{"name": "a"}]})",
         "glTF file \"models/m.gltf\" needs glTF version \"2.1\" (minVersion); this reader reads 2.0", 1},
        {"unimplemented extensions",
         R"({"asset": {"version": "2.0"}, "extensionsUsed": ["KHR_mesh_quantization", "EXT_texture_webp"],
             "extensionsRequired": ["KHR_mesh_quantization", "EXT_texture_webp", "EXT_meshopt_compression",
                                    "KHR_mesh_quantization", "KHR_materials_pbrSpecularGlossiness"],
             "nodes": [{"name": "a"}]})",
         "glTF file \"models/m.gltf\" requires extensions that are not read: \"KHR_mesh_quantization\", "
         "\"EXT_meshopt_compression\", \"KHR_materials_pbrSpecularGlossiness\"",
         1},
        {"implemented extensions",
         R"({"asset": {"version": "2.0"}, "extensionsUsed": ["EXT_texture_webp", "KHR_materials_emissive_strength"],
             "extensionsRequired": ["EXT_texture_webp", "KHR_materials_emissive_strength"], "nodes": [{"name": "a"}]})",
         "", 1},
        {"version 2.0", R"({"asset": {"version": "2.0", "minVersion": "2.0"}, "nodes": [{"name": "a"}]})", "",
         1},
        {"a later 2.x", R"({"asset": {"version": "2.1"}, "nodes": [{"name": "a"}]})", "", 1},
        {"no asset", R"({"nodes": [{"name": "a"}]})", "", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ::testing::internal::CaptureStdout();
        GLTFAsset* model = load(c.text, "models/m.gltf");
        // The log's line is all: binary glTF is not parsed as JSON, whose line
        // quoted its NUL and control bytes on standard output.
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
        const std::string log = takeLog();
        if (*c.error != '\0') {
            // One line, whatever the file's texts hold.
            EXPECT_EQ(occurrences(log, std::string("[Error] ") + c.error + "\n"), 1u) << log;
            EXPECT_EQ(occurrences(log, "\n"), 1u) << log;
        } else {
            EXPECT_EQ(log, "");
        }
        EXPECT_EQ(model->nodes.size(), c.nodes);
        manager->deleteOwnedObject(model);
    }
}

// What one case adds to a small complete model: two nodes on one mesh of two
// primitives, two textured materials and an animation of two samplers, so
// that a feature the case adds is used twice over.
struct FeatureCase {
    const char* name;
    const char* warning;          // the one warning the file gives; empty for none
    const char* attributes = "";  // more attributes of each primitive
    const char* primitive = "";   // more members of each primitive
    const char* material = "";    // more members of each material
    const char* pbr = R"("baseColorTexture": {"index": 0})";  // each pbrMetallicRoughness
    const char* texture = "";                                 // more members of the texture
    const char* node = "";                                    // more members of each node
    const char* interpolation = "LINEAR";
    const char* top = R"("scenes": [{"nodes": [0, 1]}])";  // more top-level members
};

std::string featureDocument(const FeatureCase& c) {
    BinaryData data;
    const std::size_t positions = data.append<float>({0, 0, 0, 1, 0, 0, 0, 1, 0});
    const std::size_t normals = data.append<float>({0, 0, 1, 0, 0, 1, 0, 0, 1});
    const std::size_t uvs = data.append<float>({0, 0, 1, 0, 0, 1});
    const std::size_t indices = data.append<std::uint16_t>({0, 1, 2});
    const std::size_t vec4s = data.append<float>(std::vector<float>(12, 1.0f));
    const std::size_t times = data.append<float>({0, 1});
    const std::size_t moves = data.append<float>({0, 0, 0, 1, 0, 0});
    // A cubic spline's in-tangent, value and out-tangent per key.
    const std::size_t splineMoves =
        data.append<float>({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0});
    const std::vector<std::uint8_t> png = rgbaPNG(2, 8, 200);
    auto view = [](std::size_t offset, std::size_t length) {
        return R"({"byteOffset": )" + std::to_string(offset) + R"(, "byteLength": )" +
               std::to_string(length) + "}";
    };
    const std::string primitive = R"({"attributes": {"POSITION": 0, "NORMAL": 1, "TEXCOORD_0": 2)" +
                                  std::string(c.attributes) + R"(}, "indices": 3, "material": %)" +
                                  c.primitive + "}";
    const std::string material =
        R"({"pbrMetallicRoughness": {)" + std::string(c.pbr) + "}" + c.material + "}";
    const bool spline = std::string_view(c.interpolation) == "CUBICSPLINE";
    const std::string sampler = R"({"input": 5, "output": )" + std::string(spline ? "7" : "6") +
                                R"(, "interpolation": ")" + std::string(c.interpolation) + R"("})";
    const std::string node = R"({"mesh": 0)" + std::string(c.node) + "}";
    std::string text = R"({"asset": {"version": "2.0"},
      "buffers": [{"uri": ")" +
                       data.dataURI() +
                       R"("}],
      "bufferViews": [)" +
                       view(positions, 36) + "," + view(normals, 36) + "," + view(uvs, 24) + "," +
                       view(indices, 6) + "," + view(vec4s, 48) + "," + view(times, 8) + "," +
                       view(moves, 24) + "," + view(splineMoves, 72) + R"(],
      "accessors": [{"bufferView": 0, "count": 3, "type": "VEC3"}, {"bufferView": 1, "count": 3, "type": "VEC3"},
                    {"bufferView": 2, "count": 3, "type": "VEC2"},
                    {"bufferView": 3, "componentType": 5123, "count": 3, "type": "SCALAR"},
                    {"bufferView": 4, "count": 3, "type": "VEC4"}, {"bufferView": 5, "count": 2, "type": "SCALAR"},
                    {"bufferView": 6, "count": 2, "type": "VEC3"}, {"bufferView": 7, "count": 6, "type": "VEC3"}],
      "images": [{"uri": "data:image/png;base64,)" +
                       testsupport::base64Encode(png) + R"("}],
      "textures": [{"source": 0)" +
                       c.texture + R"(}],
      "materials": [)" +
                       material + "," + material + R"(],
      "meshes": [{"name": "m", "primitives": [)" +
                       primitive + "," + primitive + R"(]}],
      "nodes": [)" + node +
                       "," + node + R"(],
      "animations": [{"samplers": [)" +
                       sampler + "," + sampler + R"(],
                      "channels": [{"sampler": 0, "target": {"node": 0, "path": "translation"}},
                                   {"sampler": 1, "target": {"node": 1, "path": "translation"}}]}])" +
                       (*c.top != '\0' ? ",\n" : "") + c.top + "}";
    // The primitives' materials: the first and the second.
    text.replace(text.find('%'), 1, "0");
    text.replace(text.find('%'), 1, "1");
    return text;
}

// Each feature a file can use that changes how its model looks or moves and
// that the reader does not read is named by one warning per file, however many
// elements use it; what glTF lets a reader leave (a coordinate set or a colour
// set nothing samples, samplers as the textures are anyway, a scene that holds
// every node) gives none, and so does a plain complete file. Every such file
// loaded without a word.
TEST_F(GLTFTest, EachFeatureNotReadIsNamedOncePerFile) {
    const std::string model = "Model \"models/m.gltf\" uses ";
    const FeatureCase cases[] = {
        {.name = "a plain complete file", .warning = ""},
        {.name = "a second coordinate set",
         .warning =
             "a second texture coordinate set (texCoord 1 or more), which is not read: its textures are "
             "sampled with TEXCOORD_0",
         .attributes = R"(, "TEXCOORD_1": 2)",
         .material = R"(, "emissiveTexture": {"index": 0, "texCoord": 1})"},
        {.name = "a second coordinate set that nothing samples",
         .warning = "",
         .attributes = R"(, "TEXCOORD_1": 2)",
         .material = R"(, "emissiveTexture": {"index": 0, "texCoord": 0})"},
        {.name = "vertex colours",
         .warning = "vertex colours (COLOR_0), which are not read",
         .attributes = R"(, "COLOR_0": 4)"},
        {.name = "a second colour set", .warning = "", .attributes = R"(, "COLOR_1": 4)"},
        {.name = "tangents with a normal texture",
         .warning =
             "vertex tangents (TANGENT), which are not read: normal textures follow tangents derived from "
             "the texture coordinates",
         .attributes = R"(, "TANGENT": 4)",
         .material = R"(, "normalTexture": {"index": 0})"},
        {.name = "tangents without a normal texture", .warning = "", .attributes = R"(, "TANGENT": 4)"},
        {.name = "eight joint influences",
         .warning = "more than four joint influences per vertex (JOINTS_1, WEIGHTS_1), which are not read",
         .attributes = R"(, "WEIGHTS_1": 4)"},
        {.name = "morph targets",
         .warning = "morph targets, which are not read",
         .primitive = R"(, "targets": [{"POSITION": 0}])"},
        {.name = "STEP",
         .warning = "STEP animation interpolation, which is played as LINEAR",
         .interpolation = "STEP"},
        {.name = "CUBICSPLINE",
         .warning = "CUBICSPLINE animation interpolation, which is played as LINEAR between its values",
         .interpolation = "CUBICSPLINE"},
        {.name = "cameras",
         .warning = "cameras, which are not read",
         .node = R"(, "camera": 0)",
         .top =
             R"("scenes": [{"nodes": [0, 1]}], "cameras": [{"type": "perspective", "perspective": {"yfov": 1, "znear": 0.1}}])"},
        {.name = "nearest filtering",
         .warning = "texture samplers with nearest filtering or wraps other than repeat, which are not read: "
                    "textures repeat and filter linearly",
         .texture = R"(, "sampler": 0)",
         .top = R"("scenes": [{"nodes": [0, 1]}], "samplers": [{"magFilter": 9728, "minFilter": 9987}])"},
        {.name = "clamped wraps",
         .warning = "texture samplers with nearest filtering or wraps other than repeat, which are not read: "
                    "textures repeat and filter linearly",
         .texture = R"(, "sampler": 0)",
         .top = R"("scenes": [{"nodes": [0, 1]}], "samplers": [{"wrapT": 33071}])"},
        {.name = "a sampler as the textures are",
         .warning = "",
         .texture = R"(, "sampler": 0)",
         .top =
             R"("scenes": [{"nodes": [0, 1]}], "samplers": [{"magFilter": 9729, "minFilter": 9986, "wrapS": 10497}])"},
        {.name = "occlusion textures",
         .warning = "occlusion textures, which are not read",
         .material = R"(, "occlusionTexture": {"index": 0, "strength": 0.5})"},
        {.name = "a normal scale",
         .warning = "a normal texture scale other than 1, which is not read",
         .material = R"(, "normalTexture": {"index": 0, "scale": 0.5})"},
        {.name = "a normal scale of 1",
         .warning = "",
         .material = R"(, "normalTexture": {"index": 0, "scale": 1})"},
        {.name = "factors with a metallic-roughness texture",
         .warning = "",
         .pbr =
             R"("baseColorTexture": {"index": 0}, "metallicRoughnessTexture": {"index": 0}, "roughnessFactor": 0.5)"},
        {.name = "a translucent colour, OPAQUE",
         .warning = "a base colour alpha below 1 without alphaMode BLEND, which is drawn blended",
         .pbr = R"("baseColorFactor": [1, 1, 1, 0.5])"},
        {.name = "a translucent colour, BLEND",
         .warning = "a base colour alpha below 1 with a base colour texture, which is applied twice (as the "
                    "colour's alpha and as the opacity)",
         .material = R"(, "alphaMode": "BLEND")",
         .pbr = R"("baseColorTexture": {"index": 0}, "baseColorFactor": [1, 1, 1, 0.5])"},
        {.name = "a translucent colour, BLEND, untextured",
         .warning = "",
         .material = R"(, "alphaMode": "BLEND")",
         .pbr = R"("baseColorFactor": [1, 1, 1, 0.5])"},
        {.name = "a cutoff without MASK",
         .warning = "alphaCutoff without alphaMode MASK, which cuts by alpha all the same",
         .material = R"(, "alphaCutoff": 0.25)"},
        {.name = "a cutoff with MASK",
         .warning = "",
         .material = R"(, "alphaMode": "MASK", "alphaCutoff": 0.25)"},
        {.name = "two scenes",
         .warning =
             "nodes outside its default scene, which hang under the model's root entity with the others",
         .top = R"("scenes": [{"nodes": [0]}, {"nodes": [1]}])"},
        {.name = "the default scene holds every node",
         .warning = "",
         .top = R"("scene": 1, "scenes": [{"nodes": [0]}, {"nodes": [0, 1]}])"},
        {.name = "no scene", .warning = "", .top = ""},
        // The poses undo a skinned mesh node's own transformation, as glTF ignores it.
        {.name = "a skinned mesh's node moved",
         .warning = "",
         .node = R"(, "skin": 0, "translation": [1, 0, 0])",
         .top = R"("scenes": [{"nodes": [0, 1]}], "skins": [{"joints": [0, 1]}])"},
        {.name = "extensions used",
         .warning = "extensions that are not read: \"KHR_texture_transform\", \"KHR_materials_clearcoat\"",
         .material = R"(, "extensions": {"KHR_materials_clearcoat": {"clearcoatFactor": 1}})",
         .pbr =
             R"("baseColorTexture": {"index": 0, "extensions": {"KHR_texture_transform": {"scale": [2, 2]}}})",
         .top =
             R"("scenes": [{"nodes": [0, 1]}], "extensionsUsed": ["KHR_texture_transform", "EXT_texture_webp",
                   "KHR_draco_mesh_compression", "KHR_materials_clearcoat", "KHR_texture_transform"])"},
        // A file may declare extensions that none of its objects carries (some
        // exporters list every extension they know): nothing is left out then.
        // FB_ngon_encoding only says how polygons became the file's triangles.
        {.name = "extensions declared, carried by nothing",
         .warning = "",
         .node = R"(, "extras": {"extensions": {"KHR_materials_volume": {}}})",
         .top =
             R"("scenes": [{"nodes": [0, 1]}], "extensionsUsed": ["KHR_materials_volume", "FB_ngon_encoding"])"},
        {.name = "an extension carried by a material",
         .warning = "extensions that are not read: \"KHR_materials_volume\"",
         .primitive = R"(, "extensions": {"FB_ngon_encoding": {}})",
         .material = R"(, "extensions": {"KHR_materials_volume": {"thicknessFactor": 0.5}})",
         .top =
             R"("scenes": [{"nodes": [0, 1]}], "extensionsUsed": ["KHR_materials_volume", "FB_ngon_encoding"])"},
        {.name = "an extension carried by a primitive",
         .warning = "extensions that are not read: \"KHR_materials_variants\"",
         .primitive = R"(, "extensions": {"KHR_materials_variants": {"mappings": []}})",
         .top = R"("scenes": [{"nodes": [0, 1]}],
                   "extensionsUsed": ["KHR_materials_volume", "KHR_materials_variants"])"},
        {.name = "an extension carried by a node",
         .warning = "extensions that are not read: \"EXT_mesh_gpu_instancing\"",
         .node = R"(, "extensions": {"EXT_mesh_gpu_instancing": {"attributes": {}}})",
         .top = R"("scenes": [{"nodes": [0, 1]}],
                   "extensionsUsed": ["EXT_mesh_gpu_instancing", "KHR_materials_volume"])"},
        {.name = "an extension inside another extension's object",
         .warning = "extensions that are not read: \"KHR_materials_clearcoat\", \"KHR_texture_transform\"",
         .material = R"(, "extensions": {"KHR_materials_clearcoat": {"clearcoatFactor": 1,
                        "clearcoatTexture": {"index": 0, "extensions": {"KHR_texture_transform": {"scale": [2, 2]}}}}})",
         .top = R"("scenes": [{"nodes": [0, 1]}],
                   "extensionsUsed": ["KHR_materials_clearcoat", "KHR_texture_transform"])"},
        {.name = "an extension carried by a texture",
         .warning = "extensions that are not read: \"MSFT_texture_dds\"",
         .texture = R"(, "extensions": {"MSFT_texture_dds": {"source": 0}})",
         .top =
             R"("scenes": [{"nodes": [0, 1]}], "extensionsUsed": ["KHR_materials_volume", "MSFT_texture_dds"])"},
        {.name = "an extension carried by the file itself",
         .warning = "extensions that are not read: \"KHR_materials_variants\"",
         .top = R"("scenes": [{"nodes": [0, 1]}], "extensions": {"KHR_materials_variants": {"variants": []}},
                   "extensionsUsed": ["KHR_materials_volume", "KHR_materials_variants"])"},
    };
    for (const FeatureCase& c : cases) {
        SCOPED_TRACE(c.name);
        GLTFAsset* asset = load(featureDocument(c), "models/m.gltf");
        const std::string log = takeLog();
        EXPECT_EQ(occurrences(log, "[Error]"), 0u) << log;
        if (*c.warning != '\0') {
            EXPECT_EQ(occurrences(log, "[Warning] " + model + c.warning + "\n"), 1u) << log;
            EXPECT_EQ(occurrences(log, "[Warning]"), 1u) << log;
        } else {
            EXPECT_EQ(log, "");
        }
        // The model loads as it did.
        EXPECT_TRUE(asset->images[0] != nullptr && asset->images[0]->loaded);
        EXPECT_EQ(asset->meshes[0]->primitives.size(), 2u);
        EXPECT_EQ(asset->nodes.size(), 2u);
        manager->deleteOwnedObject(asset);
    }
}

// A metallic-roughness texture is scaled by the metallic and roughness factors
// (1 when absent), as the surface's shading multiplies them; only a MASK
// material cuts by alpha (at alphaCutoff, 0.5 by default). With the texture
// the factors were not taken, so the material kept its own, metal 0 and
// roughness 0.5: no textured model showed any metal. And every material cut
// where its colour's alpha fell below 0.5, so an opaque one whose texture's
// alpha held anything else showed holes. A material without a normal or an
// emissive texture took the file's first texture for it.
TEST_F(GLTFTest, MaterialFactorsAndAlphaAsGLTFDefinesThem) {
    const struct {
        const char* material;
        float metallic, roughness, threshold;
        bool textured;
    } cases[] = {
        {R"("pbrMetallicRoughness": {"metallicRoughnessTexture": {"index": 0}})", 1.0f, 1.0f, 0.0f, true},
        {R"("pbrMetallicRoughness": {"metallicRoughnessTexture": {"index": 0}, "metallicFactor": 0.25,
            "roughnessFactor": 0.5})",
         0.25f, 0.5f, 0.0f, true},
        {R"("pbrMetallicRoughness": {"metallicFactor": 0.25})", 0.25f, 1.0f, 0.0f, false},
        {R"("pbrMetallicRoughness": {}, "alphaMode": "OPAQUE")", 1.0f, 1.0f, 0.0f, false},
        {R"("pbrMetallicRoughness": {}, "alphaMode": "BLEND")", 1.0f, 1.0f, 0.0f, false},
        {R"("pbrMetallicRoughness": {}, "alphaMode": "MASK")", 1.0f, 1.0f, 0.5f, false},
        {R"("pbrMetallicRoughness": {}, "alphaMode": "MASK", "alphaCutoff": 0.25)", 1.0f, 1.0f, 0.25f, false},
    };
    const std::vector<std::uint8_t> png = rgbaPNG(2, 8, 99);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.material);
        GLTFAsset* model =
            load(R"({"images": [{"uri": "data:image/png;base64,)" + testsupport::base64Encode(png) +
                 R"("}], "textures": [{"source": 0}], "materials": [{)" + c.material + "}]}");
        EXPECT_THAT(takeLog(), Not(HasSubstr("[Error]")));
        const Material& m = *model->materials[0];
        EXPECT_EQ(m.roughnessMetallicTexture != nullptr, c.textured);
        EXPECT_FLOAT_EQ(m.metallicFactor, c.metallic);
        EXPECT_FLOAT_EQ(m.roughnessFactor, c.roughness);
        EXPECT_FLOAT_EQ(m.alphaTestThreshold, c.threshold);
        // Textures the material does not name stay empty.
        EXPECT_EQ(m.baseColorTexture, nullptr);
        EXPECT_EQ(m.normalTexture, nullptr);
        EXPECT_EQ(m.emissionTexture, nullptr);
        manager->deleteOwnedObject(model);
    }
}

// A chain deeper than the limit is cut where it passes it, whichever way the
// file lists it: the node below the limit becomes a root of its own, and its
// entity a child of the root entity. Each link before the cut stays.
TEST_F(GLTFTest, DeepNodeChainsAreCut) {
    const std::size_t count = GLTFAsset::maxNodeDepth + 10;
    for (const bool reversed : {false, true}) {
        SCOPED_TRACE(reversed ? "children listed before parents" : "parents listed before children");
        // Node k of the chain: position k, or count - 1 - k when reversed.
        auto at = [&](std::size_t k) { return reversed ? count - 1 - k : k; };
        std::string nodes;
        for (std::size_t i = 0; i < count; ++i) {
            if (i > 0) nodes += ",";
            const std::size_t k = reversed ? count - 1 - i : i;
            nodes += k + 1 < count ? "{\"children\": [" + std::to_string(at(k + 1)) + "]}" : "{}";
        }
        GLTFAsset* model = load(R"({"nodes": [)" + nodes + "]}");
        const std::size_t cut = GLTFAsset::maxNodeDepth + 1;
        EXPECT_THAT(takeLog(),
                    HasSubstr("Node " + std::to_string(at(cut)) + " is nested too deep; it becomes a root"));
        GLTFNode* deep = model->nodes[at(cut)];
        GLTFNode* last = model->nodes[at(cut - 1)];
        EXPECT_EQ(deep->parent, nullptr);
        EXPECT_EQ(deep->entity->parent, model->rootEntity);
        EXPECT_TRUE(last->children.empty());
        EXPECT_EQ(last->entity->children.length(), 0u);
        EXPECT_EQ(last->parent, model->nodes[at(cut - 2)]);
        EXPECT_EQ(last->entity->parent, model->nodes[at(cut - 2)]->entity);
        ASSERT_EQ(model->rootEntity->children.length(), 2u);
        EXPECT_EQ(model->rootEntity->children[0], model->nodes[at(0)]->entity);
        EXPECT_EQ(model->rootEntity->children[1], deep->entity);
        EXPECT_EQ(model->nodes[at(count - 1)]->parent, model->nodes[at(count - 2)]);
        manager->deleteOwnedObject(model);
    }
}

TEST_F(GLTFTest, BrokenTextsAndReleaseLeaveNothingBehind) {
    for (const char* text :
         {"", "[", "{\"nodes\": [{\"name\": \"x\", \"matrix\": [1, 2]}", "{\"buffers\": 3}",
          "{\"accessors\": [{\"type\": 5}], \"meshes\": [{\"primitives\": [[]]}]}"}) {
        SCOPED_TRACE(text);
        GLTFAsset* model = load(text);
        model->release();
        EXPECT_TRUE(model->ownedObjects().empty());
        EXPECT_EQ(model->rootEntity, nullptr);
        manager->deleteOwnedObject(model);
    }
}

TEST_F(GLTFTest, ImagesFromDataURIsFilesAndViewsKeepTheirIndices) {
    ostrel::ImagePtr<> image = ostrel::image::makeImage(2, 2, 4, 8);
    folder.write("models/readme.txt", "");
    ostrel::png::savePNGToFile(*image, folder / "models/wall.png");
    std::ifstream in(folder / "models/wall.png", std::ios::binary);
    const std::vector<std::uint8_t> png((std::istreambuf_iterator<char>(in)),
                                        std::istreambuf_iterator<char>());
    BinaryData data;
    const std::size_t at = data.append(png);
    GLTFAsset* model = load(R"({"buffers": [{"uri": ")" + data.dataURI() + R"("}],
      "bufferViews": [{"byteOffset": )" +
                            std::to_string(at) + R"(, "byteLength": )" + std::to_string(png.size()) + R"(}],
      "images": [{"uri": "missing.png"}, {"uri": "wall.png"}, {"uri": "data:image/png;base64,)" +
                            testsupport::base64Encode(png) + R"("},
                 {"bufferView": 0, "mimeType": "image/png"}, {"bufferView": 0}, {"bufferView": 0, "mimeType": "image/gif"},
                 {"uri": "../wall.png"}, {"name": "neither"}],
      "textures": [{"source": 1}, {"source": 0}, {"extensions": {"EXT_texture_webp": {"source": 2}}}, {}, {"source": 3},
                   {"source": 40}],
      "materials": [{"pbrMetallicRoughness": {"baseColorTexture": {"index": 0}, "baseColorFactor": [1, 1, 1, 0.5]},
                     "normalTexture": {"index": 4}, "emissiveTexture": {"index": 9}}]})");
    const std::string log = takeLog();
    EXPECT_THAT(log, HasSubstr("Image file \"models/missing.png\" not found"));
    EXPECT_THAT(log, HasSubstr("Image MIME type missing"));
    EXPECT_THAT(log, HasSubstr("Unsupported image MIME type image/gif"));
    EXPECT_THAT(log, HasSubstr("Image file \"../wall.png\" is outside the model's folder"));
    EXPECT_THAT(log, HasSubstr("Can't create texture for nonexistent image 40"));
    ASSERT_EQ(model->images.size(), 8u);
    EXPECT_EQ(model->images[0], nullptr);
    for (int i : {1, 2, 3}) EXPECT_TRUE(model->images[i] && model->images[i]->loaded) << i;
    EXPECT_FALSE(model->images[4]->loaded);
    // The file's texture asset is the manager's, under its path.
    EXPECT_EQ(manager->getAsset("models/wall.png"), model->images[1]);
    ASSERT_EQ(model->textures.size(), 6u);
    EXPECT_EQ(model->textures[0], model->images[1]->texture);
    EXPECT_EQ(model->textures[1], nullptr);
    EXPECT_EQ(model->textures[2], model->images[2]->texture);
    EXPECT_EQ(model->textures[3], nullptr);
    Material* m = model->materials[0];
    EXPECT_EQ(m->baseColorTexture, model->images[1]->texture);
    EXPECT_FLOAT_EQ(m->opacity, 0.5f);  // with a base colour texture
    EXPECT_EQ(m->normalTexture, model->images[3]->texture);
    EXPECT_EQ(m->emissionTexture, nullptr);
}

// A texture reference is an object: any other value, null among them, names no
// texture (not texture 0) and is named in a warning.
TEST_F(GLTFTest, ATextureReferenceThatIsNoObjectNamesNoTexture) {
    const std::vector<std::uint8_t> png = rgbaPNG(2, 8, 9);
    const std::string image = R"("images": [{"uri": "data:image/png;base64,)" + testsupport::base64Encode(png) +
                              R"("}], "textures": [{"source": 0}],)";
    for (const char* reference : {"null", "0", "\"0\"", "[0]", "true", R"({"index": 0})"}) {
        SCOPED_TRACE(reference);
        const std::string ref = reference;
        GLTFAsset* model = load("{" + image + R"( "materials": [{"pbrMetallicRoughness": {"baseColorFactor": [1, 1, 1, 0.5],
            "baseColorTexture": )" + ref + R"(}, "normalTexture": )" + ref + R"(, "alphaMode": "BLEND"}]})");
        const std::string log = takeLog();
        ASSERT_EQ(model->materials.size(), 1u);
        const Material* m = model->materials[0];
        ASSERT_EQ(model->textures.size(), 1u);
        Texture* const texture = model->textures[0];
        ASSERT_NE(texture, nullptr);
        if (ref.starts_with("{")) {
            EXPECT_EQ(log, "[Warning] Model \"models/scene.gltf\" uses a base colour alpha below 1 with a base colour "
                           "texture, which is applied twice (as the colour's alpha and as the opacity)\n");
            EXPECT_EQ(m->baseColorTexture, texture);
            EXPECT_EQ(m->normalTexture, texture);
            EXPECT_FLOAT_EQ(m->opacity, 0.5f);
        } else {
            EXPECT_EQ(sortedLines(log), sortedLines("[Warning] glTF: \"baseColorTexture\" is not an object; ignored\n"
                                                    "[Warning] glTF: \"normalTexture\" is not an object; ignored\n"));
            EXPECT_EQ(m->baseColorTexture, nullptr);
            EXPECT_EQ(m->normalTexture, nullptr);
            EXPECT_FLOAT_EQ(m->opacity, 1.0f);  // the opacity goes with a base colour texture
        }
        manager->deleteOwnedObject(model);
    }
}

// A data URI of a type or an encoding the reader does not decode is named by
// its type, and one that is not well formed by the part that is wrong; neither
// is taken for a file outside the model's folder, and the images after it keep
// their indices.
TEST_F(GLTFTest, DataURIsThatAreNotDecodedAreNamedByTheirType) {
    const struct {
        std::string document;
        const char* line;
    } cases[] = {
        {R"({"images": [{"uri": "data:image/heic;base64,AAAA"}]})",
         R"([Error] Image 0 is a data URI of type "image/heic", which is not decoded)"},
        {R"({"images": [{"name": "none"}, {"uri": "data:image/rgba8888;base64,AAAA"}]})",
         R"([Error] Image 1 is a data URI of type "image/rgba8888", which is not decoded)"},
        {R"({"images": [{"uri": "data:application/octet-stream;base64,AAAA"}]})",
         R"([Error] Image 0 is a data URI of type "application/octet-stream", which is not decoded)"},
        {R"({"images": [{"uri": "DATA:Image/HEIC;BASE64,AAAA"}]})",
         R"([Error] Image 0 is a data URI of type "image/heic", which is not decoded)"},
        {R"({"images": [{"uri": "data:image/png,%89PNG"}]})",
         R"([Error] Image 0 is a data URI of type "image/png" not in Base64 (no ";base64" before the comma), which is not decoded)"},
        {R"({"images": [{"uri": "data:image/x\n[Error] forged;base64,AAAA"}]})",
         R"([Error] Image 0: the data URI has a media type "image/x?[Error] forged" that is not type/subtype)"},
        {R"({"images": [{"uri": "data:"}]})", R"([Error] Image 0: the data URI has no comma before its data)"},
        {R"({"images": [{"uri": "data:image/png;base64AAAA"}]})",
         R"([Error] Image 0: the data URI has no comma before its data)"},
        {R"({"images": [{"uri": "data:png;base64,AAAA"}]})",
         R"([Error] Image 0: the data URI has a media type "png" that is not type/subtype)"},
        {R"({"images": [{"uri": "data:image/png;charset;base64,AAAA"}]})",
         R"([Error] Image 0: the data URI has a parameter "charset" that is not attribute=value)"},
        {R"({"images": [{"uri": "data:image/png;base64;name=a.png,AAAA"}]})",
         R"([Error] Image 0: the data URI has a parameter "base64" that is not attribute=value)"},
        {R"({"buffers": [{"uri": "data:text/plain;charset=utf-8;base64,AAAA"}]})",
         R"([Error] Buffer 0 is a data URI of type "text/plain", which is not decoded)"},
        {R"({"buffers": [{"uri": "data:;base64,AAAA"}]})",
         R"([Error] Buffer 0 is a data URI of type "text/plain", which is not decoded)"},
        {R"({"buffers": [{"uri": "data:application/octet-stream,%00%01"}]})",
         R"([Error] Buffer 0 is a data URI of type "application/octet-stream" not in Base64 (no ";base64" before the comma), which is not decoded)"},
        {R"({"buffers": [{"uri": "data:application/octet-stream;base64"}]})",
         R"([Error] Buffer 0: the data URI has no comma before its data)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.document);
        GLTFAsset* model = load(c.document);
        EXPECT_EQ(takeLog(), std::string(c.line) + "\n");
        for (const TextureAsset* image : model->images) EXPECT_EQ(image, nullptr);
        for (const GLTFBuffer* buffer : model->buffers) EXPECT_TRUE(buffer->data().empty());
        manager->deleteOwnedObject(model);
    }
}

// A data URI's scheme, media type and "base64" are read in any case, and
// parameters may stand before "base64" (RFC 2397): each is decoded as its
// plain spelling is, without a line. A TGA by "image/tga", as assimp writes it.
TEST_F(GLTFTest, DataURIsAreDecodedWhateverTheCaseAndParameters) {
    const std::vector<std::uint8_t> bytes = {0, 1, 2, 3};
    const std::vector<std::uint8_t> png = rgbaPNG(2, 8, 9);
    // An uncompressed true-colour TGA of 2 × 2 pixels, 32 bits, top row first.
    std::vector<std::uint8_t> tga = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 2, 0, 32, 0x28};
    tga.resize(tga.size() + 16, 0x80);
    const struct {
        const char* prefix;
        const std::vector<std::uint8_t>* payload;
        bool image;
    } cases[] = {
        {"DATA:APPLICATION/OCTET-STREAM;BASE64,", &bytes, false},
        {"data:Application/Octet-Stream;base64,", &bytes, false},
        {"data:application/octet-stream;name=model.bin;base64,", &bytes, false},
        {"data:application/gltf-buffer;charset=binary;Base64,", &bytes, false},
        {"data:image/PNG;base64,", &png, true},
        {"data:image/png;charset=binary;base64,", &png, true},
        {"DATA:IMAGE/PNG;NAME=wall.png;BASE64,", &png, true},
        {"data:image/tga;base64,", &tga, true},
        {"data:image/x-tga;base64,", &tga, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.prefix);
        const std::string uri = c.prefix + testsupport::base64Encode(*c.payload);
        GLTFAsset* model = load(c.image ? R"({"images": [{"uri": ")" + uri + R"("}]})"
                                        : R"({"buffers": [{"uri": ")" + uri + R"("}]})");
        EXPECT_EQ(takeLog(), "");
        if (c.image) {
            ASSERT_EQ(model->images.size(), 1u);
            ASSERT_NE(model->images[0], nullptr);
            EXPECT_TRUE(model->images[0]->loaded);
            EXPECT_EQ(model->images[0]->buffer.size, (TextureSize{2, 2, 0}));
        } else {
            ASSERT_EQ(model->buffers.size(), 1u);
            EXPECT_EQ(std::vector<std::uint8_t>(model->buffers[0]->data().begin(), model->buffers[0]->data().end()),
                      bytes);
        }
        manager->deleteOwnedObject(model);
    }
}

// One source that many images name is decoded once and its texture asset
// shared: 100 images on one PNG of 256 KiB of pixels held 25 MiB, and so did
// 100 spellings of the file ("./wall.png", ".//wall.png", ...).
TEST_F(GLTFTest, AnImageSourceIsDecodedOnceHoweverOftenItIsNamed) {
    const std::vector<std::uint8_t> png = rgbaPNG(256, 8, 7);
    folder.write("models/wall.png", std::string(png.begin(), png.end()));
    BinaryData data;
    data.append(png);
    const struct {
        const char* name;
        std::string image;
        bool spelt;  // each image spells the file's folder its own way
    } cases[] = {
        {"a buffer view", R"({"bufferView": 0, "mimeType": "image/png"})", false},
        {"a data URI", R"({"uri": "data:image/png;base64,)" + testsupport::base64Encode(png) + "\"}", false},
        {"a file", R"({"uri": "wall.png"})", false},
        {"a file spelt many ways", "wall.png", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string json = R"({"buffers": [{"uri": ")" + data.dataURI() + R"("}],
          "bufferViews": [{"byteLength": )" +
                           std::to_string(png.size()) + R"(}], "images": [)";
        for (std::size_t i = 0; i < 100; ++i)
            json += (i > 0 ? ", " : "") +
                    (c.spelt ? R"({"uri": ")" + folderSpelling(i) + c.image + "\"}" : c.image);
        json += R"(], "textures": [{"source": 0}, {"source": 99}]})";
        const std::size_t before = testsupport::heapInUse();
        GLTFAsset* model = load(json);
        const std::size_t held = testsupport::heapInUse() - before;
        // The text, one decoded image (256 KiB) and the elements.
        EXPECT_LT(held, json.size() + (512u << 10));
        EXPECT_THAT(takeLog(), Not(HasSubstr("[Error]")));
        ASSERT_EQ(model->images.size(), 100u);
        ASSERT_TRUE(model->images[0] != nullptr && model->images[0]->loaded);
        EXPECT_TRUE(std::ranges::all_of(
            model->images, [&](const TextureAsset* image) { return image == model->images[0]; }));
        EXPECT_EQ(model->textures[1], model->textures[0]);
        manager->deleteOwnedObject(model);
    }
}

// An image that no texture format takes (16 bits per sample) fails with the
// loader's error and keeps nothing of its decoded pixels: 40 of them held 5 MiB.
TEST_F(GLTFTest, ImagesWithoutATextureFormatHoldNothing) {
    std::string images;
    for (int k = 0; k < 40; ++k) {
        const std::vector<std::uint8_t> png = rgbaPNG(128, 16, static_cast<std::uint8_t>(k));
        folder.write("models/deep" + std::to_string(k) + ".png", std::string(png.begin(), png.end()));
        images += (k > 0 ? R"(, {"uri": "deep)" : R"({"uri": "deep)") + std::to_string(k) + ".png\"}";
    }
    const std::string json = R"({"images": [)" + images + "]}";
    const std::size_t before = testsupport::heapInUse();
    GLTFAsset* model = load(json);
    const std::size_t held = testsupport::heapInUse() - before;
    EXPECT_LT(held, json.size() + (256u << 10));
    const std::string log = takeLog();
    EXPECT_THAT(log, HasSubstr("Unsupported pixel format"));
    EXPECT_THAT(log, HasSubstr("Failed to load \"models/deep39.png\""));
    ASSERT_EQ(model->images.size(), 40u);
    for (const TextureAsset* image : model->images) {
        ASSERT_NE(image, nullptr);
        EXPECT_FALSE(image->loaded);
        EXPECT_EQ(image->image, nullptr);
    }
}

// Decoded images count against the model's memory limit with its buffers: one
// that would pass it is refused with an error and keeps no pixels, and the
// model holds no more than the limit; a repeated source costs nothing.
TEST_F(GLTFTest, ImagesBeyondTheModelsMemoryLimitAreRefused) {
    BinaryData data;
    std::string views;
    for (std::uint8_t fill : {1, 2, 3}) {
        const std::vector<std::uint8_t> png = rgbaPNG(128, 8, fill);  // 64 KiB of pixels
        const std::size_t at = data.append(png);
        views += std::string(fill > 1 ? ", " : "") + R"({"byteOffset": )" + std::to_string(at) +
                 R"(, "byteLength": )" + std::to_string(png.size()) + "}";
    }
    const std::string json =
        R"({"buffers": [{"uri": ")" + data.dataURI() + R"("}], "bufferViews": [)" + views +
        R"(], "images": [{"bufferView": 0, "mimeType": "image/png"}, {"bufferView": 1, "mimeType": "image/png"},
                   {"bufferView": 2, "mimeType": "image/png"}, {"bufferView": 0, "mimeType": "image/png"}]})";
    const std::uint64_t limit = data.bytes.size() + (2 * 64 << 10) + 1000;
    const std::size_t before = testsupport::heapInUse();
    GLTFAsset* model = load(json, "models/scene.gltf", limit);
    const std::size_t held = testsupport::heapInUse() - before;
    EXPECT_LT(held, json.size() + limit + (64u << 10));
    EXPECT_THAT(takeLog(), HasSubstr("Image 2 would pass the model's memory limit of " +
                                     std::to_string(limit) + " bytes"));
    ASSERT_EQ(model->images.size(), 4u);
    for (int i : {0, 1, 3}) EXPECT_TRUE(model->images[i]->loaded) << i;
    EXPECT_EQ(model->images[3], model->images[0]);
    EXPECT_FALSE(model->images[2]->loaded);
    EXPECT_EQ(model->images[2]->image, nullptr);
    EXPECT_TRUE(model->images[2]->buffer.data.empty());
    EXPECT_EQ(model->memoryHeld, data.bytes.size() + (2 * 64 << 10));
}

// A model packed in a box archive reads its buffer and image files from the
// archive whatever spelling its entry names have: archivers that pack the output
// of "find ." write "./models/scene.gltf". The model's references resolve to one
// spelling ("models/c.bin"), which the archive finds its entries by too.
TEST_F(GLTFTest, AModelInAnArchiveReadsItsFilesWhateverItsEntryNamesSpell) {
    const struct {
        const char* name;
        const char* folder;  // the entry names' folder as the archive spells it
        const char* root;    // the subtree mounted, if any
        const char* model;   // the name the model is loaded by
    } cases[] = {
        {"\"./\" before every name", "./models/", "", "./models/scene.gltf"},
        {"\"./\" before every name, the model loaded without it", "./models/", "", "models/scene.gltf"},
        {"a doubled separator", "assets//models/", "", "assets//models/scene.gltf"},
        {"a doubled separator under the subtree's root", "assets//models/", "assets", "models/scene.gltf"},
        {"a \".\" part", "models/./", "", "models/./scene.gltf"},
        {"backslashes", "models\\", "", "models\\scene.gltf"},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(c.name);
        BinaryData data;
        data.append<float>({1, 2, static_cast<float>(i)});
        const std::string bin(data.bytes.begin(), data.bytes.end());
        const std::vector<std::uint8_t> png = rgbaPNG(2, 8, static_cast<std::uint8_t>(i));
        const std::string json = R"({"buffers": [{"uri": "c.bin"}], "bufferViews": [{"byteLength": 12}],
          "images": [{"uri": "t.png"}], "textures": [{"source": 0}]})";
        const std::string box = "pack" + std::to_string(i) + ".box";
        folder.write(
            box, testsupport::pack({{c.folder + std::string("scene.gltf"), json},
                                    {c.folder + std::string("c.bin"), bin},
                                    {c.folder + std::string("t.png"), std::string(png.begin(), png.end())}}));
        // A manager of its own: the files of each archive have the same resolved names.
        VirtualFileSystem files;
        auto* own = ostrel::memory::New<AssetManager>(nullptr, files, nullptr);
        own->mountDirectory(folder.path().string());
        if (*c.root != '\0')
            own->mountBoxFileSubtree(box, c.root);
        else
            own->mountBoxFile(box);
        auto* model = ostrel::memory::New<GLTFAsset>(own);
        EXPECT_TRUE(own->loadAssetFromFile(model, c.model));
        EXPECT_THAT(takeLog(), Not(HasSubstr("[Error]")));
        ASSERT_EQ(model->buffers.size(), 1u);
        EXPECT_EQ(model->buffers[0]->bytes, data.bytes);
        EXPECT_EQ(model->bufferViews[0]->slice.size(), 12u);
        ASSERT_EQ(model->images.size(), 1u);
        ASSERT_NE(model->images[0], nullptr);
        EXPECT_TRUE(model->images[0]->loaded);
        const TextureBuffer& pixels = model->images[0]->buffer;
        EXPECT_EQ(pixels.size.width, 2u);
        ASSERT_FALSE(pixels.data.empty());
        EXPECT_EQ(pixels.data[0], i);  // this archive's image
        ostrel::memory::Delete(own);
    }
}

// ---------------------------------------------------------------- animation

// An animation on a skin of two joints: joint 0 moves along x through the keys,
// joint 1 turns about z. `interpolation` and the outputs change per case.
class AnimationTest : public GLTFTest {
protected:
    GLTFAsset* model(const std::string& interpolation, const std::vector<float>& times,
                     const std::vector<float>& translations) {
        BinaryData data;
        const std::size_t t = data.append(times);
        const std::size_t v = data.append(translations);
        const float s = std::sqrt(0.5f);
        const std::size_t r = data.append<float>({0, 0, 0, 1, 0, 0, s, s});
        const std::size_t rt = data.append<float>({0, 1});
        return load(R"({"buffers": [{"uri": ")" + data.dataURI() + R"("}],
          "bufferViews": [{"byteOffset": )" +
                    std::to_string(t) + R"(, "byteLength": )" + std::to_string(times.size() * 4) +
                    R"(}, {"byteOffset": )" + std::to_string(v) + R"(, "byteLength": )" +
                    std::to_string(translations.size() * 4) + R"(}, {"byteOffset": )" + std::to_string(r) +
                    R"(, "byteLength": 32}, {"byteOffset": )" + std::to_string(rt) + R"(, "byteLength": 8}],
          "accessors": [{"bufferView": 0, "count": )" +
                    std::to_string(times.size()) + R"(, "type": "SCALAR"}, {"bufferView": 1, "count": )" +
                    std::to_string(translations.size() / 3) + R"(, "type": "VEC3"},
                        {"bufferView": 2, "count": 2, "type": "VEC4"}, {"bufferView": 3, "count": 2, "type": "SCALAR"}],
          "nodes": [{"name": "hip", "children": [1], "translation": [0, 0, 5]}, {"name": "knee", "translation": [0, 1, 0]}],
          "skins": [{"joints": [0, 1]}],
          "animations": [
            {"name": "walk", "samplers": [{"input": 0, "output": 1, "interpolation": ")" +
                    interpolation + R"("}, {"input": 3, "output": 2}],
             "channels": [{"sampler": 0, "target": {"node": 0, "path": "translation"}},
                          {"sampler": 1, "target": {"node": 1, "path": "rotation"}},
                          {"sampler": 0, "target": {"node": 1, "path": "weights"}}]},
            {"name": "idle", "samplers": [{"input": 3, "output": 1}],
             "channels": [{"sampler": 0, "target": {"node": 0, "path": "translation"}}]}]})");
    }
};

TEST_F(AnimationTest, SamplingAtKeyTimesAndBetween) {
    // Values 0, 10, 20 at keys 0, 1, 2 (CUBICSPLINE: the middle of each triple).
    const std::vector<float> linear = {0, 0, 0, 10, 0, 0, 20, 0, 0};
    const std::vector<float> cubic = {9, 9, 9, 0, 0, 0, 9, 9,  9, 9, 9, 9, 10, 0,
                                      0, 9, 9, 9, 9, 9, 9, 20, 0, 0, 9, 9, 9};
    const struct {
        const char* interpolation;
        const std::vector<float>* values;
    } samplers[] = {{"STEP", &linear}, {"LINEAR", &linear}, {"CUBICSPLINE", &cubic}};
    // Elapsed time -> x; the time wraps at the last key (2 s).
    const struct {
        double elapsed;
        float x;
    } times[] = {{0.0, 0}, {1.0, 10}, {0.5, 5}, {1.75, 17.5f}, {2.0, 0}, {2.5, 5}, {5.0, 10}};
    for (const auto& s : samplers) {
        SCOPED_TRACE(s.interpolation);
        GLTFAsset* asset = model(s.interpolation, {0, 1, 2}, *s.values);
        GLTFAnimationSampler& sampler = *asset->findAnimation("walk")->samplers[0];
        EXPECT_FLOAT_EQ(sampler.endTime(), 2.0f);
        for (const auto& t : times) {
            SCOPED_TRACE(t.elapsed);
            Vector3f v;
            ASSERT_TRUE(sampler.sample(Time{0.0, t.elapsed}, v));
            EXPECT_FLOAT_EQ(v.x, t.x);
        }
        float t0, t1, t;
        EXPECT_EQ(sampler.findKeyframes(Time{0.0, 2.5}, t0, t1, t), 0u);
        EXPECT_FLOAT_EQ(t, 0.5f);
        EXPECT_FLOAT_EQ(t1, 1.0f);
        manager->deleteOwnedObject(asset);
    }
}

TEST_F(AnimationTest, DegenerateSamplers) {
    Vector3f v(7, 7, 7);
    // Equal key times: the factor is 0.
    GLTFAsset* equal = model("LINEAR", {1, 1, 2}, {0, 0, 0, 10, 0, 0, 20, 0, 0});
    GLTFAnimationSampler& s = *equal->findAnimation("walk")->samplers[0];
    // Before the first key both keys are the first two: 1 and 1.
    ASSERT_TRUE(s.sample(Time{0.0, 0.5}, v));
    EXPECT_FLOAT_EQ(v.x, 0.0f);
    // One key holds its value; keys all at 0 hold the last (0 s lies past
    // them); outputs fewer than keys give nothing.
    GLTFAsset* one = model("LINEAR", {0.5f}, {3, 0, 0});
    ASSERT_TRUE(one->findAnimation("walk")->samplers[0]->sample(Time{0.0, 9.0}, v));
    EXPECT_FLOAT_EQ(v.x, 3.0f);
    GLTFAsset* zero = model("LINEAR", {0, 0}, {4, 0, 0, 5, 0, 0});
    ASSERT_TRUE(zero->findAnimation("walk")->samplers[0]->sample(Time{0.0, 1.0}, v));
    EXPECT_FLOAT_EQ(v.x, 5.0f);
    GLTFAsset* few = model("LINEAR", {0, 1, 2}, {1, 0, 0, 2, 0, 0});
    EXPECT_FALSE(few->findAnimation("walk")->samplers[0]->sample(Time{0.0, 1.0}, v));
    // A CUBICSPLINE sampler needs three outputs per key.
    GLTFAsset* shortCubic = model("CUBICSPLINE", {0, 1, 2}, {0, 0, 0, 1, 0, 0, 2, 0, 0});
    EXPECT_FALSE(shortCubic->findAnimation("walk")->samplers[0]->sample(Time{0.0, 1.0}, v));
}

TEST_F(AnimationTest, PoseDrivesTheJointsAndTheirMatrices) {
    GLTFAsset* asset = model("LINEAR", {0, 1, 2}, {0, 0, 0, 10, 0, 0, 20, 0, 0});
    GLTFSkin* skin = asset->skins[0];
    GLTFPose* pose = ostrel::memory::New<GLTFPose>(skin, asset->findAnimation("walk"), asset);
    ASSERT_EQ(pose->jointMatrices.size(), 2u);
    // What a skinned entity hands the renderers: the joint matrices themselves.
    EXPECT_EQ(pose->skinPose.boneMatrices, pose->jointMatrices.data());
    EXPECT_EQ(pose->skinPose.boneCount, 2u);
    EXPECT_TRUE(std::isnan(pose->time.elapsed));
    pose->reset();
    pose->play();
    pose->update(Time{0.5, 0.0});
    GLTFNode* hip = asset->findNode("hip");
    GLTFNode* knee = asset->findNode("knee");
    expectVec(hip->poseTranslation, 5, 0, 0);
    expectVec(hip->entity->position, 5, 0, 0);
    // Identity inverse bind matrices: the joint matrices are the global ones.
    expectVec(pose->jointMatrices[0].transformPoint(Vector3f(0, 0, 0)), 5, 0, 0);
    // The knee turned by 45° (halfway to 90°) about z, below the moved hip.
    const Vector3f tip = pose->jointMatrices[1].transformPoint(Vector3f(1, 0, 0));
    EXPECT_NEAR(tip.x, 5.0f + std::sqrt(0.5f), 1e-5f);
    EXPECT_NEAR(tip.y, 1.0f + std::sqrt(0.5f), 1e-5f);
    // The "weights" channel changed nothing on the knee's translation.
    expectVec(knee->poseTranslation, 0, 1, 0);
    pose->pause();
    pose->update(Time{0.5, 0.0});
    expectVec(hip->poseTranslation, 5, 0, 0);
    // Without an animation the joints go back to rest.
    pose->animation = nullptr;
    pose->update(Time{0.5, 0.0});
    expectVec(hip->poseTranslation, 0, 0, 5);
}

// The previous joint matrices are those of the pose's previous update (the
// velocity of a skinned vertex comes from them); the first update has none
// and takes its own. The skin pose names both, whichever arrays hold them.
TEST_F(AnimationTest, PoseKeepsThePreviousUpdatesJointMatrices) {
    GLTFAsset* asset = model("LINEAR", {0, 1, 2}, {0, 0, 0, 10, 0, 0, 20, 0, 0});
    GLTFPose* pose = ostrel::memory::New<GLTFPose>(asset->skins[0], asset->findAnimation("walk"), asset);
    pose->reset();
    pose->play();
    const float hipX[] = {5.0f, 10.0f, 15.0f};
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        pose->update(Time{0.5, 0.0});
        ASSERT_EQ(pose->prevJointMatrices.size(), 2u);
        EXPECT_NEAR(pose->jointMatrices[0][12], hipX[i], 1e-5f);
        EXPECT_NEAR(pose->prevJointMatrices[0][12], i == 0 ? hipX[0] : hipX[i - 1], 1e-5f);
        EXPECT_EQ(pose->skinPose.boneMatrices, pose->jointMatrices.data());
        EXPECT_EQ(pose->skinPose.previousBoneMatrices, pose->prevJointMatrices.data());
        EXPECT_EQ(skinPreviousMatrices(&pose->skinPose), pose->prevJointMatrices.data());
    }
    // A pose that keeps no previous matrices hands its current ones.
    const SkinPose still{pose->jointMatrices.data(), 2, nullptr};
    EXPECT_EQ(skinPreviousMatrices(&still), pose->jointMatrices.data());
    EXPECT_EQ(skinPreviousMatrices(nullptr), nullptr);
}

TEST_F(AnimationTest, BlendedPoseCrossFadesAndEnds) {
    GLTFAsset* asset = model("LINEAR", {0, 1, 2}, {0, 0, 0, 10, 0, 0, 20, 0, 0});
    GLTFAnimation* walk = asset->findAnimation("walk");
    GLTFAnimation* idle = asset->findAnimation("idle");
    GLTFNode* hip = asset->findNode("hip");
    auto* pose = ostrel::memory::New<GLTFBlendedPose>(asset->skins[0], walk, asset);
    pose->reset();
    pose->play();
    const Time step{0.125, 0.0};
    pose->update(step);  // walk at 0
    expectVec(hip->poseTranslation, 0, 0, 0);
    pose->blendTo(walk, 0.5f, GLTFBlendedPose::keepPlaying);  // the current one: nothing
    EXPECT_EQ(pose->next, nullptr);
    pose->blendTo(idle, 0.5f, GLTFBlendedPose::keepPlaying);
    // Four steps of 1/8 s take the blend from 0 to 1 over half a second.
    const float blends[] = {0.25f, 0.5f, 0.75f, 1.0f};
    for (float b : blends) {
        pose->update(step);
        EXPECT_FLOAT_EQ(pose->blend, b);
        EXPECT_EQ(pose->current, walk);
    }
    // The update after: idle becomes current and its time restarts.
    pose->update(step);
    EXPECT_EQ(pose->current, idle);
    EXPECT_EQ(pose->previous, walk);
    EXPECT_EQ(pose->next, nullptr);
    EXPECT_EQ(pose->blend, 0.0f);
    EXPECT_EQ(pose->time.elapsed, 0.0);
    expectVec(hip->poseTranslation, 0, 0, 0);  // idle at time 0 (fully blended)
    pose->update(step);
    expectVec(hip->poseTranslation, 0, 0, 0);  // idle at 0: its first key
    pose->update(step);
    expectVec(hip->poseTranslation, 1.25f, 0, 0);  // idle at 0.125: 10 × 0.125

    // switchTo completes on the next update; hold the end of walk.
    pose->switchTo(idle, GLTFBlendedPose::holdEnd);  // current: nothing
    EXPECT_EQ(pose->next, nullptr);
    pose->switchTo(walk, GLTFBlendedPose::holdEnd);
    EXPECT_EQ(pose->blend, 1.0f);
    pose->update(step);
    EXPECT_EQ(pose->current, walk);
    for (int i = 0; i < 20; ++i) pose->update(step);
    EXPECT_EQ(pose->current, walk);
    EXPECT_NEAR(pose->time.elapsed, 2.0 - 0.125, 1e-9);  // held just before the end
}

// An accessor of `count` elements of `type` over the floats, in a view of its own.
std::size_t floatAccessor(testsupport::GLTFBuilder& b, const std::vector<float>& values, std::size_t count,
                          const char* type) {
    return b.accessor(R"("bufferView": )" + std::to_string(b.view<float>(values)) + R"(, "count": )" +
                      std::to_string(count) + R"(, "type": ")" + type + R"(")");
}

// glTF skins a vertex by its joints' global transformations, every animated
// ancestor included, and ignores the skinned mesh node's own transformation.
// "Rig" (no joint) moves x from 0 to 2 over 1 s; its child, joint J, sits at
// y = 1 with the inverse bind matrix that undoes it; the skinned triangle hangs
// at the root or under Rig (Blender's layout), with a transformation of its
// own or none. At 0.5 s the vertex (1, 0, 0) is at (2, 0, 0), and the model's
// root entity, at z = 10, carries it to (2, 0, 10). The draw's result: the
// mesh entity's world matrix × Σ weight × joint matrix × vertex.
TEST_F(GLTFTest, SkinnedVerticesFollowAnimatedAncestorsOfTheirJoints) {
    struct Layout {
        const char* name;
        const char* rigChildren;
        const char* meshNode;  // members of the skinned node besides mesh and skin
        // A second node that draws with the skin, and whose pose is made for it.
        const char* other = nullptr;
    };
    const Layout layouts[] = {
        {"mesh at the root", "[1]", R"("name": "Mesh")"},
        {"mesh at the root, moved", "[1]", R"("name": "Mesh", "translation": [0, 5, 0], "scale": [3, 3, 3])"},
        {"mesh under the keyed Rig", "[1, 2]", R"("name": "Mesh")"},
        {"mesh under the keyed Rig, turned", "[1, 2]", R"("name": "Mesh", "rotation": [0, 0, 1, 0])"},
        {"a second node shares the skin", "[1, 3]", R"("name": "First", "translation": [0, 5, 0])",
         R"({"name": "Mesh", "mesh": 0, "skin": 0, "translation": [0, 0, 7]})"},
    };
    for (const Layout& layout : layouts) {
        for (const bool blended : {false, true}) {
            SCOPED_TRACE(std::string(layout.name) + (blended ? ", blended pose" : ", pose"));
            testsupport::GLTFBuilder b;
            const std::size_t times = floatAccessor(b, {0, 1}, 2, "SCALAR");
            const std::size_t moves = floatAccessor(b, {0, 0, 0, 2, 0, 0}, 2, "VEC3");
            const std::size_t positions = floatAccessor(b, {1, 0, 0, 0, 1, 0, 0, 0, 1}, 3, "VEC3");
            const std::size_t joints =
                b.accessor(R"("bufferView": )" +
                           std::to_string(b.view<std::uint8_t>({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0})) +
                           R"(, "componentType": 5121, "count": 3, "type": "VEC4")");
            const std::size_t weights = floatAccessor(b, {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}, 3, "VEC4");
            const std::size_t inverseBind =
                floatAccessor(b, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, -1, 0, 1}, 1, "MAT4");
            auto index = [](std::size_t i) { return std::to_string(i); };
            GLTFAsset* asset = load(
                b.text(R"("meshes": [{"primitives": [{"attributes": {"POSITION": )" + index(positions) +
                       R"(, "JOINTS_0": )" + index(joints) + R"(, "WEIGHTS_0": )" + index(weights) + R"(}}]}],
                "nodes": [{"name": "Rig", "children": )" +
                       layout.rigChildren + R"(}, {"name": "J", "translation": [0, 1, 0]}, {)" +
                       layout.meshNode + R"(, "mesh": 0, "skin": 0})" +
                       (layout.other != nullptr ? std::string(", ") + layout.other : "") +
                       R"(],
                "skins": [{"joints": [1], "inverseBindMatrices": )" +
                       index(inverseBind) + R"(}],
                "animations": [{"name": "walk", "samplers": [{"input": )" +
                       index(times) + R"(, "output": )" + index(moves) + R"(}],
                  "channels": [{"sampler": 0, "target": {"node": 0, "path": "translation"}}]}])"));
            takeLog();
            asset->rootEntity->position = Vector3f(0, 0, 10);
            asset->rootEntity->updateTransformationTopDown();
            GLTFAnimation* walk = asset->findAnimation("walk");
            GLTFSkin* skin = asset->skins[0];
            GLTFNode* drawn = asset->findNode("Mesh");
            GLTFNode* skinned = layout.other != nullptr ? drawn : nullptr;
            Pose* pose =
                blended ? static_cast<Pose*>(ostrel::memory::New<GLTFBlendedPose>(skin, walk, asset, skinned))
                        : ostrel::memory::New<GLTFPose>(skin, walk, asset, skinned);
            pose->reset();
            pose->play();
            // The blended pose samples before it steps: the second update shows 0.5 s.
            pose->update(Time{0.5, 0.0});
            if (blended) pose->update(Time{0.0, 0.0});
            // What a world update does before the draw.
            asset->rootEntity->updateTransformationTopDown();
            const Entity& mesh = *drawn->entity;
            const Matrix4x4f& joint = pose->jointMatrices[0];  // every weight on joint 0
            const Vector3f at =
                mesh.absoluteTransformation.transformPoint(joint.transformPoint(Vector3f(1, 0, 0)));
            EXPECT_NEAR(at.x, 2.0f, 1e-5f);
            EXPECT_NEAR(at.y, 0.0f, 1e-5f);
            EXPECT_NEAR(at.z, 10.0f, 1e-5f);
            manager->deleteOwnedObject(asset);
        }
    }
}

// The blended pose cross-fades an animated ancestor of the joints as it does
// the joints: "Rig" moves x from 0 to 2 over 1 s in "walk" and stands at x = 4
// in "stand"; halfway through the blend at 0.5 s of walk it is at (1 + 4) / 2.
TEST_F(GLTFTest, TheBlendedPoseBlendsAnimatedAncestorsOfTheJoints) {
    testsupport::GLTFBuilder b;
    const std::size_t times = floatAccessor(b, {0, 1}, 2, "SCALAR");
    const std::size_t moves = floatAccessor(b, {0, 0, 0, 2, 0, 0}, 2, "VEC3");
    const std::size_t stand = floatAccessor(b, {4, 0, 0}, 1, "VEC3");
    const std::size_t oneKey = floatAccessor(b, {0}, 1, "SCALAR");
    auto animation = [](const char* name, std::size_t input, std::size_t output) {
        return R"({"name": ")" + std::string(name) + R"(", "samplers": [{"input": )" + std::to_string(input) +
               R"(, "output": )" + std::to_string(output) +
               R"(}], "channels": [{"sampler": 0, "target": {"node": 0, "path": "translation"}}]})";
    };
    GLTFAsset* asset =
        load(b.text(R"("nodes": [{"name": "Rig", "children": [1]}, {"name": "J"}],
        "skins": [{"joints": [1]}], "animations": [)" +
                    animation("walk", times, moves) + ", " + animation("stand", oneKey, stand) + "]"));
    auto* pose = ostrel::memory::New<GLTFBlendedPose>(asset->skins[0], asset->findAnimation("walk"), asset);
    pose->reset();
    pose->play();
    pose->update(Time{0.25, 0.0});  // walk at 0
    pose->blendTo(asset->findAnimation("stand"), 0.5f, GLTFBlendedPose::keepPlaying);
    pose->update(Time{0.25, 0.0});  // walk at 0.25, blend 0; the blend becomes 0.5
    pose->update(Time{0.0, 0.0});   // walk at 0.5 (x = 1) blended halfway with stand (x = 4)
    const GLTFNode& rig = *asset->findNode("Rig");
    expectVec(rig.poseTranslation, 2.5f, 0, 0);
    expectVec(rig.entity->position, 2.5f, 0, 0);
    expectVec(pose->jointMatrices[0].transformPoint(Vector3f(0, 0, 0)), 2.5f, 0, 0);
}

// glTF's own skinning, in double precision and apart from the engine's
// matrices: a node's local matrix is translation × rotation × scale, its global
// one its parents' locals times its own, and a skinned vertex goes to
// Σ weight × global(joint) × inverse bind matrix × vertex; the skinned node's
// own transformation is not applied.
struct Mat4d {
    std::array<double, 16> m{};  // column-major, as glTF writes matrices

    static Mat4d identity() {
        Mat4d r;
        for (int k = 0; k < 4; ++k) r.m[5 * k] = 1.0;
        return r;
    }
    // translation(t) × rotation(angle about the axis 0, 1 or 2) × scale(s)
    static Mat4d trs(const std::array<double, 3>& t, int axis, double degrees, double s) {
        const double a = degrees * std::numbers::pi / 180.0;
        const double c = std::cos(a), n = std::sin(a);
        Mat4d r = identity();
        const int u = (axis + 1) % 3, v = (axis + 2) % 3;
        r.m[4 * u + u] = c;
        r.m[4 * u + v] = n;
        r.m[4 * v + u] = -n;
        r.m[4 * v + v] = c;
        for (int col = 0; col < 3; ++col)
            for (int row = 0; row < 3; ++row) r.m[4 * col + row] *= s;
        for (int row = 0; row < 3; ++row) r.m[12 + row] = t[row];
        return r;
    }
    // The inverse of trs(t, axis, degrees, s): scale(1/s) × rotation(-angle) × translation(-t).
    static Mat4d inverseTrs(const std::array<double, 3>& t, int axis, double degrees, double s) {
        return trs({0, 0, 0}, axis, -degrees, 1.0 / s) * trs({-t[0], -t[1], -t[2]}, axis, 0.0, 1.0);
    }
    friend Mat4d operator*(const Mat4d& a, const Mat4d& b) {
        Mat4d r;
        for (int col = 0; col < 4; ++col)
            for (int row = 0; row < 4; ++row)
                for (int k = 0; k < 4; ++k) r.m[4 * col + row] += a.m[4 * k + row] * b.m[4 * col + k];
        return r;
    }
    Mat4d& operator+=(const Mat4d& other) {
        for (int k = 0; k < 16; ++k) m[k] += other.m[k];
        return *this;
    }
    Mat4d times(double w) const {
        Mat4d r = *this;
        for (double& e : r.m) e *= w;
        return r;
    }
    std::array<double, 3> point(const std::array<double, 3>& p) const {
        std::array<double, 3> r{};
        for (int row = 0; row < 3; ++row)
            r[row] = m[row] * p[0] + m[4 + row] * p[1] + m[8 + row] * p[2] + m[12 + row];
        return r;
    }
};

// One node of a rig: its rest transformation and the keys of "walk" at 0, 1
// and 2 s (none: the path is not keyed). Rotations turn about one axis, so
// that glTF's spherical interpolation is the angle's linear one.
struct RigNode {
    const char* name;
    int parent;  // -1: a root
    std::array<double, 3> translation;
    int axis;
    double degrees;
    double scale;
    std::vector<std::array<double, 3>> translationKeys;
    std::vector<double> angleKeys;
    bool skinned = false;  // skins its mesh with the skin
};

struct RigVertex {
    std::array<double, 3> position;
    std::vector<std::pair<const char*, double>> weights;  // joint name → weight
};

// A model of the rig: every skinned node draws mesh 0 (the vertices, on the
// joints named), with skin 0 over `joints` in that order, whose inverse bind
// matrices undo each joint's rest global transformation.
struct Rig {
    std::vector<RigNode> nodes;
    std::vector<const char*> joints;
    std::vector<RigVertex> vertices;

    int index(std::string_view name) const {
        for (std::size_t k = 0; k < nodes.size(); ++k)
            if (nodes[k].name == name) return static_cast<int>(k);
        ADD_FAILURE() << "no node " << name;
        return 0;
    }
    // The node's local matrix at `time` (seconds within 0..2), or at rest.
    Mat4d local(int k, std::optional<double> time) const {
        const RigNode& n = nodes[static_cast<std::size_t>(k)];
        std::array<double, 3> t = n.translation;
        double degrees = n.degrees;
        if (time) {
            const auto key = static_cast<std::size_t>(std::min(*time, 1.999999));
            const double f = *time - static_cast<double>(key);
            if (!n.translationKeys.empty())
                for (int c = 0; c < 3; ++c)
                    t[c] = n.translationKeys[key][c] +
                           f * (n.translationKeys[key + 1][c] - n.translationKeys[key][c]);
            if (!n.angleKeys.empty())
                degrees = n.angleKeys[key] + f * (n.angleKeys[key + 1] - n.angleKeys[key]);
        }
        return Mat4d::trs(t, n.axis, degrees, n.scale);
    }
    Mat4d global(int k, std::optional<double> time) const {
        Mat4d g = local(k, time);
        for (int p = nodes[static_cast<std::size_t>(k)].parent; p >= 0;
             p = nodes[static_cast<std::size_t>(p)].parent)
            g = local(p, time) * g;
        return g;
    }
    Mat4d inverseBind(int k) const {
        Mat4d inverse = Mat4d::identity();
        for (int n = k; n >= 0; n = nodes[static_cast<std::size_t>(n)].parent) {
            const RigNode& node = nodes[static_cast<std::size_t>(n)];
            inverse = inverse * Mat4d::inverseTrs(node.translation, node.axis, node.degrees, node.scale);
        }
        // As the file holds it: in floats.
        for (double& e : inverse.m) e = static_cast<float>(e);
        return inverse;
    }
    // Where glTF puts the vertex in the model at the time.
    std::array<double, 3> skinned(const RigVertex& v, std::optional<double> time) const {
        Mat4d sum;
        for (const auto& [joint, weight] : v.weights)
            sum += (global(index(joint), time) * inverseBind(index(joint))).times(weight);
        return sum.point(v.position);
    }

    std::string document() const {
        testsupport::GLTFBuilder b;
        auto floats = [&b](const std::vector<float>& values, std::size_t count, const char* type) {
            return std::to_string(b.accessor(R"("bufferView": )" + std::to_string(b.view(values)) +
                                             R"(, "count": )" + std::to_string(count) + R"(, "type": ")" +
                                             type + R"(")"));
        };
        std::vector<float> positions, weights, binds;
        std::vector<std::uint8_t> jointIndices;
        for (const RigVertex& v : vertices) {
            for (double c : v.position) positions.push_back(static_cast<float>(c));
            for (std::size_t k = 0; k < 4; ++k) {
                std::uint8_t joint = 0;
                float weight = 0.0f;
                if (k < v.weights.size()) {
                    const auto at = std::ranges::find_if(joints, [&](const char* name) {
                        return std::string_view(name) == v.weights[k].first;
                    });
                    joint = static_cast<std::uint8_t>(at - joints.begin());
                    weight = static_cast<float>(v.weights[k].second);
                }
                jointIndices.push_back(joint);
                weights.push_back(weight);
            }
        }
        for (const char* joint : joints)
            for (double e : inverseBind(index(joint)).m) binds.push_back(static_cast<float>(e));
        const std::size_t count = vertices.size();
        const std::string position = floats(positions, count, "VEC3");
        const std::string weight = floats(weights, count, "VEC4");
        const std::string joint = std::to_string(b.accessor(
            R"("bufferView": )" + std::to_string(b.view(jointIndices)) +
            R"(, "componentType": 5121, "count": )" + std::to_string(count) + R"(, "type": "VEC4")"));
        const std::string bind = floats(binds, joints.size(), "MAT4");
        const std::string times = floats({0, 1, 2}, 3, "SCALAR");
        auto vec = [](const std::array<double, 3>& v) {
            std::ostringstream out;
            out << std::setprecision(9) << "[" << v[0] << ", " << v[1] << ", " << v[2] << "]";
            return out.str();
        };
        auto quaternion = [](int axis, double degrees) {
            std::array<double, 4> q{0, 0, 0, std::cos(degrees * std::numbers::pi / 360.0)};
            q[static_cast<std::size_t>(axis)] = std::sin(degrees * std::numbers::pi / 360.0);
            std::ostringstream out;
            out << std::setprecision(9) << "[" << q[0] << ", " << q[1] << ", " << q[2] << ", " << q[3] << "]";
            return out.str();
        };
        std::string nodeList, samplers, channels;
        auto channel = [&](std::size_t node, const char* path, const std::string& output) {
            const std::size_t sampler = samplers.empty() ? 0 : std::ranges::count(samplers, '{');
            samplers += (samplers.empty() ? "" : ", ") + std::string(R"({"input": )") + times +
                        R"(, "output": )" + output + "}";
            channels += (channels.empty() ? "" : ", ") + std::string(R"({"sampler": )") +
                        std::to_string(sampler) + R"(, "target": {"node": )" + std::to_string(node) +
                        R"(, "path": ")" + path + R"("}})";
        };
        for (std::size_t k = 0; k < nodes.size(); ++k) {
            const RigNode& n = nodes[k];
            std::string children;
            for (std::size_t c = 0; c < nodes.size(); ++c)
                if (nodes[c].parent == static_cast<int>(k))
                    children += (children.empty() ? "" : ", ") + std::to_string(c);
            nodeList += (k == 0 ? "" : ", ") + std::string(R"({"name": ")") + n.name +
                        R"(", "translation": )" + vec(n.translation) + R"(, "rotation": )" +
                        quaternion(n.axis, n.degrees) + R"(, "scale": )" + vec({n.scale, n.scale, n.scale}) +
                        (children.empty() ? "" : R"(, "children": [)" + children + "]") +
                        (n.skinned ? R"(, "mesh": 0, "skin": 0)" : "") + "}";
            if (!n.translationKeys.empty()) {
                std::vector<float> keys;
                for (const auto& key : n.translationKeys)
                    for (double c : key) keys.push_back(static_cast<float>(c));
                channel(k, "translation", floats(keys, 3, "VEC3"));
            }
            if (!n.angleKeys.empty()) {
                std::vector<float> keys;
                for (double degrees : n.angleKeys) {
                    std::array<float, 4> q{0, 0, 0,
                                           static_cast<float>(std::cos(degrees * std::numbers::pi / 360.0))};
                    q[static_cast<std::size_t>(n.axis)] =
                        static_cast<float>(std::sin(degrees * std::numbers::pi / 360.0));
                    keys.insert(keys.end(), q.begin(), q.end());
                }
                channel(k, "rotation", floats(keys, 3, "VEC4"));
            }
        }
        std::string jointList;
        for (const char* name : joints)
            jointList += (jointList.empty() ? "" : ", ") + std::to_string(index(name));
        return b.text(R"("meshes": [{"primitives": [{"attributes": {"POSITION": )" + position +
                      R"(, "JOINTS_0": )" + joint + R"(, "WEIGHTS_0": )" + weight + R"(}}]}], "nodes": [)" +
                      nodeList + R"(], "skins": [{"joints": [)" + jointList +
                      R"(], "inverseBindMatrices": )" + bind +
                      R"(}], "animations": [{"name": "walk", "samplers": [)" + samplers +
                      R"(], "channels": [)" + channels + "]}]");
    }
};

// Blender's export of a parented armature: the armature object is a node with
// a transformation of its own (here keyed), parent of the skinned mesh and of
// the root bone; the bones are a chain Root → Spine → Head. Vertices sit on
// one bone or on several.
Rig blenderArmature() {
    Rig rig;
    rig.nodes = {
        {"Armature", -1, {1, 2, 3}, 0, 90, 2, {{1, 2, 3}, {1, 2, 5}, {2, 4, 3}}, {}},
        {"Body", 0, {0.5, 0, 0}, 1, 30, 1, {}, {}, true},
        {"Root", 0, {0, 1, 0}, 2, 0, 1, {}, {0, 90, 45}},
        {"Spine", 2, {0, 1, 0}, 0, 0, 1, {}, {0, -60, -30}},
        {"Head", 3, {0, 1, 0}, 1, 0, 1, {{0, 1, 0}, {0, 1.5, 0}, {0.5, 1, 0}}, {}},
    };
    rig.joints = {"Root", "Spine", "Head"};
    rig.vertices = {
        {{1, 0, 0}, {{"Root", 1}}},
        {{0, 2, 0.5}, {{"Spine", 1}}},
        {{0.2, 3, 0}, {{"Spine", 0.5}, {"Head", 0.5}}},
        {{-1, 4, 1}, {{"Root", 0.25}, {"Spine", 0.25}, {"Head", 0.5}}},
    };
    return rig;
}

// A pose's result as a game gets it: the game updates the pose, and the draw
// reads the skinned entity's world matrix and the pose's joint matrices
// (through skinPose); anything drawn on a node the pose drives reads that
// node's entity. Nothing else updates the model's tree after the pose. Each
// must match glTF at every step, and without an animation at rest, where the
// model's root entity at z = 10 carries the model.
TEST_F(GLTFTest, APosedRigDrawsWhereGLTFPutsItWithNoOtherUpdate) {
    struct Layout {
        const char* name;
        std::function<void(Rig&)> change;
    };
    const Layout layouts[] = {
        {"Blender's parented armature, the armature and the bones keyed", [](Rig&) {}},
        // glTF ignores the skinned node's transformation, keyed or not.
        {"the skinned node keyed as well",
         [](Rig& rig) {
             rig.nodes[1].translationKeys = {{0.5, 0, 0}, {0.5, 2, 0}, {0.5, 1, 0}};
         }},
        {"the skinned node under a keyed node of its own",
         [](Rig& rig) {
             rig.nodes.push_back(
                 {"Holder", 0, {0, 0, 1}, 2, 10, 1, {{0, 0, 1}, {0, 2, 1}, {0, 0, 1}}, {0, 20, 0}});
             rig.nodes[1].parent = 5;
         }},
        // Where the list of joints runs from the leaves up, the order of the
        // list is not that of the tree.
        {"the joints listed children first, the armature not keyed",
         [](Rig& rig) {
             rig.joints = {"Head", "Spine", "Root"};
             rig.nodes[0].translationKeys.clear();
         }},
        // The skin's node, which the pose takes its matrices relative to, is
        // the first node that skins with it.
        {"a later node skins with it too",
         [](Rig& rig) {
             rig.nodes.push_back({"Copy", -1, {3, 0, 0}, 0, 45, 1.5, {}, {}, true});
         }},
    };
    const Mat4d place = Mat4d::trs({0, 0, 10}, 0, 0, 1);
    auto expectNear = [](const std::array<double, 3>& want, const Vector3f& got, const char* what) {
        EXPECT_NEAR(got.x, want[0], 1e-4) << what;
        EXPECT_NEAR(got.y, want[1], 1e-4) << what;
        EXPECT_NEAR(got.z, want[2], 1e-4) << what;
    };
    for (const Layout& layout : layouts) {
        for (const bool blended : {false, true}) {
            SCOPED_TRACE(std::string(layout.name) + (blended ? ", blended pose" : ", pose"));
            Rig rig = blenderArmature();
            layout.change(rig);
            GLTFAsset* asset = load(rig.document());
            takeLog();
            // The game places the model once.
            asset->rootEntity->position = Vector3f(0, 0, 10);
            asset->rootEntity->updateTransformationTopDown();
            GLTFAnimation* walk = asset->findAnimation("walk");
            ASSERT_NE(walk, nullptr);
            GLTFSkin* skin = asset->skins[0];
            Pose* pose = blended ? static_cast<Pose*>(ostrel::memory::New<GLTFBlendedPose>(skin, walk, asset))
                                 : ostrel::memory::New<GLTFPose>(skin, walk, asset);
            const Entity& body = *asset->findNode("Body")->entity;
            // `time`: the time the pose shows; none: at rest.
            auto expectDrawn = [&](std::optional<double> time) {
                ASSERT_EQ(pose->skinPose.boneCount, rig.joints.size());
                for (std::size_t v = 0; v < rig.vertices.size(); ++v) {
                    const RigVertex& vertex = rig.vertices[v];
                    // The draw: the entity's world matrix × Σ weight × joint matrix × vertex.
                    Matrix4x4f skinning;
                    skinning.elements.fill(0.0f);
                    for (const auto& [joint, weight] : vertex.weights) {
                        const auto k = static_cast<std::size_t>(
                            std::ranges::find_if(
                                rig.joints, [&](const char* n) { return std::string_view(n) == joint; }) -
                            rig.joints.begin());
                        for (int e = 0; e < 16; ++e)
                            skinning[e] += static_cast<float>(weight) * pose->skinPose.boneMatrices[k][e];
                    }
                    const Vector3f p(static_cast<float>(vertex.position[0]),
                                     static_cast<float>(vertex.position[1]),
                                     static_cast<float>(vertex.position[2]));
                    const Vector3f drawn =
                        body.absoluteTransformation.transformPoint(skinning.transformPoint(p));
                    expectNear(place.point(rig.skinned(vertex, time)), drawn,
                               ("vertex " + std::to_string(v)).c_str());
                }
                // Every node on the way from the joints and the skinned node to the root.
                for (std::size_t k = 0; k < rig.nodes.size(); ++k) {
                    if (std::string_view(rig.nodes[k].name) == "Copy") continue;
                    const Mat4d want = place * rig.global(static_cast<int>(k), time);
                    const Matrix4x4f& got =
                        asset->findNode(rig.nodes[k].name)->entity->absoluteTransformation;
                    for (int e = 0; e < 16; ++e)
                        EXPECT_NEAR(got[e], want.m[e], 1e-4)
                            << rig.nodes[k].name << "'s entity, element " << e;
                }
            };
            pose->reset();
            pose->play();
            for (int step = 0; step < 7; ++step) {
                // The blended pose shows the time before its step.
                const double before = pose->time.elapsed;
                pose->update(Time{0.25, 0.0});
                const double shown = blended ? before : pose->time.elapsed;
                SCOPED_TRACE("at " + std::to_string(shown) + " s");
                expectDrawn(shown);
            }
            // Without an animation every node the pose drives goes back to rest.
            if (blended)
                static_cast<GLTFBlendedPose*>(pose)->current = nullptr;
            else
                static_cast<GLTFPose*>(pose)->animation = nullptr;
            pose->update(Time{0.25, 0.0});
            SCOPED_TRACE("without an animation");
            expectDrawn(std::nullopt);
            manager->deleteOwnedObject(asset);
        }
    }
}
// A skinned node whose global matrix has no inverse (scaled to 0, itself or
// through a node above it that is no joint's) flattens its mesh to its origin,
// whatever the joints do: the joint matrices are then glTF's global × inverse
// bind matrices, relative to nothing, and everything the draw reads stays finite.
TEST_F(GLTFTest, ASkinnedNodeScaledToNothingDrawsFlatAndFinite) {
    struct Layout {
        const char* name;
        std::function<void(Rig&)> change;
    };
    const Layout layouts[] = {
        {"the skinned node scaled to 0", [](Rig& rig) { rig.nodes[1].scale = 0; }},
        {"the skinned node under a node scaled to 0",
         [](Rig& rig) {
             rig.nodes.push_back({"Holder", 0, {0, 0, 1}, 2, 0, 0, {}, {}});
             rig.nodes[1].parent = 5;
         }},
    };
    for (const Layout& layout : layouts) {
        SCOPED_TRACE(layout.name);
        Rig rig = blenderArmature();
        layout.change(rig);
        GLTFAsset* asset = load(rig.document());
        takeLog();
        auto* pose = ostrel::memory::New<GLTFPose>(asset->skins[0], asset->findAnimation("walk"), asset);
        pose->reset();
        pose->play();
        pose->update(Time{0.5, 0.0});
        for (std::size_t k = 0; k < rig.joints.size(); ++k) {
            const int joint = rig.index(rig.joints[k]);
            const Mat4d want = rig.global(joint, 0.5) * rig.inverseBind(joint);
            for (int e = 0; e < 16; ++e)
                EXPECT_NEAR(pose->skinPose.boneMatrices[k][e], want.m[e], 1e-4)
                    << rig.joints[k] << ", element " << e;
        }
        const Matrix4x4f& body = asset->findNode("Body")->entity->absoluteTransformation;
        const std::array<double, 3> origin = rig.global(rig.index("Body"), 0.5).point({0, 0, 0});
        for (const RigVertex& vertex : rig.vertices) {
            const Vector3f p(static_cast<float>(vertex.position[0]), static_cast<float>(vertex.position[1]),
                             static_cast<float>(vertex.position[2]));
            const Vector3f drawn = body.transformPoint(pose->skinPose.boneMatrices[0].transformPoint(p));
            EXPECT_NEAR(drawn.x, origin[0], 1e-4);
            EXPECT_NEAR(drawn.y, origin[1], 1e-4);
            EXPECT_NEAR(drawn.z, origin[2], 1e-4);
        }
        manager->deleteOwnedObject(asset);
    }
}

// Each channel loops over its own last key time, where glTF holds a channel's
// last value until the animation's longest channel ends: an animation whose
// played channels end apart is named by one warning when the model loads.
TEST_F(GLTFTest, AnAnimationWhoseChannelsEndApartIsNamedOnce) {
    BinaryData data;
    const std::size_t oneSecond = data.append<float>({0, 1});
    const std::size_t fourSeconds = data.append<float>({0, 2, 4});
    const std::size_t moves = data.append<float>({3, 0, 0, 3, 2, 0});
    const std::size_t scales = data.append<float>({1, 1, 1, 2, 2, 2, 1, 1, 1});
    const std::size_t oneKey = data.append<float>({0.5f});
    const std::size_t keysAtZero = data.append<float>({0, 0});
    const std::size_t notFinite = data.append<float>({0, std::numeric_limits<float>::quiet_NaN(), 4});
    auto view = [](std::size_t offset, std::size_t length) {
        return R"({"byteOffset": )" + std::to_string(offset) + R"(, "byteLength": )" +
               std::to_string(length) + "}";
    };
    // Samplers: 0 moves over 1 s, 1 scales over 4 s, 2 scales over 4 s as well,
    // 3 holds one key, 4 moves over 4 s with outputs it cannot read, 5 holds two
    // keys at 0, 6 has a key time that is not a number (not played).
    auto document = [&](const std::string& animation) {
        return R"({"buffers": [{"uri": ")" + data.dataURI() + R"("}],
          "bufferViews": [)" +
               view(oneSecond, 8) + "," + view(fourSeconds, 12) + "," + view(moves, 24) + "," +
               view(scales, 36) + "," + view(oneKey, 4) + "," + view(keysAtZero, 8) + "," +
               view(notFinite, 12) + R"(],
          "accessors": [{"bufferView": 0, "count": 2, "type": "SCALAR"}, {"bufferView": 1, "count": 3, "type": "SCALAR"},
                        {"bufferView": 2, "count": 2, "type": "VEC3"}, {"bufferView": 3, "count": 3, "type": "VEC3"},
                        {"bufferView": 4, "count": 1, "type": "SCALAR"}, {"bufferView": 3, "count": 9, "type": "SCALAR"},
                        {"bufferView": 5, "count": 2, "type": "SCALAR"}, {"bufferView": 6, "count": 3, "type": "SCALAR"}],
          "nodes": [{"name": "arm"}, {"name": "hand"}],
          "animations": [{"samplers": [{"input": 0, "output": 2}, {"input": 1, "output": 3}, {"input": 1, "output": 3},
                                       {"input": 4, "output": 2}, {"input": 1, "output": 5}, {"input": 6, "output": 2},
                                       {"input": 7, "output": 3}], )" +
               animation + "}]}";
    };
    const std::string apart =
        ": its channels end at different times (1 s to 4 s); each plays again from its start after its own "
        "last key, where glTF holds a channel's last value until the animation ends\n";
    struct Channel {
        int sampler;
        int node;
        const char* path;
    };
    // An animation of two channels (or three), named unless the name is empty.
    auto animation = [](const char* name, Channel a, Channel b, Channel third = {-1, 0, ""}) {
        auto channel = [](const Channel& c) {
            return R"({"sampler": )" + std::to_string(c.sampler) + R"(, "target": {"node": )" +
                   std::to_string(c.node) + R"(, "path": ")" + c.path + R"("}})";
        };
        return (*name != '\0' ? R"("name": ")" + std::string(name) + R"(", )" : std::string()) +
               R"("channels": [)" + channel(a) + ", " + channel(b) +
               (third.sampler >= 0 ? ", " + channel(third) : std::string()) + "]";
    };
    const struct {
        const char* name;
        std::string animation;
        std::string log;
    } cases[] = {
        {"1 s beside 4 s", animation("wave", {0, 0, "translation"}, {1, 1, "scale"}),
         "[Warning] Animation wave" + apart},
        {"unnamed, 4 s before 1 s, on one node", animation("", {1, 0, "scale"}, {0, 0, "translation"}),
         "[Warning] Animation 0" + apart},
        {"1 s beside 4 s twice", animation("wave", {0, 0, "translation"}, {1, 1, "scale"}, {2, 0, "scale"}),
         "[Warning] Animation wave" + apart},
        {"ending together", animation("wave", {1, 0, "scale"}, {2, 1, "scale"}), ""},
        {"a single key holds beside 4 s", animation("wave", {3, 0, "translation"}, {1, 1, "scale"}), ""},
        // Two keys at 0 break glTF's rule (its own warning) and hold: no end.
        {"keys all at 0 hold beside 4 s", animation("wave", {5, 0, "translation"}, {1, 1, "scale"}),
         "[Warning] Animation wave: the key times of 1 sampler are negative or do not increase, where glTF "
         "wants them from 0 and increasing; they are played as they stand\n"},
        // A sampler that is not played ends nowhere: no warning beside its own.
        {"a sampler that is not played beside 4 s", animation("wave", {6, 0, "translation"}, {1, 1, "scale"}),
         "[Error] Animation wave: the key times of 1 sampler are not all finite numbers; the channels of "
         "that "
         "sampler are not played\n"},
        {"a channel that cannot play beside 1 s",
         animation("wave", {0, 0, "translation"}, {4, 1, "translation"}),
         "[Warning] Animation wave, channel 1 (translation): its output cannot be read (SCALAR, not VEC3)\n"},
        {"a path no player reads beside 1 s", animation("wave", {0, 0, "translation"}, {1, 1, "weights"}),
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GLTFAsset* asset = load(document(c.animation));
        EXPECT_EQ(takeLog(), c.log);
        manager->deleteOwnedObject(asset);
    }

    // The warning changes nothing: the short channel plays again from its start.
    GLTFAsset* asset = load(document(cases[0].animation));
    takeLog();
    GLTFAnimation* wave = asset->findAnimation("wave");
    EXPECT_FLOAT_EQ(wave->duration(), 4.0f);
    Entity* entity = ostrel::memory::New<Entity>(asset);
    auto* component = ostrel::memory::New<GLTFAnimationComponent>(nullptr, entity, wave);
    component->reset();
    component->play();
    const struct {
        double step;
        float y;
    } steps[] = {{1.5, 1.0f}, {0.5, 0.0f}, {0.8, 1.6f}};  // at 1.5 s, 2 s and 2.8 s
    for (const auto& s : steps) {
        component->update(Time{s.step, 0.0});
        SCOPED_TRACE(component->time.elapsed);
        const Vector3f at = entity->absoluteTransformation.transformPoint(Vector3f(0, 0, 0));
        EXPECT_FLOAT_EQ(at.x, 3.0f);
        EXPECT_NEAR(at.y, s.y, 1e-6f);
    }
}

TEST_F(AnimationTest, ComponentAnimatesItsEntity) {
    GLTFAsset* asset = model("LINEAR", {0, 1, 2}, {0, 0, 0, 10, 0, 0, 20, 0, 0});
    Entity* entity = ostrel::memory::New<Entity>(asset);
    entity->position = Vector3f(0, 3, 0);
    auto* component =
        ostrel::memory::New<GLTFAnimationComponent>(nullptr, entity, asset->findAnimation("idle"));
    component->reset();
    component->play();
    component->update(Time{0.25, 0.0});
    expectVec(entity->absoluteTransformation.transformPoint(Vector3f(0, 0, 0)), 2.5f, 0, 0);
    expectVec(entity->position, 0, 3, 0);  // the entity's own fields stay
}

// One node "n" at (0, 3, 0), the one joint of a skin, and an animation of one
// channel on it: `path` keyed at `times` with `values` (three floats a key).
// `name` is written into the document as it stands (JSON escapes and all).
GLTFAsset* oneChannel(GLTFTest& test, const char* path, const std::vector<float>& times,
                      const std::vector<float>& values, const std::string& name = "a") {
    testsupport::GLTFBuilder b;
    const std::size_t t = b.view(times);
    const std::size_t v = b.view(values);
    b.accessor(R"("bufferView": )" + std::to_string(t) + R"(, "count": )" + std::to_string(times.size()) +
               R"(, "type": "SCALAR")");
    b.accessor(R"("bufferView": )" + std::to_string(v) + R"(, "count": )" +
               std::to_string(values.size() / 3) + R"(, "type": "VEC3")");
    return test.loadModel(
        b.text(R"("nodes": [{"name": "n", "translation": [0, 3, 0]}], "skins": [{"joints": [0]}],
        "animations": [{"name": ")" +
               name + R"(", "samplers": [{"input": 0, "output": 1}],
          "channels": [{"sampler": 0, "target": {"node": 0, "path": ")" +
               path + R"("}}]}])"));
}

// The three players of a model's first animation on its first node, each asked
// for the node's transformation at a time: the component (on an entity of its
// own standing where the node stands), GLTFPose and GLTFBlendedPose (the node's
// local matrix after their update).
struct Players {
    explicit Players(GLTFAsset* asset) : node(asset->nodes[0]) {
        GLTFAnimation* animation = asset->animations[0];
        entity = ostrel::memory::New<Entity>(asset);
        entity->position = node->restTranslation;
        component = ostrel::memory::New<GLTFAnimationComponent>(nullptr, entity, animation);
        pose = ostrel::memory::New<GLTFPose>(asset->skins[0], animation, asset);
        blended = ostrel::memory::New<GLTFBlendedPose>(asset->skins[0], animation, asset);
    }
    std::array<Matrix4x4f, 3> at(double elapsed) {
        component->time.elapsed = pose->time.elapsed = blended->time.elapsed = elapsed;
        component->update(Time{0.0, 0.0});
        pose->update(Time{0.0, 0.0});
        const Matrix4x4f posed = node->localMatrix;
        blended->update(Time{0.0, 0.0});
        return {entity->absoluteTransformation, posed, node->localMatrix};
    }

    GLTFNode* node;
    Entity* entity;
    GLTFAnimationComponent* component;
    GLTFPose* pose;
    GLTFBlendedPose* blended;
};

const char* const playerNames[] = {"component", "GLTFPose", "GLTFBlendedPose"};

// Every element of each player's matrix is finite at every time from 0 to 3 s
// (steps of 1/100 s, and each key time itself).
void expectFiniteThroughout(Players& players, const std::vector<float>& times) {
    std::vector<double> at;
    for (int i = 0; i <= 300; ++i) at.push_back(i / 100.0);
    for (const float t : times)
        if (std::isfinite(t)) at.push_back(t);
    for (const double t : at) {
        const std::array<Matrix4x4f, 3> m = players.at(t);
        for (std::size_t p = 0; p < m.size(); ++p)
            for (int k = 0; k < 16; ++k)
                ASSERT_TRUE(std::isfinite(m[p].data()[k])) << playerNames[p] << " at " << t << " s";
    }
}

struct Expected {
    double elapsed;
    Vector3f point;  // where the probe point goes
};

void expectPlayed(Players& players, const Vector3f& probe, const std::vector<Expected>& expected) {
    for (const Expected& e : expected) {
        const std::array<Matrix4x4f, 3> m = players.at(e.elapsed);
        for (std::size_t p = 0; p < m.size(); ++p) {
            SCOPED_TRACE(std::string(playerNames[p]) + " at " + std::to_string(e.elapsed) + " s");
            const Vector3f at = m[p].transformPoint(probe);
            EXPECT_NEAR(at.x, e.point.x, 1e-6f);
            EXPECT_NEAR(at.y, e.point.y, 1e-6f);
            EXPECT_NEAR(at.z, e.point.z, 1e-6f);
        }
    }
}

// Every player takes the factor between two keys alike: before a channel's
// first key its first value holds, and equal key times divide by nothing.
TEST_F(AnimationTest, EveryPlayerHoldsTheFirstKeyBeforeItAndNeverDividesByZero) {
    const Vector3f origin(0, 0, 0);
    const Vector3f ones(1, 1, 1);
    const struct {
        const char* name;
        const char* path;
        std::vector<float> times;
        std::vector<float> values;
        Vector3f probe;
        std::vector<Expected> expected;
    } cases[] = {
        {"x from 1 to 2, from 0.5 s to 1.5 s",
         "translation",
         {0.5f, 1.5f},
         {1, 0, 0, 2, 0, 0},
         origin,
         {{0.0, {1, 0, 0}}, {0.1, {1, 0, 0}}, {0.25, {1, 0, 0}}, {0.5, {1, 0, 0}}, {1.0, {1.5f, 0, 0}}}},
        // Scaled by 0, not mirrored, before its first key.
        {"a scale from 0 to 1 from 0.5 s",
         "scale",
         {0.5f, 1.5f},
         {0, 0, 0, 1, 1, 1},
         ones,
         {{0.0, {0, 3, 0}}, {0.25, {0, 3, 0}}, {1.0, {0.5f, 3.5f, 0.5f}}}},
        {"times 0.5, 0.5, 1.0",
         "translation",
         {0.5f, 0.5f, 1.0f},
         {0, 0, 0, 10, 0, 0, 20, 0, 0},
         origin,
         {{0.0, {0, 0, 0}}, {0.25, {0, 0, 0}}, {0.5, {10, 0, 0}}, {0.75, {15, 0, 0}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GLTFAsset* asset = oneChannel(*this, c.path, c.times, c.values);
        Players players(asset);
        expectPlayed(players, c.probe, c.expected);
        expectFiniteThroughout(players, c.times);
        manager->deleteOwnedObject(asset);
    }
    takeLog();
}

// Key times glTF does not allow: not finite (the sampler is not played: the
// node stays where it stands), negative or not increasing (played as they
// stand). One line names the animation when the model loads; no player ever
// gives a value that is not finite.
TEST_F(AnimationTest, KeyTimesOutsideGLTFsRuleAreNamedAndNeverMakeANodeNotFinite) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const std::string notFinite =
        "[Error] Animation a: the key times of 1 sampler are not all finite numbers; the channels of that "
        "sampler are not played\n";
    const std::string irregular =
        "[Warning] Animation a: the key times of 1 sampler are negative or do not increase, where glTF wants "
        "them from 0 and increasing; they are played as they stand\n";
    const std::vector<float> values = {0, 0, 0, 10, 0, 0, 20, 0, 0};
    const std::vector<Expected> stays = {
        {0.0, {0, 3, 0}}, {0.5, {0, 3, 0}}, {1.0, {0, 3, 0}}, {7.0, {0, 3, 0}}};
    const struct {
        const char* name;
        std::vector<float> times;
        std::string log;
        std::vector<Expected> expected;
    } cases[] = {
        {"NaN, inf, inf (as assimp writes)", {nan, inf, inf}, notFinite, stays},
        {"one NaN among finite times", {0, nan, 2}, notFinite, stays},
        {"an infinite last time", {0, 1, inf}, notFinite, stays},
        {"keys at negative frames (as Blender writes)",
         {-0.5f, 0.5f, 1.5f},
         irregular,
         // 1.75 s wraps to 0.25 s, between the keys at -0.5 s and 0.5 s.
         {{0.0, {5, 0, 0}}, {0.5, {10, 0, 0}}, {1.0, {15, 0, 0}}, {1.75, {7.5f, 0, 0}}}},
        {"every key before 0 s: the last value holds",
         {-2, -1, -0.5f},
         irregular,
         {{0.0, {20, 0, 0}}, {1.0, {20, 0, 0}}}},
        {"falling times", {0, 2, 1}, irregular, {{0.5, {2.5f, 0, 0}}}},
        // A time that is not finite is found after one that breaks the rule otherwise.
        {"a NaN after a negative time", {-1, nan, 2}, notFinite, stays},
        {"a NaN after falling times", {1, 0.5f, nan}, notFinite, stays},
        // Before the first key its value holds, whatever comes after it.
        {"falling first times",
         {1, 0.5f, 2},
         irregular,
         {{0.25, {0, 0, 0}}, {0.75, {0, 0, 0}}, {1.25, {15, 0, 0}}}},
        {"equal times", {0, 1, 1}, irregular, {{0.5, {5, 0, 0}}}},
        {"within the rule", {0, 1, 2}, "", {{0.5, {5, 0, 0}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GLTFAsset* asset = oneChannel(*this, "translation", c.times, values);
        EXPECT_EQ(takeLog(), c.log);
        Players players(asset);
        expectPlayed(players, Vector3f(0, 0, 0), c.expected);
        expectFiniteThroughout(players, c.times);
        manager->deleteOwnedObject(asset);
    }

    // One line for the animation, however many channels and samplers: two
    // channels share a sampler, a third has its own.
    testsupport::GLTFBuilder b;
    b.accessor(R"("bufferView": )" + std::to_string(b.view<float>({nan, inf, inf})) +
               R"(, "count": 3, "type": "SCALAR")");
    b.accessor(R"("bufferView": )" + std::to_string(b.view(values)) + R"(, "count": 3, "type": "VEC3")");
    b.accessor(R"("bufferView": )" + std::to_string(b.view<float>({0, nan})) +
               R"(, "count": 2, "type": "SCALAR")");
    b.accessor(R"("bufferView": )" + std::to_string(b.view<float>({0, 0, 0, 1, 0, 0, 0, 1})) +
               R"(, "count": 2, "type": "VEC4")");
    GLTFAsset* asset = load(b.text(R"("nodes": [{"name": "n"}], "animations": [{"name": "a",
        "samplers": [{"input": 0, "output": 1}, {"input": 2, "output": 3}],
        "channels": [{"sampler": 0, "target": {"node": 0, "path": "translation"}},
                     {"sampler": 0, "target": {"node": 0, "path": "scale"}},
                     {"sampler": 1, "target": {"node": 0, "path": "rotation"}}]}])"));
    EXPECT_EQ(takeLog(),
              "[Error] Animation a: the key times of 2 samplers are not all finite numbers; the channels "
              "of those samplers are not played\n");
    EXPECT_EQ(asset->animations[0]->duration(), 0.0f);
}

// A sampler made by code, not read from a file, is played by the same rule:
// its key times are checked when it is first sampled, and again when its
// input changes.
TEST_F(AnimationTest, ASamplerMadeByCodeWithTimesThatAreNotFiniteIsNotPlayed) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    GLTFAsset* good = oneChannel(*this, "translation", {0, 1}, {0, 0, 0, 10, 0, 0});
    GLTFAsset* bad = oneChannel(*this, "translation", {nan, 1}, {0, 0, 0, 10, 0, 0});
    takeLog();
    GLTFAnimationSampler* sampler = ostrel::memory::New<GLTFAnimationSampler>(good);
    sampler->input = good->accessors[0];
    sampler->output = good->accessors[1];
    Vector3f v(7, 7, 7);
    ASSERT_TRUE(sampler->sample(Time{0.0, 0.5}, v));
    EXPECT_FLOAT_EQ(v.x, 5.0f);
    sampler->input = bad->accessors[0];
    EXPECT_EQ(sampler->keyTimes(), GLTFAnimationSampler::KeyTimes::notFinite);
    EXPECT_FALSE(sampler->sample(Time{0.0, 0.5}, v));
    EXPECT_FLOAT_EQ(v.x, 5.0f);
    EXPECT_EQ(sampler->endTime(), 0.0f);
}

// Names from the file reach a log line through logger::printable: a control
// byte cannot start a line of its own, and a long name is cut.
TEST_F(AnimationTest, AnAnimationsNameStaysOnItsLineAndIsCapped) {
    const std::string forged = "walk\\n[Error] forged";
    const std::string huge(100 * 1024, 'x');
    std::string sha60 = "a";
    for (int i = 0; i < 60; ++i) sha60 += "\u0428";  // Ш, two bytes
    const struct {
        const char* name;
        std::string animation;
        const char* path;  // a rotation of VEC3 values cannot play: its own warning
        std::vector<float> times;
        std::string begins;
    } cases[] = {
        {"a newline, times warning",
         forged,
         "translation",
         {-1, 1},
         "[Warning] Animation walk?[Error] forged: "},
        {"a newline, channel warning",
         forged,
         "rotation",
         {0, 1},
         "[Warning] Animation walk?[Error] forged, channel 0 (rotation): "},
        {"100 kB, times warning", huge, "translation", {-1, 1}, "[Warning] Animation xxx"},
        // The cap falls inside the 50th Ш: the line keeps 49 and stays UTF-8.
        {"a and 60 two-byte letters, times warning", sha60, "translation", {-1, 1},
         "[Warning] Animation " + sha60.substr(0, 99) + "...: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GLTFAsset* asset = oneChannel(*this, c.path, c.times, {0, 0, 0, 1, 0, 0}, c.animation);
        const std::string log = takeLog();
        EXPECT_THAT(log, ::testing::StartsWith(c.begins));
        EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1);
        EXPECT_LT(log.size(), 1000u);
        EXPECT_TRUE(isUtf8(log)) << log;
        manager->deleteOwnedObject(asset);
    }
}

// Joint weights that do not sum to 1 are scaled to sum to 1 as the primitive
// is read (three.js's rule), and the model is named once; weights that sum to 1
// stay byte for byte. Each case: two primitives with accessors of their own on
// one view of three vertices' weights.
TEST_F(GLTFTest, JointWeightsThatDoNotSumToOneAreNormalisedAndNamedOnce) {
    const std::string warning =
        "[Warning] Model \"models/scene.gltf\" uses joint weights (WEIGHTS_0) that do not sum to 1, which "
        "are "
        "scaled to sum to 1\n";
    // Components as stored: floats, or the integers of normalized bytes and shorts.
    using Weights = std::vector<double>;
    const struct {
        const char* name;
        std::uint32_t componentType;
        Weights weights;
        Weights expected;
        bool interleaved = false;
    } cases[] = {
        {"floats summing to 0.8, to 1 and to 0",
         gltf::floatType,
         {0.4, 0.4, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0},
         {0.5, 0.5, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}},
        {"unsigned bytes summing to 0.8 and to 1 (and 256/255, which scaling keeps)",
         gltf::unsignedByteType,
         {51, 153, 0, 0, 255, 0, 0, 0, 128, 128, 0, 0},
         {64, 191, 0, 0, 255, 0, 0, 0, 128, 128, 0, 0}},
        {"unsigned shorts summing to 0.8",
         gltf::unsignedShortType,
         {13107, 39321, 0, 0, 65535, 0, 0, 0, 0, 0, 0, 65535},
         {16384, 49151, 0, 0, 65535, 0, 0, 0, 0, 0, 0, 65535}},
        {"floats summing to 1 stay", gltf::floatType, {0.25, 0.75, 0, 0, 1, 0, 0, 0, 0.5, 0.5, 0, 0}, {}},
        {"unsigned bytes summing to 1, or that scaling keeps, stay",
         gltf::unsignedByteType,
         {255, 0, 0, 0, 128, 128, 0, 0, 85, 85, 85, 0},
         {}},
        // assimp's X exports sum to 1 ± 1.1e-6.
        {"floats summing to 1 within 1.1e-6 stay",
         gltf::floatType,
         {0.5, 0.5000011, 0, 0, 0.25, 0.7499989, 0, 0, 0.1, 0.2, 0.3, 0.4000011},
         {}},
        {"floats summing to 1 ± 1e-4 are scaled",
         gltf::floatType,
         {0.5, 0.5001, 0, 0, 0.25, 0.7499, 0, 0, 1, 0, 0, 0},
         {0.5 / 1.0001, 0.5001 / 1.0001, 0, 0, 0.25 / 0.9999, 0.7499 / 0.9999, 0, 0, 1, 0, 0, 0}},
        // Nothing scales weights whose sum is not finite.
        {"floats summing to infinity or NaN stay",
         gltf::floatType,
         {std::numeric_limits<double>::infinity(), 0, 0, 0, std::numeric_limits<double>::quiet_NaN(), 0.5, 0,
          0, 1, 0, 0, 0},
         {}},
        // The sums are of the weights' magnitudes.
        {"floats of both signs whose magnitudes sum to 1 and to 0.8",
         gltf::floatType,
         {-0.5, 0.5, 0, 0, -0.2, 0.6, 0, 0, 1, 0, 0, 0},
         {-0.5, 0.5, 0, 0, -0.25, 0.75, 0, 0, 1, 0, 0, 0}},
        {"unsigned bytes summing to 0 give the first joint everything",
         gltf::unsignedByteType,
         {0, 0, 0, 0, 255, 0, 0, 0, 0, 0, 0, 0},
         {255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0}},
        {"unsigned shorts summing to 0 give the first joint everything",
         gltf::unsignedShortType,
         {65535, 0, 0, 0, 0, 0, 0, 0, 0, 65535, 0, 0},
         {65535, 0, 0, 0, 65535, 0, 0, 0, 0, 65535, 0, 0}},
        // Only the last vertex's sum is off: a reader that stepped over the
        // positions would not see it.
        {"floats summing to 0.8 between the positions",
         gltf::floatType,
         {1, 0, 0, 0, 0, 1, 0, 0, 0.2, 0.2, 0.2, 0.2},
         {1, 0, 0, 0, 0, 1, 0, 0, 0.25, 0.25, 0.25, 0.25},
         true},
    };
    const std::vector<float> positions = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t size = gltf::componentSize(c.componentType);
        // The weights' bytes, each vertex's after its position when interleaved.
        std::vector<std::uint8_t> bytes;
        for (std::size_t v = 0; v < 3; ++v) {
            if (c.interleaved)
                bytes.insert(bytes.end(), reinterpret_cast<const std::uint8_t*>(&positions[3 * v]),
                             reinterpret_cast<const std::uint8_t*>(&positions[3 * v + 3]));
            for (std::size_t k = 0; k < 4; ++k) {
                // Each in its own type: a float, or an integer that fits it.
                const double w = c.weights[4 * v + k];
                std::uint8_t component[4];
                if (c.componentType == gltf::floatType) {
                    const auto f = static_cast<float>(w);
                    std::memcpy(component, &f, 4);
                } else if (c.componentType == gltf::unsignedByteType) {
                    component[0] = static_cast<std::uint8_t>(w);
                } else {
                    const auto u = static_cast<std::uint16_t>(w);
                    std::memcpy(component, &u, 2);
                }
                bytes.insert(bytes.end(), component, component + size);
            }
        }
        BinaryData data;
        const std::size_t stride = c.interleaved ? 12 + 4 * size : 0;
        const std::size_t w = data.append(bytes);
        const std::size_t p = c.interleaved ? w : data.append(positions);
        const std::size_t j = data.append<std::uint8_t>(std::vector<std::uint8_t>(12, 0));
        const std::string normalized = c.componentType == gltf::floatType ? "" : R"(, "normalized": true)";
        const std::string weights = R"({"bufferView": 0, "byteOffset": )" +
                                    std::to_string(c.interleaved ? 12 : 0) + R"(, "componentType": )" +
                                    std::to_string(c.componentType) + normalized +
                                    R"(, "count": 3, "type": "VEC4"})";
        auto viewText = [](std::size_t offset, std::size_t length, std::size_t byteStride) {
            return R"({"byteOffset": )" + std::to_string(offset) + R"(, "byteLength": )" +
                   std::to_string(length) +
                   (byteStride != 0 ? R"(, "byteStride": )" + std::to_string(byteStride) : std::string()) +
                   "}";
        };
        // Views: 0 the weights (and the positions when interleaved), 1 the
        // joints, 2 the positions on their own.
        const std::string views =
            viewText(w, bytes.size(), stride) + ", " + viewText(j, 12, 0) + ", " + viewText(p, 36, 0);
        GLTFAsset* asset =
            load(R"({"buffers": [{"uri": ")" + data.dataURI() + R"("}], "bufferViews": [)" + views +
                 R"(], "accessors": [)" + weights + ", " + weights + R"(, {"bufferView": )" +
                 (c.interleaved ? "0" : "2") + R"(, "count": 3, "type": "VEC3"},
            {"bufferView": 1, "componentType": 5121, "count": 3, "type": "VEC4"}],
          "meshes": [{"name": "m", "primitives": [{"attributes": {"POSITION": 2, "JOINTS_0": 3, "WEIGHTS_0": 0}},
                                                  {"attributes": {"POSITION": 2, "JOINTS_0": 3, "WEIGHTS_0": 1}}]}]})");
        const std::string log = takeLog();
        const bool changes = !c.expected.empty();
        std::size_t found = 0;
        for (std::size_t at = log.find(warning); at != std::string::npos; at = log.find(warning, at + 1))
            ++found;
        EXPECT_EQ(found, changes ? 1u : 0u);
        // The view's bytes are the file's still: the weights changed in bytes of their own.
        const GLTFBufferView& view = *asset->bufferViews[0];
        EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), view.slice.begin(), view.slice.end()));
        for (int primitive = 0; primitive < 2; ++primitive) {
            SCOPED_TRACE(primitive);
            const GLTFAccessor& a =
                *asset->meshes[0]->primitives[primitive]->accessors[GLTFMeshPrimitive::weights0];
            EXPECT_EQ(a.holdsElements(), changes);
            const Weights& want = changes ? c.expected : c.weights;
            for (std::size_t v = 0; v < 3; ++v) {
                const std::uint8_t* element = a.holdsElements()
                                                  ? a.elements.data() + v * a.elementSize()
                                                  : view.slice.data() + a.byteOffset + v * a.stride();
                for (std::size_t k = 0; k < 4; ++k) {
                    double got = 0;
                    if (c.componentType == gltf::floatType) {
                        float f;
                        std::memcpy(&f, element + 4 * k, 4);
                        got = f;
                    } else if (c.componentType == gltf::unsignedByteType) {
                        got = element[k];
                    } else {
                        std::uint16_t u;
                        std::memcpy(&u, element + 2 * k, 2);
                        got = u;
                    }
                    if (!(std::isnan(got) && std::isnan(want[4 * v + k])) && got != want[4 * v + k])
                        EXPECT_NEAR(got, want[4 * v + k], 1e-6) << "vertex " << v << ", weight " << k;
                }
            }
            // The positions read as they were.
            const GLTFSlice<Vector3f> at = asset->meshes[0]
                                               ->primitives[primitive]
                                               ->accessors[GLTFMeshPrimitive::position]
                                               ->getSlice<Vector3f>();
            expectVec(at[1], 1, 0, 0);
        }
        manager->deleteOwnedObject(asset);
    }
}


// The loader checks the key times of every sampler it reads, those of a
// weights channel (Blender's shape keys), of a channel it rejects and of none
// too, so that duration() and sampling write nothing on a loaded animation.
TEST_F(GLTFTest, EverySamplersKeyTimesAreCheckedOnLoad) {
    testsupport::GLTFBuilder b;
    const std::size_t times = floatAccessor(b, {0, 1, 2}, 3, "SCALAR");
    const std::size_t weights = floatAccessor(b, {0, 1, 0.5f}, 3, "SCALAR");
    const std::size_t rotations = floatAccessor(b, {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1}, 3, "VEC4");
    const std::size_t late = floatAccessor(b, {0, 3}, 2, "SCALAR");
    auto sampler = [](std::size_t input, std::size_t output) {
        return R"({"input": )" + std::to_string(input) + R"(, "output": )" + std::to_string(output) + "}";
    };
    GLTFAsset* asset = load(b.text(R"("nodes": [{"name": "face"}], "animations": [{"name": "blink",
        "samplers": [)" + sampler(times, weights) + ", " + sampler(times, rotations) + ", " +
                                   sampler(late, weights) + R"(],
        "channels": [{"sampler": 0, "target": {"node": 0, "path": "weights"}},
                     {"sampler": 1, "target": {"node": 0, "path": "translation"}}]}])"));
    EXPECT_THAT(takeLog(), HasSubstr("channel 1 (translation): its output cannot be read (VEC4, not VEC3)"));
    const GLTFAnimation& blink = *asset->findAnimation("blink");
    const char* const roles[] = {"a weights channel's", "a rejected channel's", "no channel's"};
    for (std::size_t k = 0; k < 3; ++k) EXPECT_TRUE(blink.samplers[k]->keyTimesChecked()) << roles[k];
    // The weights channel counts for the duration.
    EXPECT_EQ(blink.duration(), 2.0f);
    // Checked once: key times that turn irregular behind the sampler's back
    // (the same accessor and count) keep the verdict, so that a const call
    // has nothing to write.
    std::vector<std::uint8_t>& bytes = asset->buffers[0]->bytes;
    std::uint8_t* const keys = bytes.data() + (blink.samplers[0]->input->bufferView->slice.data() - bytes.data());
    const float backwards[] = {2, 1, 0}, forwards[] = {0, 1, 2};
    std::memcpy(keys, backwards, sizeof backwards);
    EXPECT_EQ(blink.samplers[0]->keyTimes(), GLTFAnimationSampler::KeyTimes::valid);
    std::memcpy(keys, forwards, sizeof forwards);
    // A sampler made by code is checked on its first keyTimes(), and again
    // once its input changes.
    auto* made = ostrel::memory::New<GLTFAnimationSampler>(asset);
    made->input = blink.samplers[0]->input;
    made->output = blink.samplers[0]->output;
    EXPECT_FALSE(made->keyTimesChecked());
    EXPECT_EQ(made->keyTimes(), GLTFAnimationSampler::KeyTimes::valid);
    EXPECT_TRUE(made->keyTimesChecked());
    made->input = blink.samplers[2]->input;
    EXPECT_FALSE(made->keyTimesChecked());
    // ... and once its input's count changes.
    made->keyTimes();
    ASSERT_TRUE(made->keyTimesChecked());
    made->input->count = 1;
    EXPECT_FALSE(made->keyTimesChecked());
    made->input->count = 2;
    EXPECT_TRUE(made->keyTimesChecked());
}

// A pose drives each node once, in the order it meets them: the joints, then
// their ancestors as the climbs from the joints in turn reach them, then the
// skinned node and its own. The climb from c passes joint A (not climbed from
// yet) and goes on to P; a climb that stopped at A would meet Q before P.
TEST_F(GLTFTest, APoseDrivesEachNodeOnceInTheOrderItMeetsThem) {
    GLTFAsset* asset = load(R"({"nodes": [
        {"name": "P", "children": [1, 2, 5]}, {"name": "A", "children": [3]}, {"name": "Q", "children": [6]},
        {"name": "B", "children": [4]}, {"name": "c"}, {"name": "S", "skin": 0}, {"name": "d"}],
      "skins": [{"joints": [4, 6, 1]}]})");
    for (const bool blended : {false, true}) {
        SCOPED_TRACE(blended ? "blended pose" : "pose");
        GLTFSkin* skin = asset->skins[0];
        Pose* pose = blended ? static_cast<Pose*>(ostrel::memory::New<GLTFBlendedPose>(skin, nullptr, asset))
                             : ostrel::memory::New<GLTFPose>(skin, nullptr, asset);
        std::string order;
        for (const GLTFNode* node : pose->nodes) order += node->name + " ";
        EXPECT_EQ(order, "c d A B P Q S ");
        if (blended) EXPECT_EQ(static_cast<GLTFBlendedPose*>(pose)->bufferA.size(), 7u);
        asset->deleteOwnedObject(pose);
    }
}

// The blended pose finds each channel's node once per animation and reuses it,
// whichever animations it samples in turn, and finds them again when an
// animation's channels change. "walk" keys the hip's translation (x = 15 at
// 1.5 s), "idle" too (its keys end at 1 s: x = 5 at 1.5 s), and "reach", made
// here, the knee's.
TEST_F(AnimationTest, TheBlendedPoseSamplesEachAnimationThroughItsOwnChannels) {
    GLTFAsset* asset = model("LINEAR", {0, 1, 2}, {0, 0, 0, 10, 0, 0, 20, 0, 0});
    GLTFAnimation* walk = asset->findAnimation("walk");
    GLTFAnimation* idle = asset->findAnimation("idle");
    auto* reach = ostrel::memory::New<GLTFAnimation>(asset);
    auto* knee = ostrel::memory::New<GLTFAnimationChannel>(reach);
    knee->sampler = walk->samplers[0];
    knee->target = GLTFAnimationChannel::Path::translation;
    knee->node = asset->findNode("knee");
    reach->channels.push_back(knee);
    auto* pose = ostrel::memory::New<GLTFBlendedPose>(asset->skins[0], walk, asset);
    ASSERT_EQ(pose->nodes[0]->name, "hip");
    std::vector<JointPose> buffer(pose->nodes.size());
    const struct {
        GLTFAnimation* animation;
        float hip, knee;  // x of their translations
    } steps[] = {{walk, 15, 0}, {idle, 5, 0}, {reach, 0, 15}, {walk, 15, 0}, {reach, 0, 15}, {idle, 5, 0}};
    for (std::size_t k = 0; k < std::size(steps); ++k) {
        SCOPED_TRACE(k);
        pose->samplePose(steps[k].animation, Time{0.0, 1.5}, buffer);
        EXPECT_EQ(buffer[0].translation.x, steps[k].hip);
        EXPECT_EQ(buffer[1].translation.x, steps[k].knee);
    }
    // A channel added to an animation the pose has sampled drives its node too.
    auto* hip = ostrel::memory::New<GLTFAnimationChannel>(reach);
    hip->sampler = walk->samplers[0];
    hip->target = GLTFAnimationChannel::Path::translation;
    hip->node = asset->findNode("hip");
    reach->channels.push_back(hip);
    pose->samplePose(reach, Time{0.0, 1.5}, buffer);
    EXPECT_EQ(buffer[0].translation.x, 15.0f);
    EXPECT_EQ(buffer[1].translation.x, 15.0f);
    // An animation that displaces one the pose sampled drives nothing through
    // its channels without a node or a sampler, whatever the displaced one's
    // channels drove.
    auto* away = ostrel::memory::New<GLTFAnimation>(asset);
    for (const bool withNode : {false, true}) {
        auto* channel = ostrel::memory::New<GLTFAnimationChannel>(away);
        channel->sampler = withNode ? nullptr : walk->samplers[0];
        channel->target = GLTFAnimationChannel::Path::translation;
        channel->node = withNode ? asset->findNode("knee") : nullptr;
        away->channels.push_back(channel);
    }
    pose->samplePose(idle, Time{0.0, 1.5}, buffer);
    pose->samplePose(away, Time{0.0, 1.5}, buffer);
    EXPECT_EQ(buffer[0].translation.x, pose->nodes[0]->poseTranslation.x);
    EXPECT_EQ(buffer[1].translation.x, pose->nodes[1]->poseTranslation.x);
}

// Updates of a blended pose allocate nothing: not while it blends into an
// animation that blendTo or switchTo named, nor after a third animation
// displaced one of the two whose channels it knows.
TEST_F(AnimationTest, ABlendedPosesUpdatesAllocateNothing) {
    if (!testsupport::PeakHeap::available()) GTEST_SKIP() << "allocations are counted under a sanitizer only";
    GLTFAsset* asset = model("LINEAR", {0, 1, 2}, {0, 0, 0, 10, 0, 0, 20, 0, 0});
    GLTFAnimation* walk = asset->findAnimation("walk");
    GLTFAnimation* idle = asset->findAnimation("idle");
    // A third animation, of another channel count, keying the knee.
    auto* reach = ostrel::memory::New<GLTFAnimation>(asset);
    for (GLTFAnimationChannel::Path path :
         {GLTFAnimationChannel::Path::translation, GLTFAnimationChannel::Path::scale}) {
        auto* channel = ostrel::memory::New<GLTFAnimationChannel>(reach);
        channel->sampler = walk->samplers[0];
        channel->target = path;
        channel->node = asset->findNode("knee");
        reach->channels.push_back(channel);
    }
    auto* pose = ostrel::memory::New<GLTFBlendedPose>(asset->skins[0], walk, asset);
    pose->reset();
    pose->play();
    const Time step{0.125, 0.0};
    const struct {
        const char* name;
        std::function<void()> change;
    } cases[] = {
        {"playing", [] {}},
        {"blending into idle", [&] { pose->blendTo(idle, 0.5f, GLTFBlendedPose::keepPlaying); }},
        {"blending into a third animation", [&] { pose->blendTo(reach, 0.5f, GLTFBlendedPose::keepPlaying); }},
        {"switched to walk", [&] { pose->switchTo(walk, GLTFBlendedPose::keepPlaying); }},
        {"blending into the third again", [&] { pose->blendTo(reach, 0.25f, GLTFBlendedPose::keepPlaying); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.change();
        testsupport::PeakHeap heap;
        // Through the blend and on past its end.
        for (int i = 0; i < 8; ++i) pose->update(step);
        EXPECT_EQ(heap.allocations(), 0);
    }
}

// A vertex of six influences (WEIGHTS_0 and WEIGHTS_1 summing to 1 together, as
// Blender writes with "all influences") keeps its first four, scaled to sum to
// 1, and the lines say so: the later influences are not read and the first
// four are scaled for them; not that its weights break glTF's rule.
TEST_F(GLTFTest, WeightsScaledForInfluencesNotReadAreNamedAsSuch) {
    const std::string notRead = "more than four joint influences per vertex (JOINTS_1, WEIGHTS_1), which are "
                                "not read";
    const std::string scaledForThem = "more than four joint influences on vertices whose first four weights "
                                      "(WEIGHTS_0) are scaled to sum to 1, since the fifth and later "
                                      "influences are not read";
    const std::string doNotSum = "joint weights (WEIGHTS_0) that do not sum to 1, which are scaled to sum to 1";
    const struct {
        const char* name;
        std::vector<float> first, second;  // WEIGHTS_1 absent when empty
        std::vector<std::string> lines;
        float firstWeight;  // as read
    } cases[] = {
        {"six influences", {0.4f, 0.2f, 0.1f, 0.1f}, {0.1f, 0.1f, 0, 0}, {notRead, scaledForThem}, 0.5f},
        {"eight influences, the last four 0", {0.4f, 0.4f, 0.1f, 0.1f}, {0, 0, 0, 0}, {notRead}, 0.4f},
        {"four influences summing to 0.8", {0.4f, 0.2f, 0.1f, 0.1f}, {}, {doNotSum}, 0.5f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::GLTFBuilder b;
        const std::size_t positions = floatAccessor(b, {0, 0, 0}, 1, "VEC3");
        const std::size_t joints = b.accessor(R"("bufferView": )" +
                                              std::to_string(b.view<std::uint8_t>({0, 1, 2, 3})) +
                                              R"(, "componentType": 5121, "count": 1, "type": "VEC4")");
        const std::size_t first = floatAccessor(b, c.first, 1, "VEC4");
        std::string more;
        if (!c.second.empty())
            more = R"(, "JOINTS_1": )" + std::to_string(joints) + R"(, "WEIGHTS_1": )" +
                   std::to_string(floatAccessor(b, c.second, 1, "VEC4"));
        GLTFAsset* asset = load(b.text(R"("meshes": [{"name": "m", "primitives": [{"attributes": {"POSITION": )" +
                                       std::to_string(positions) + R"(, "JOINTS_0": )" + std::to_string(joints) +
                                       R"(, "WEIGHTS_0": )" + std::to_string(first) + more + "}}]}]"));
        const std::string log = takeLog();
        for (const std::string* line : {&notRead, &scaledForThem, &doNotSum}) {
            const bool said = std::ranges::find(c.lines, *line) != c.lines.end();
            EXPECT_EQ(log.find("uses " + *line + "\n") != std::string::npos, said) << *line;
        }
        const GLTFAccessor& weights = *asset->meshes[0]->primitives[0]->accessors[GLTFMeshPrimitive::weights0];
        EXPECT_FLOAT_EQ(weights.getSlice<ostrel::Vector4f>()[0].x, c.firstWeight);
        manager->deleteOwnedObject(asset);
    }
}

// A JOINTS_0 index that names no joint of the skin (invalid glTF) is named in
// one warning per model, with the largest such index, wherever it stands: in
// any vertex, in any of the four influences, as bytes or shorts. An index of
// the skin's last joint is valid, and a skin without joints (its mesh drawn
// rigid) has no joint to name.
TEST_F(GLTFTest, AJointIndexPastTheSkinIsNamedOncePerModel) {
    const struct {
        const char* name;
        int componentType;  // of JOINTS_0
        std::vector<std::uint16_t> joints;  // two vertices
        std::size_t skinJoints;
        int named;  // the index the line names; -1: no line
        bool twice = false;  // the mesh on two nodes, with two primitives
    } cases[] = {
        {"every index names a joint, the last one too", 5123, {0, 1, 2, 0, 2, 2, 2, 2}, 3, -1},
        {"the joint count itself, in the first influence", 5123, {3, 0, 0, 0, 0, 0, 0, 0}, 3, 3},
        {"past, only in the last vertex's fourth influence", 5123, {0, 0, 0, 0, 0, 1, 2, 300}, 3, 300},
        {"past, in the third influence, as bytes", 5121, {0, 1, 4, 0, 1, 1, 1, 1}, 3, 4},
        {"past in two primitives of two nodes", 5123, {0, 9, 0, 0, 7, 0, 0, 0}, 3, 9, true},
        {"a skin without joints", 5123, {5, 0, 0, 0, 0, 0, 0, 0}, 0, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::GLTFBuilder b;
        const std::size_t positions = floatAccessor(b, {0, 0, 0, 1, 0, 0}, 2, "VEC3");
        const std::size_t view =
            c.componentType == 5121
                ? b.view<std::uint8_t>(std::vector<std::uint8_t>(c.joints.begin(), c.joints.end()))
                : b.view<std::uint16_t>(c.joints);
        const std::size_t joints = b.accessor(R"("bufferView": )" + std::to_string(view) + R"(, "componentType": )" +
                                              std::to_string(c.componentType) + R"(, "count": 2, "type": "VEC4")");
        const std::size_t weights = floatAccessor(b, {1, 0, 0, 0, 1, 0, 0, 0}, 2, "VEC4");
        const std::string primitive = R"({"attributes": {"POSITION": )" + std::to_string(positions) +
                                      R"(, "JOINTS_0": )" + std::to_string(joints) + R"(, "WEIGHTS_0": )" +
                                      std::to_string(weights) + "}}";
        std::string skinJoints, jointNodes;
        for (std::size_t k = 0; k < c.skinJoints; ++k) {
            skinJoints += (k ? ", " : "") + std::to_string(k + 2);
            jointNodes += R"(, {"name": "j)" + std::to_string(k) + "\"}";
        }
        load(b.text(R"("meshes": [{"name": "m", "primitives": [)" + primitive + (c.twice ? ", " + primitive : "") +
                    R"(]}], "skins": [{"joints": [)" + skinJoints + R"(]}], "nodes": [{"mesh": 0, "skin": 0}, )" +
                    (c.twice ? R"({"mesh": 0, "skin": 0})" : R"({"name": "other"})") + jointNodes + "]"));
        const std::string log = takeLog();
        if (c.named < 0) {
            EXPECT_EQ(log.find("JOINTS_0"), std::string::npos) << log;
            continue;
        }
        const std::string line = "[Warning] Model \"models/scene.gltf\": mesh m names joint " +
                                 std::to_string(c.named) + " in JOINTS_0, past the " + std::to_string(c.skinJoints) +
                                 " joints of skin 0, which glTF does not allow; such influences follow the "
                                 "skin's last joint\n";
        EXPECT_NE(log.find(line), std::string::npos) << log;
        EXPECT_EQ(log.find("JOINTS_0"), log.rfind("JOINTS_0")) << log;
    }
}

// An accessor of a type the reader does not know gets its one error: its
// bounds, whose length that type would give, are not named besides.
TEST_F(GLTFTest, AnAccessorOfAnUnknownTypeGetsOneLineNotOnePerBound) {
    load(R"({"accessors": [{"count": 1, "type": "VEC5", "min": [null], "max": "x"}]})");
    const std::string log = takeLog();
    EXPECT_THAT(log, HasSubstr("[Error] Unsupported data type for accessor 0\n"));
    EXPECT_EQ(log.find("accessors[0]."), std::string::npos) << log;
}

}  // namespace
}  // namespace corvale
