// What the glTF reader's accessors hold, as every use sees it: accessors
// without a buffer view (zeros), sparse blocks on accessors with and without
// one, the refusal of malformed sparse blocks, and animation outputs stored as
// normalized integers, with the warning for outputs that cannot be read.
#include <corvale/graphics/entity.h>
#include <corvale/resource/gltf/animation.h>
#include <corvale/resource/gltf/gltf.h>

#include "support/asset_fixture.h"
#include "support/gltf_writer.h"
#include "support/heap.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

namespace corvale {
namespace {

using ostrel::Quaternionf;
using ostrel::Vector2f;
using ostrel::Vector3f;
using ::testing::HasSubstr;
using testsupport::GLTFBuilder;

class GLTFAccessorTest : public testsupport::AssetFixture {
protected:
    GLTFAsset* load(const std::string& json, std::optional<std::uint64_t> memoryLimit = {}) {
        GLTFAsset* asset = ostrel::memory::New<GLTFAsset>(manager);
        if (memoryLimit) asset->memoryLimit = *memoryLimit;
        EXPECT_TRUE(loadText(asset, json, "models/scene.gltf"));
        return asset;
    }
};

std::size_t occurrences(const std::string& log, const std::string& text) {
    std::size_t n = 0;
    for (std::size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
    return n;
}

// A "sparse" member of `count` entries: indices of `indexType` in one view, values in another.
std::string sparse(std::size_t count, std::size_t indexView, std::uint32_t indexType, std::size_t valueView) {
    return R"("sparse": {"count": )" + std::to_string(count) + R"(, "indices": {"bufferView": )" +
           std::to_string(indexView) + R"(, "componentType": )" + std::to_string(indexType) +
           R"(}, "values": {"bufferView": )" + std::to_string(valueView) + "}}";
}

void expectVec(const Vector3f& v, float x, float y, float z) {
    EXPECT_FLOAT_EQ(v.x, x);
    EXPECT_FLOAT_EQ(v.y, y);
    EXPECT_FLOAT_EQ(v.z, z);
}

// An accessor without "bufferView" read buffer view 0, whatever that held, and
// "sparse" was never read: positions, indices, key times, outputs and inverse
// bind matrices of such accessors came from the wrong bytes (or were refused).
// Each is read here through the use that reads it — the triangle walk, a
// sampler, a skin — on accessors with and without a view.
TEST_F(GLTFAccessorTest, SparseAndViewlessAccessorsReachEveryUse) {
    GLTFBuilder b;
    // A unit square whose corners 1 and 3 a sparse block moves to (5, 0, 0) and (0, 5, 0).
    const std::size_t square = b.view<float>({0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0});
    const std::size_t moved = b.view<std::uint16_t>({1, 3});
    const std::size_t moves = b.view<float>({5, 0, 0, 0, 5, 0});
    b.accessor(R"("bufferView": )" + std::to_string(square) + R"(, "count": 4, "type": "VEC3", )" +
               sparse(2, moved, 5123, moves));
    // The same square from zeros: corner 0 stays (0, 0, 0).
    const std::size_t corners = b.view<std::uint8_t>({1, 2, 3});
    const std::size_t cornerValues = b.view<float>({1, 0, 0, 1, 1, 0, 0, 1, 0});
    b.accessor(R"("count": 4, "type": "VEC3", )" + sparse(3, corners, 5121, cornerValues));
    // Indices 0 1 2 0 2 3 whose last entry becomes 1; and the same six from zeros.
    const std::size_t indices = b.view<std::uint16_t>({0, 1, 2, 0, 2, 3});
    const std::size_t last = b.view<std::uint32_t>({5});
    const std::size_t one = b.view<std::uint16_t>({1});
    b.accessor(R"("bufferView": )" + std::to_string(indices) + R"(, "componentType": 5123, "count": 6,
                  "type": "SCALAR", )" +
               sparse(1, last, 5125, one));
    const std::size_t all = b.view<std::uint8_t>({0, 1, 2, 3, 4, 5});
    b.accessor(R"("componentType": 5123, "count": 6, "type": "SCALAR", )" + sparse(6, all, 5121, indices));
    // Zeros alone: one triangle at the origin.
    b.accessor(R"("count": 3, "type": "VEC3")");
    // Texture coordinates as normalized unsigned bytes.
    const std::size_t uv = b.view<std::uint8_t>({0, 255, 255, 0, 255, 255, 0, 0});
    b.accessor(R"("bufferView": )" + std::to_string(uv) +
               R"(, "componentType": 5121, "normalized": true, "count": 4, "type": "VEC2")");
    // Animations: key times 0 1 2 with outputs 0, 1, 2 along x whose last
    // becomes 8; and key times {0, 2} with outputs {0, 4} along x from zeros.
    const std::size_t times = b.view<float>({0, 1, 2});
    const std::size_t xs = b.view<float>({0, 0, 0, 1, 0, 0, 2, 0, 0});
    const std::size_t eight = b.view<float>({8, 0, 0});
    const std::size_t second = b.view<std::uint8_t>({1});
    const std::size_t two = b.view<float>({2});
    const std::size_t four = b.view<float>({4, 0, 0});
    b.accessor(R"("bufferView": )" + std::to_string(times) + R"(, "count": 3, "type": "SCALAR")");  // 6
    b.accessor(R"("bufferView": )" + std::to_string(xs) + R"(, "count": 3, "type": "VEC3", )" +
               sparse(1, b.view<std::uint8_t>({2}), 5121, eight));                   // 7
    b.accessor(R"("count": 2, "type": "SCALAR", )" + sparse(1, second, 5121, two));  // 8
    b.accessor(R"("count": 2, "type": "VEC3", )" + sparse(1, second, 5121, four));   // 9
    // Inverse bind matrices: two identities whose second becomes a translation
    // by (0, -3, 0); and from zeros, the second only.
    std::vector<float> identities(32, 0.0f), shift(16, 0.0f);
    for (int k = 0; k < 4; ++k) identities[5 * k] = identities[16 + 5 * k] = shift[5 * k] = 1.0f;
    shift[13] = -3.0f;
    const std::size_t shiftView = b.view(shift);
    b.accessor(R"("bufferView": )" + std::to_string(b.view(identities)) +
               R"(, "count": 2, "type": "MAT4", )" + sparse(1, second, 5121, shiftView));  // 10
    b.accessor(R"("count": 2, "type": "MAT4", )" + sparse(1, second, 5121, shiftView));    // 11
    GLTFAsset* model = load(b.text(R"(
      "meshes": [{"name": "viewBacked", "primitives": [{"attributes": {"POSITION": 0, "TEXCOORD_0": 5}, "indices": 2}]},
                 {"name": "viewless", "primitives": [{"attributes": {"POSITION": 1}, "indices": 3}]},
                 {"name": "zeros", "primitives": [{"attributes": {"POSITION": 4}}]}],
      "nodes": [{"name": "a", "mesh": 0}, {"name": "b", "mesh": 1}, {"name": "c", "mesh": 2}],
      "skins": [{"name": "viewBacked", "joints": [0, 1], "inverseBindMatrices": 10},
                {"name": "viewless", "joints": [0, 1], "inverseBindMatrices": 11}],
      "animations": [{"name": "viewBacked", "samplers": [{"input": 6, "output": 7}],
                      "channels": [{"sampler": 0, "target": {"node": 0, "path": "translation"}}]},
                     {"name": "viewless", "samplers": [{"input": 8, "output": 9}],
                      "channels": [{"sampler": 0, "target": {"node": 0, "path": "translation"}}]}])"));
    const std::string log = takeLog();
    EXPECT_EQ(log.find("[Error]"), std::string::npos) << log;
    EXPECT_EQ(log.find("Animation"), std::string::npos) << log;
    for (const GLTFAccessor* a : model->accessors) EXPECT_TRUE(a->valid);

    std::vector<ostrel::Triangle> triangles;
    model->forEach([&](ostrel::Triangle& t) { return triangles.push_back(t), 0; });
    const float expected[][3][3] = {
        {{0, 0, 0}, {5, 0, 0}, {1, 1, 0}}, {{0, 0, 0}, {1, 1, 0}, {5, 0, 0}},  // viewBacked
        {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}, {{0, 0, 0}, {1, 1, 0}, {0, 1, 0}},  // viewless
        {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}},                                     // zeros
    };
    ASSERT_EQ(triangles.size(), std::size(expected));
    for (std::size_t i = 0; i < triangles.size(); ++i) {
        SCOPED_TRACE(i);
        for (int j = 0; j < 3; ++j)
            expectVec(triangles[i].v[j], expected[i][j][0], expected[i][j][1], expected[i][j][2]);
    }
    // Normalized texture coordinates reach the walk (it gave (0, 0) for any but floats).
    const Vector2f uvs[] = {{0, 1}, {1, 0}, {1, 1}};
    for (int j = 0; j < 3; ++j) {
        EXPECT_FLOAT_EQ(triangles[0].t[j].x, uvs[j].x) << j;
        EXPECT_FLOAT_EQ(triangles[0].t[j].y, uvs[j].y) << j;
    }

    const struct {
        const char* animation;
        double elapsed;
        float x;
    } samples[] = {{"viewBacked", 1.5, 4.5f},
                   {"viewBacked", 0.5, 0.5f},
                   {"viewless", 1.0, 2.0f},
                   {"viewless", 0.5, 1.0f}};
    for (const auto& s : samples) {
        SCOPED_TRACE(std::string(s.animation) + " at " + std::to_string(s.elapsed));
        const GLTFAnimationSampler& sampler = *model->findAnimation(s.animation)->samplers[0];
        EXPECT_FLOAT_EQ(sampler.endTime(), 2.0f);
        Vector3f v;
        ASSERT_TRUE(sampler.sample(Time{0.0, s.elapsed}, v));
        expectVec(v, s.x, 0, 0);
    }

    for (const char* name : {"viewBacked", "viewless"}) {
        SCOPED_TRACE(name);
        const GLTFSkin& skin = *model->findSkin(name);
        ASSERT_EQ(skin.inverseBindMatrices.size(), 2u);
        EXPECT_EQ(skin.inverseBindMatrices[0][0], name == std::string("viewless") ? 0.0f : 1.0f);
        EXPECT_EQ(skin.inverseBindMatrices[0][12], 0.0f);
        expectVec(skin.inverseBindMatrices[1].transformPoint(Vector3f(1, 2, 3)), 1, -1, 3);
    }
}

// Elements of an accessor without a view count against the model's memory
// limit before they are made: a count of four billion is an error, not an
// allocation, and so is one that would pass a small limit. Such accessors
// named buffer view 0 instead ("Can't create accessor for nonexistent buffer
// view 0" without views, or the wrong bytes with them).
// component() and index() read an element's integers within the accessor
// only: past its count or its components they give 0, though its view holds
// bytes beyond (the next elements' worth), which a slip would read.
TEST_F(GLTFAccessorTest, ComponentsAndIndicesPastTheCountOrTheComponentsReadZero) {
    GLTFBuilder b;
    const std::size_t view = b.view<std::uint16_t>({1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    const std::string over = R"("bufferView": )" + std::to_string(view) + R"(, "componentType": 5123, )";
    b.accessor(over + R"("count": 2, "type": "VEC2")");
    b.accessor(over + R"("count": 3, "type": "SCALAR")");
    const GLTFAsset* asset = load(b.text());
    const GLTFAccessor& pairs = *asset->accessors[0];
    const GLTFAccessor& indices = *asset->accessors[1];
    ASSERT_TRUE(pairs.valid);
    ASSERT_TRUE(indices.valid);
    const struct {
        const char* name;
        std::uint32_t read, expected;
    } cases[] = {
        {"component(0, 0)", pairs.component(0, 0), 1},
        {"component(1, 1)", pairs.component(1, 1), 4},
        {"component(count, 0)", pairs.component(2, 0), 0},
        {"component(0, components)", pairs.component(0, 2), 0},
        {"component(count - 1, components)", pairs.component(1, 2), 0},
        {"index(0)", indices.index(0), 1},
        {"index(count - 1)", indices.index(2), 3},
        {"index(count)", indices.index(3), 0},
    };
    for (const auto& c : cases) EXPECT_EQ(c.read, c.expected) << c.name;
}

TEST_F(GLTFAccessorTest, ElementsOfViewlessAccessorsCountAgainstTheMemoryLimit) {
    const std::size_t before = testsupport::heapInUse();
    GLTFAsset* huge =
        load(R"({"accessors": [{"count": 4000000000, "type": "MAT4"}, {"count": 3, "type": "VEC3"}]})");
    EXPECT_LT(testsupport::heapInUse() - before, std::size_t{1} << 20);
    std::string log = takeLog();
    EXPECT_THAT(log, HasSubstr("[Error] Accessor 0 would pass the model's memory limit of 1073741824 bytes"));
    EXPECT_EQ(occurrences(log, "[Error]"), 1u) << log;
    EXPECT_FALSE(huge->accessors[0]->valid);
    EXPECT_TRUE(huge->accessors[1]->valid);
    EXPECT_EQ(huge->memoryHeld, 36u);

    GLTFAsset* small = load(R"({"accessors": [{"count": 100, "type": "VEC3"}, {"count": 100, "type": "VEC3"},
                                              {"count": 10, "type": "VEC3"}]})",
                            2000);
    log = takeLog();
    EXPECT_THAT(log, HasSubstr("[Error] Accessor 1 would pass the model's memory limit of 2000 bytes"));
    EXPECT_EQ(occurrences(log, "[Error]"), 1u) << log;
    EXPECT_TRUE(small->accessors[0]->valid);
    EXPECT_FALSE(small->accessors[1]->valid);
    EXPECT_TRUE(small->accessors[2]->valid);
    EXPECT_EQ(small->memoryHeld, 1320u);
}

// Every malformed sparse block, on an accessor with a view and on one without,
// logs one error naming the accessor and leaves it not usable. Sparse blocks
// were not read at all, so such accessors were taken as valid.
TEST_F(GLTFAccessorTest, MalformedSparseBlocksMakeTheAccessorUnusable) {
    GLTFBuilder b;
    b.view<float>({0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0});                          // 0: the accessor's own
    b.view<std::uint16_t>({1, 3});                                                // 1: good indices
    b.view<float>({5, 0, 0, 0, 5, 0});                                            // 2: their values
    b.view<std::uint16_t>({3, 1});                                                // 3: decreasing
    b.view<std::uint16_t>({2, 2});                                                // 4: repeated
    b.view<std::uint16_t>({1, 4});                                                // 5: past the count
    b.views.push_back(R"({"buffer": 0, "byteOffset": 4096, "byteLength": 24})");  // 6: outside the buffer
    const std::string values = R"("values": {"bufferView": 2})";
    auto block = [&](const std::string& count, const std::string& indices, const std::string& rest = {}) {
        return R"({"count": )" + count + R"(, "indices": )" + indices + ", " +
               (rest.empty() ? values : rest) + "}";
    };
    const std::string good = R"({"bufferView": 1, "componentType": 5123})";
    const struct {
        const char* name;
        std::string sparse;
        std::string error;
    } cases[] = {
        {"not an object", "3", "is not an object"},
        {"no count", R"({"indices": )" + good + ", " + values + "}", "has no count"},
        {"count 0", block("0", good), "count 0 is not from 1 to the accessor's count 4"},
        {"count above the accessor's", block("5", good), "count 5 is not from 1 to the accessor's count 4"},
        {"fractional count", block("1.5", good), "count 1.5 is not from 1 to the accessor's count 4"},
        {"no indices", R"({"count": 2, )" + values + "}", "has no indices"},
        {"no values", R"({"count": 2, "indices": )" + good + "}", "has no values"},
        {"float indices", block("2", R"({"bufferView": 1, "componentType": 5126})"),
         "indices have component type 5126, not an unsigned byte, short or int (5121, 5123, 5125)"},
        {"signed short indices", block("2", R"({"bufferView": 1, "componentType": 5122})"),
         "indices have component type 5122, not an unsigned byte, short or int (5121, 5123, 5125)"},
        {"indices without a component type", block("2", R"({"bufferView": 1})"),
         "indices have no component type"},
        {"indices without a view", block("2", R"({"componentType": 5123})"), "indices name no buffer view"},
        {"indices on a nonexistent view", block("2", R"({"bufferView": 99, "componentType": 5123})"),
         "indices name a nonexistent buffer view 99"},
        {"indices past their view",
         block("2", R"({"bufferView": 1, "byteOffset": 2, "componentType": 5123})"),
         "indices do not fit buffer view 1"},
        {"indices at a negative offset",
         block("2", R"({"bufferView": 1, "byteOffset": -2, "componentType": 5123})"),
         "indices do not fit buffer view 1"},
        {"values without a view", block("2", good, R"("values": {})"), "values name no buffer view"},
        {"values past their view", block("2", good, R"("values": {"bufferView": 2, "byteOffset": 4})"),
         "values do not fit buffer view 2"},
        {"values on a view outside the buffer", block("2", good, R"("values": {"bufferView": 6})"),
         "values do not fit buffer view 6"},
        {"indices decreasing", block("2", R"({"bufferView": 3, "componentType": 5123})"),
         "index 1 (entry 1) is not above the one before it"},
        {"an index repeated", block("2", R"({"bufferView": 4, "componentType": 5123})"),
         "index 2 (entry 1) is not above the one before it"},
        {"an index past the count", block("2", R"({"bufferView": 5, "componentType": 5123})"),
         "index 4 (entry 1) is not below the accessor's count 4"},
    };
    for (const bool viewless : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (viewless ? ", without a view" : ", on a view"));
            GLTFBuilder doc = b;
            doc.accessor(R"("bufferView": 0, "count": 4, "type": "VEC3")");
            doc.accessor(std::string(viewless ? "" : R"("bufferView": 0, )") +
                         R"("count": 4, "type": "VEC3", "sparse": )" + c.sparse);
            GLTFAsset* model = load(
                doc.text(R"("meshes": [{"name": "m", "primitives": [{"attributes": {"POSITION": 1}}]}])"));
            const std::string log = takeLog();
            EXPECT_THAT(log, HasSubstr("[Error] Accessor 1: its sparse block " + c.error +
                                       "; the accessor is not usable"));
            EXPECT_EQ(occurrences(log, "[Error] Accessor"), 1u) << log;
            EXPECT_THAT(log, HasSubstr("Mesh m: the position accessor is not usable"));
            ASSERT_EQ(model->accessors.size(), 2u);
            EXPECT_TRUE(model->accessors[0]->valid);
            EXPECT_FALSE(model->accessors[1]->valid);
            EXPECT_TRUE(model->accessors[1]->getSlice<Vector3f>().empty());
            manager->deleteOwnedObject(model);
        }
    }
}

// Rotations stored as normalized bytes or shorts, signed or not, as gltfpack
// writes them: the sampler took only floats, so such an animation did not play
// at all. Each type reads as glTF converts it, −128 and −32768 as −1, with
// LINEAR and CUBICSPLINE samplers.
TEST_F(GLTFAccessorTest, RotationOutputsOfNormalizedIntegersReadAsGltfConvertsThem) {
    const struct {
        const char* name;
        std::uint32_t type;
        std::vector<std::int32_t> values;  // two rotations, then CUBICSPLINE's six
        Quaternionf first, second;
    } cases[] = {
        {"byte", 5120, {-128, -127, 127, 0, 0, 0, 90, 90}, {-1, -1, 1, 0}, {0, 0, 90 / 127.0f, 90 / 127.0f}},
        {"unsigned byte", 5121, {0, 255, 51, 128, 0, 0, 0, 255}, {0, 1, 0.2f, 128 / 255.0f}, {0, 0, 0, 1}},
        {"short",
         5122,
         {-32768, -32767, 32767, 0, 0, 0, 23170, 23170},
         {-1, -1, 1, 0},
         {0, 0, 23170 / 32767.0f, 23170 / 32767.0f}},
        {"unsigned short",
         5123,
         {0, 65535, 13107, 32768, 0, 0, 0, 65535},
         {0, 1, 0.2f, 32768 / 65535.0f},
         {0, 0, 0, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GLTFBuilder b;
        const std::size_t size = c.type <= 5121 ? 1 : 2;
        std::vector<std::uint8_t> bytes;
        // CUBICSPLINE: in-tangent, value, out-tangent for each key (tangents of 0).
        std::vector<std::int32_t> cubic(24, 0);
        for (int k = 0; k < 4; ++k) cubic[4 + k] = c.values[k], cubic[16 + k] = c.values[4 + k];
        std::vector<std::int32_t> values = c.values;
        values.insert(values.end(), cubic.begin(), cubic.end());
        for (std::int32_t v : values)
            for (std::size_t k = 0; k < size; ++k) bytes.push_back(static_cast<std::uint8_t>(v >> (8 * k)));
        b.accessor(R"("bufferView": )" + std::to_string(b.view<float>({0, 1})) +
                   R"(, "count": 2, "type": "SCALAR")");
        const std::size_t view = b.view(bytes);
        const std::string output = R"("bufferView": )" + std::to_string(view) + R"(, "componentType": )" +
                                   std::to_string(c.type) + R"(, "normalized": true, "type": "VEC4", )";
        b.accessor(output + R"("count": 2)");
        b.accessor(output + R"("count": 6, "byteOffset": )" + std::to_string(8 * size));
        GLTFAsset* model = load(b.text(R"("nodes": [{"name": "joint"}],
          "animations": [{"name": "turn", "samplers": [{"input": 0, "output": 1}, {"input": 0, "output": 2, "interpolation": "CUBICSPLINE"}],
                          "channels": [{"sampler": 0, "target": {"node": 0, "path": "rotation"}},
                                       {"sampler": 1, "target": {"node": 0, "path": "rotation"}}]}])"));
        const std::string log = takeLog();
        // Only the file's one line on cubic splines played as linear: both outputs are read.
        EXPECT_EQ(occurrences(log, "[Warning]"), 1u) << log;
        EXPECT_THAT(log, HasSubstr("uses CUBICSPLINE animation interpolation")) << log;
        EXPECT_EQ(log.find("[Error]"), std::string::npos) << log;
        const GLTFSlice<Quaternionf> read = model->accessors[1]->getSlice<Quaternionf>();
        ASSERT_EQ(read.size(), 2u);
        for (const auto& [k, want] : {std::pair{0, c.first}, std::pair{1, c.second}}) {
            SCOPED_TRACE(k);
            EXPECT_EQ(read[k].x, want.x);
            EXPECT_EQ(read[k].y, want.y);
            EXPECT_EQ(read[k].z, want.z);
            EXPECT_EQ(read[k].w, want.w);
        }
        for (const GLTFAnimationSampler* sampler : model->findAnimation("turn")->samplers) {
            SCOPED_TRACE(sampler->interpolation);
            for (const double t : {0.0, 0.5}) {
                Quaternionf q;
                ASSERT_TRUE(sampler->sample(Time{0.0, t}, q));
                const Quaternionf want = ostrel::quaternion::slerp(c.first, c.second, static_cast<float>(t));
                EXPECT_FLOAT_EQ(q.x, want.x);
                EXPECT_FLOAT_EQ(q.y, want.y);
                EXPECT_FLOAT_EQ(q.z, want.z);
                EXPECT_FLOAT_EQ(q.w, want.w);
            }
        }
    }
}

// An output the players cannot read logs one warning when the file is loaded,
// naming the animation and the channel, and nothing while it plays; the
// channel changes nothing. Such channels did nothing without a word.
TEST_F(GLTFAccessorTest, AnOutputThatCannotBeReadWarnsOncePerChannel) {
    const struct {
        const char* name;
        const char* path;
        std::string input;   // accessor members
        std::string output;  // accessor members
        const char* interpolation;
        const char* warning;  // empty: none
    } cases[] = {
        {"short rotations, not normalized", "rotation", R"("bufferView": 0, "count": 3, "type": "SCALAR")",
         R"("bufferView": 1, "componentType": 5122, "count": 3, "type": "VEC4")", "LINEAR",
         "its output cannot be read (short, not normalized)"},
        {"unsigned int rotations", "rotation", R"("bufferView": 0, "count": 3, "type": "SCALAR")",
         R"("bufferView": 1, "componentType": 5125, "normalized": true, "count": 3, "type": "VEC4")",
         "LINEAR", "its output cannot be read (unsigned int)"},
        {"normalized short translations", "translation", R"("bufferView": 0, "count": 3, "type": "SCALAR")",
         R"("bufferView": 1, "componentType": 5122, "normalized": true, "count": 4, "type": "VEC3")",
         "LINEAR", "its output cannot be read (short; this path is read from floats only)"},
        {"rotations of three components", "rotation", R"("bufferView": 0, "count": 3, "type": "SCALAR")",
         R"("bufferView": 1, "count": 3, "type": "VEC3")", "LINEAR",
         "its output cannot be read (VEC3, not VEC4)"},
        {"key times of shorts", "scale",
         R"("bufferView": 1, "componentType": 5123, "count": 3, "type": "SCALAR")",
         R"("bufferView": 1, "count": 3, "type": "VEC3")", "LINEAR",
         "its key times cannot be read (SCALAR of unsigned short, not SCALAR of float)"},
        {"key times that do not fit their view", "scale", R"("bufferView": 0, "count": 30, "type": "SCALAR")",
         R"("bufferView": 1, "count": 3, "type": "VEC3")", "LINEAR",
         "its key times cannot be read (their accessor is not usable)"},
        {"fewer outputs than keys", "scale", R"("bufferView": 0, "count": 3, "type": "SCALAR")",
         R"("bufferView": 1, "count": 2, "type": "VEC3")", "LINEAR",
         "its output cannot be read (2 values for 3 keys)"},
        {"CUBICSPLINE with one output per key", "rotation",
         R"("bufferView": 0, "count": 3, "type": "SCALAR")", R"("bufferView": 1, "count": 3, "type": "VEC4")",
         "CUBICSPLINE", "its output cannot be read (3 values for 3 keys of CUBICSPLINE, three per key)"},
        {"float rotations", "rotation", R"("bufferView": 0, "count": 3, "type": "SCALAR")",
         R"("bufferView": 1, "count": 3, "type": "VEC4")", "LINEAR", ""},
        {"normalized unsigned short rotations", "rotation",
         R"("bufferView": 0, "count": 3, "type": "SCALAR")",
         R"("bufferView": 1, "componentType": 5123, "normalized": true, "count": 3, "type": "VEC4")",
         "LINEAR", ""},
        {"weights (not played)", "weights", R"("bufferView": 0, "count": 3, "type": "SCALAR")",
         R"("bufferView": 1, "componentType": 5122, "count": 3, "type": "VEC4")", "LINEAR", ""},
    };
    for (const bool named : {true, false}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (named ? "" : ", unnamed"));
            GLTFBuilder b;
            b.view<float>({0, 1, 2});
            b.view<float>(std::vector<float>(48, 0.5f));
            b.accessor(c.input);
            b.accessor(c.output);
            GLTFAsset* model = load(b.text(
                std::string(R"("nodes": [{"name": "joint"}], "skins": [{"joints": [0]}], "animations": [{)") +
                (named ? R"("name": "walk", )" : "") +
                R"("samplers": [{"input": 0, "output": 1, "interpolation": ")" + c.interpolation +
                R"("}], "channels": [{"sampler": 0, "target": {"node": 0, "path": "weights"}},
                  {"sampler": 0, "target": {"node": 0, "path": ")" +
                c.path + R"("}}]}])"));
            std::string log = takeLog();
            if (*c.warning == '\0') {
                EXPECT_EQ(occurrences(log, "[Warning] Animation"), 0u) << log;
            } else {
                EXPECT_THAT(log, HasSubstr(std::string("[Warning] Animation ") + (named ? "walk" : "0") +
                                           ", channel 1 (" + c.path + "): " + c.warning));
                EXPECT_EQ(occurrences(log, "[Warning] Animation"), 1u) << log;
            }
            // Playing logs nothing more.
            GLTFPose pose(model->skins[0], model->animations[0], nullptr);
            pose.reset();
            pose.play();
            for (int i = 0; i < 8; ++i) pose.update(Time{0.25, 0.0});
            EXPECT_EQ(takeLog(), "");
            manager->deleteOwnedObject(model);
        }
    }
}

}  // namespace
}  // namespace corvale
