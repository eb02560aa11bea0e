// Textured materials and glTF models through the deferred passes on a 64×64
// view, read back from the G-buffer and the radiance: each kind of texture
// (normal, roughness-metallic, emission, height) and a skinned mesh against
// the same surface drawn without it, a glTF model's indexed and unindexed
// primitives, each in its own material, and its primitives in other modes.

#include <corvale/core/vfs.h>
#include <corvale/graphics/entity.h>
#include <corvale/graphics/framebuffer.h>
#include <corvale/graphics/gbuffer.h>
#include <corvale/graphics/light.h>
#include <corvale/graphics/material.h>
#include <corvale/graphics/shapes.h>
#include <corvale/graphics/texture.h>
#include <corvale/graphics/world.h>
#include <corvale/render/deferred.h>
#include <corvale/resource/asset.h>
#include <corvale/resource/gltf/animation.h>
#include <corvale/resource/gltf/gltf.h>

#include "support/data_folder.h"
#include "support/deferred_scene.h"
#include "support/gl_context.h"
#include "support/gltf_model.h"
#include "support/gltf_writer.h"
#include "support/render_host.h"
#include "support/render_target.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace corvale {
namespace {

using ostrel::Color4f;
using ostrel::Vector3f;
using testsupport::GlContext;
using testsupport::Rgba;

constexpr int side = GlContext::width;
constexpr float byte = 1.0f / 255.0f;
const float tan30 = std::tan(3.14159265f / 6.0f);

// A texel byte of a normal map as the shader decodes it.
float decoded(std::uint8_t b) {
    return static_cast<float>(b) / 255.0f * 2.0f - 1.0f;
}

// The point at depth `depth` seen through the centre of pixel (x, y) by the
// camera at the origin (60° vertical field of view, square view).
Vector3f pointSeenAt(int x, int y, float depth) {
    const auto off = [&](int p) { return ((static_cast<float>(p) + 0.5f) / 32.0f - 1.0f) * tan30 * depth; };
    return Vector3f(off(x), off(y), -depth);
}

// The pixel column or row where the coordinate c (in units, at `depth`) falls.
int pixelAt(float c, float depth) {
    return static_cast<int>(std::floor(32.0f + c / (depth * tan30) * 32.0f));
}

// What the surface passes leave: the G-buffer's targets and the radiance.
enum Target { colour, normal, terms, emission, radiance, targetCount };
constexpr const char* targetNames[targetCount] = {"colour", "normal", "terms", "emission", "radiance"};

struct Frame {
    std::array<std::vector<Rgba>, targetCount> images;
    const Rgba& at(Target t, int x, int y) const { return images[t][static_cast<std::size_t>(y * side + x)]; }
};

std::vector<Rgba> readImage(GLuint framebuffer, int attachment) {
    std::vector<Rgba> texels(static_cast<std::size_t>(side * side));
    gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
    gl.glReadBuffer(static_cast<GLenum>(GL_COLOR_ATTACHMENT0 + attachment));
    gl.glReadPixels(0, 0, side, side, GL_RGBA, GL_FLOAT, texels.data());
    gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    return texels;
}

void expectNear(const Rgba& got, const Rgba& want, float tolerance, const std::string& what) {
    for (std::size_t i = 0; i < 4; ++i) EXPECT_NEAR(got[i], want[i], tolerance) << what << " channel " << i;
}

// What one frame's setup works on: a fresh material with the fixture's factors
// on a box whose front face (z = -4.5) fills the middle of the view.
struct Scene {
    ostrel::Owner* owner;
    Material* material;
    Entity* box;
    // Entities the setup put into the world besides the box; taken out after the frame.
    std::vector<Entity*> shown;

    // A w × h texture of RGBA bytes (or floats), filtered linearly, clamped.
    Texture* texture(std::uint32_t w, std::uint32_t h, std::vector<std::uint8_t> bytes,
                     GLenum internalFormat = GL_RGBA8, GLenum type = GL_UNSIGNED_BYTE) {
        Texture* t = testsupport::makeTexture2D(owner, w, h, GL_RGBA, internalFormat, type, bytes);
        t->wrapS = t->wrapT = GL_CLAMP_TO_EDGE;
        return t;
    }
    Texture* texel(std::uint8_t r, std::uint8_t g, std::uint8_t b) { return texture(1, 1, {r, g, b, 255}); }
};

class DeferredMaterialsGlTest : public testsupport::RenderTargetGlTest {
protected:
    void SetUp() override {
        RenderTargetGlTest::SetUp();
        testsupport::useRepositoryDataFolder();
        gl.glEnable(GL_DEPTH_TEST);
        root = std::make_unique<ostrel::Owner>(nullptr);
        const testsupport::DeferredScene scene(host, root.get(), Color4f(0.0f, 0.0f, 0.0f, 1.0f));
        world = scene.world;
        renderer = scene.renderer;
        // A sun from the front right: (sin 30°, 0, cos 30°) towards the light.
        auto* sun = new Light(world);
        sun->type = Light::sunType;
        sun->setRotation(0.0f, 30.0f, 0.0f);
        boxMesh = new ShapeBox(Vector3f(1.0f, 1.0f, 0.5f), root.get());
        models = new AssetManager(nullptr, vfs, root.get());
    }
    void TearDown() override {
        root.reset();
        RenderTargetGlTest::TearDown();
    }

    GLTFAsset* loadModel(const std::string& json) { return testsupport::loadGLTFModel(*models, json); }

    // One frame of a fresh scene after the setup, read back.
    Frame draw(const std::function<void(Scene&)>& setup) {
        auto* material = new Material(root.get());
        material->linearColor = true;
        material->baseColorFactor = Color4f(0.8f, 0.4f, 0.2f, 1.0f);
        material->roughnessFactor = 0.6f;
        material->metallicFactor = 0.2f;
        auto* box = new Entity(world);
        box->drawable = boxMesh;
        box->material = material;
        box->position = Vector3f(0.0f, 0.0f, -5.0f);
        Scene scene{root.get(), material, box, {}};
        setup(scene);
        for (std::size_t i = 0; i < world->entities.length(); ++i) world->entities[i]->update(Time{0.0, 0.0});
        renderer->update(Time{1.0 / 60.0, 0.0});
        renderer->render();
        Frame frame;
        for (int t = colour; t <= emission; ++t)
            frame.images[t] = readImage(renderer->gbuffer->framebuffer(), t);
        frame.images[radiance] = readImage(renderer->radianceBuffer->framebufferName(), 0);
        delete box;
        for (Entity* e : scene.shown) world->remove(e);
        return frame;
    }

    // One frame of the model's node alone (no frame when the model has none such).
    Frame drawModelNode(const std::string& json, std::string_view name) {
        GLTFNode* node = loadModel(json)->findNode(name);
        if (node == nullptr) {
            ADD_FAILURE() << "no node " << name;
            return {};
        }
        return draw([&](Scene& s) {
            s.box->visible = false;
            world->add(node->entity);
            s.shown.push_back(node->entity);
        });
    }

    testsupport::SizedHost host{side, side};
    std::unique_ptr<ostrel::Owner> root;
    VirtualFileSystem vfs;
    World* world = nullptr;
    DeferredRenderer* renderer = nullptr;
    ShapeBox* boxMesh = nullptr;
    AssetManager* models = nullptr;
};

// A square sheet of half-size 0.9 at z = -4.5, skinned to two joints: every
// vertex weighs joint 0 (at the sheet's place) and joint 1 (one unit along x
// from it) by half each, so the pose moves the sheet by half a unit along x.
// The joints place a skinned mesh, whatever its node's own transformation.
std::string skinnedSheet() {
    testsupport::BinaryData data;
    const float h = 0.9f;
    const std::size_t positions = data.append<float>({-h, -h, 0, h, -h, 0, h, h, 0, -h, h, 0});
    const std::size_t normals = data.append<float>({0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1});
    const std::size_t joints = data.append<std::uint8_t>({0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0});
    std::vector<float> weights;
    for (int v = 0; v < 4; ++v) weights.insert(weights.end(), {0.5f, 0.5f, 0.0f, 0.0f});
    const std::size_t weightsAt = data.append<float>(weights);
    const std::size_t indices = data.append<std::uint16_t>({0, 1, 2, 0, 2, 3});
    std::vector<float> inverseBind(32, 0.0f);
    for (int m = 0; m < 2; ++m)
        for (int k = 0; k < 4; ++k) inverseBind[static_cast<std::size_t>(16 * m + 5 * k)] = 1.0f;
    const std::size_t bind = data.append<float>(inverseBind);
    const auto view = [](std::size_t offset, std::size_t length) {
        return R"({"buffer": 0, "byteOffset": )" + std::to_string(offset) + R"(, "byteLength": )" +
               std::to_string(length) + "}";
    };
    return R"({"buffers": [{"uri": ")" + data.dataURI() + R"("}],
      "bufferViews": [)" +
           view(positions, 48) + "," + view(normals, 48) + "," + view(joints, 16) + "," +
           view(weightsAt, 64) + "," + view(indices, 12) + "," + view(bind, 128) + R"(],
      "accessors": [{"bufferView": 0, "count": 4, "type": "VEC3"}, {"bufferView": 1, "count": 4, "type": "VEC3"},
                    {"bufferView": 2, "componentType": 5121, "count": 4, "type": "VEC4"},
                    {"bufferView": 3, "count": 4, "type": "VEC4"},
                    {"bufferView": 4, "componentType": 5123, "count": 6, "type": "SCALAR"},
                    {"bufferView": 5, "count": 2, "type": "MAT4"}],
      "meshes": [{"name": "sheet", "primitives": [{"attributes": {"POSITION": 0, "NORMAL": 1, "JOINTS_0": 2,
                                                               "WEIGHTS_0": 3}, "indices": 4}]}],
      "nodes": [{"name": "sheet", "mesh": 0, "skin": 0, "translation": [0, 0, -4.5]},
                {"name": "hip", "translation": [0, 0, -4.5]}, {"name": "knee", "translation": [1, 0, -4.5]}],
      "skins": [{"joints": [1, 2], "inverseBindMatrices": 5}]})";
}

// Each case draws the surface plainly, then with the texture (or the skin),
// then, where one exists, a stand-in: the same surface without the texture
// and the texture's effect put into the factors (or the position) instead.
// The textured frame must differ from the plain one as the texture says, and
// match the stand-in on every pixel of every target.
TEST_F(DeferredMaterialsGlTest, TexturesAndSkinsChangeTheSurfaceAsTheirFactorsWould) {
    // The ramp a parallax case looks through: red (and green and blue) rise
    // from 0 to 1 over 16 texels along u, linearly between texel centres.
    constexpr int rampTexels = 16;
    const auto ramp = [](float u) {
        return std::clamp((u * rampTexels - 0.5f) / (rampTexels - 1), 0.0f, 1.0f);
    };
    const auto rampTexture = [](Scene& s) {
        std::vector<float> texels;
        for (int i = 0; i < rampTexels; ++i) {
            const float v = static_cast<float>(i) / (rampTexels - 1);
            texels.insert(texels.end(), {v, v, v, 1.0f});
        }
        std::vector<std::uint8_t> bytes(texels.size() * sizeof(float));
        std::memcpy(bytes.data(), texels.data(), bytes.size());
        s.material->baseColorFactor = Color4f(1.0f, 1.0f, 1.0f, 1.0f);
        s.material->baseColorTexture = s.texture(rampTexels, 1, bytes, GL_RGBA32F, GL_FLOAT);
        s.material->heightFactor = 1.0f;
        s.material->parallaxScale = 0.5f;
    };
    // Where the face seen at (x, 32) samples the ramp: u across the face, and
    // the direction to the eye in the face's tangent frame (u runs along x).
    const auto faceU = [](int x) { return (pointSeenAt(x, 32, 4.5f).x + 1.0f) * 0.5f; };
    const auto eyeInTangentSpace = [](int x) {
        const Vector3f p = pointSeenAt(x, 32, 4.5f);
        return Vector3f(-p.x, -p.y, -p.z) * (1.0f / std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z));
    };
    // The parallax cases check two pixels either side of the middle, where the
    // eye is seen at opposite slants.
    const auto expectParallax = [&](const Frame& plain, const Frame& textured,
                                    const std::function<float(const Vector3f& eye)>& shift) {
        for (const int x : {24, 40}) {
            SCOPED_TRACE(testing::Message() << "column " << x);
            const float u = faceU(x);
            EXPECT_NEAR(plain.at(colour, x, 32)[0], ramp(u), 1.5f * byte);
            const float moved = shift(eyeInTangentSpace(x));
            EXPECT_NEAR(textured.at(colour, x, 32)[0], ramp(u + moved), 2.0f * byte);
            // More than four bytes' worth: the tolerance cannot hide which way it went.
            EXPECT_GT(std::abs(textured.at(colour, x, 32)[0] - plain.at(colour, x, 32)[0]), 4.0f * byte);
        }
    };

    GLTFAsset* model = loadModel(skinnedSheet());
    GLTFNode* sheet = model->findNode("sheet");
    ASSERT_NE(sheet, nullptr);
    ASSERT_NE(sheet->skin, nullptr);
    auto* pose = new GLTFPose(sheet->skin, nullptr, root.get());
    pose->update(Time{0.0, 0.0});
    const auto showSheet = [&](Scene& s, const SkinPose* skin, float x) {
        s.box->visible = false;
        sheet->entity->material = s.material;
        sheet->entity->drawObject = skin;
        sheet->entity->position = Vector3f(x, 0.0f, -4.5f);
        world->add(sheet->entity);
        s.shown.push_back(sheet->entity);
    };

    const auto nothing = [](Scene&) {};
    struct Case {
        const char* name;
        std::function<void(Scene&)> plain, textured, standIn;
        std::function<void(const Frame& plain, const Frame& textured)> changed;
    };
    // A height map of one grey level over the ramp, against the ramp alone.
    const auto parallaxCase = [&](const char* name, ParallaxMode mode, std::uint8_t height,
                                  const std::function<float(const Vector3f& eye)>& shift) {
        const auto plain = [=](Scene& s) {
            rampTexture(s);
            s.material->parallaxMode = mode;
        };
        const auto textured = [=](Scene& s) {
            plain(s);
            s.material->heightTexture = s.texel(height, height, height);
        };
        return Case{name, plain, textured, nullptr,
                    [=](const Frame& p, const Frame& t) { expectParallax(p, t, shift); }};
    };
    const Case cases[] = {
        {"normal map turned towards the sun", nothing,
         [](Scene& s) { s.material->normalTexture = s.texel(191, 128, 238); },
         // The green channel is flipped (invertNormalY is set by default).
         [](Scene& s) { s.material->normalFactor = Vector3f(decoded(191), -decoded(128), decoded(238)); },
         [](const Frame& plain, const Frame& textured) {
             expectNear(plain.at(normal, 32, 32), {0.0f, 0.0f, 1.0f, 1.0f}, 2e-3f, "flat normal");
             expectNear(textured.at(normal, 32, 32), {0.5f, 0.0f, 0.866f, 1.0f}, 6e-3f, "mapped normal");
             // Turned 30° towards the sun, the face takes its light head on: cos 0 over cos 30°.
             EXPECT_GT(textured.at(radiance, 32, 32)[0], 1.1f * plain.at(radiance, 32, 32)[0]);
         }},
        {"normal map leaning up", nothing,
         [](Scene& s) { s.material->normalTexture = s.texel(128, 191, 238); },
         [](Scene& s) { s.material->normalFactor = Vector3f(decoded(128), -decoded(191), decoded(238)); },
         [](const Frame&, const Frame& textured) {
             // Green is up in the picture, and the texture's v runs down the face.
             EXPECT_NEAR(textured.at(normal, 32, 32)[1], 0.5f, 6e-3f);
         }},
        {"normal map with its green channel as stored", [](Scene& s) { s.material->invertNormalY = false; },
         [](Scene& s) {
             s.material->invertNormalY = false;
             s.material->normalTexture = s.texel(128, 191, 238);
         },
         [](Scene& s) {
             s.material->invertNormalY = false;
             s.material->normalFactor = Vector3f(decoded(128), decoded(191), decoded(238));
         },
         [](const Frame&, const Frame& textured) {
             EXPECT_NEAR(textured.at(normal, 32, 32)[1], -0.5f, 6e-3f);
         }},
        // Factors of 1 with the map, as models give them: the map alone decides.
        {"roughness-metallic map",
         [](Scene& s) { s.material->roughnessFactor = s.material->metallicFactor = 1.0f; },
         // Roughness in green, metallic in blue; the red channel is not read.
         [](Scene& s) {
             s.material->roughnessFactor = s.material->metallicFactor = 1.0f;
             s.material->roughnessMetallicTexture = s.texel(255, 153, 51);
         },
         [](Scene& s) {
             s.material->roughnessFactor = 0.6f;
             s.material->metallicFactor = 0.2f;
         },
         [](const Frame& plain, const Frame& textured) {
             expectNear(plain.at(terms, 32, 32), {1.0f, 1.0f, 1.0f, 0.0f}, byte, "plain terms");
             expectNear(textured.at(terms, 32, 32), {1.0f, 0.6f, 0.2f, 0.0f}, byte, "mapped terms");
             // A metal that the map makes mostly dielectric shows its diffuse colour.
             EXPECT_GT(textured.at(radiance, 32, 32)[0], 2.0f * plain.at(radiance, 32, 32)[0]);
         }},
        {"emission map",
         [](Scene& s) {
             s.material->emissionFactor = Color4f(0.5f, 0.25f, 1.0f, 1.0f);
             s.material->emissionEnergy = 2.0f;
         },
         [](Scene& s) {
             s.material->emissionFactor = Color4f(0.5f, 0.25f, 1.0f, 1.0f);
             s.material->emissionEnergy = 2.0f;
             s.material->emissionTexture = s.texel(255, 102, 51);
         },
         [](Scene& s) {
             s.material->emissionFactor = Color4f(0.5f, 0.1f, 0.2f, 1.0f);
             s.material->emissionEnergy = 2.0f;
         },
         [](const Frame& plain, const Frame& textured) {
             expectNear(textured.at(emission, 32, 32), {1.0f, 0.2f, 0.4f, 1.0f}, 2e-3f, "mapped emission");
             // The emission pass adds it to the lit surface: only the emission differs.
             const Rgba lit = plain.at(radiance, 32, 32), mapped = textured.at(radiance, 32, 32);
             EXPECT_NEAR(mapped[0] - lit[0], 0.0f, 2e-3f);
             EXPECT_NEAR(mapped[1] - lit[1], 0.2f - 0.5f, 2e-3f);
             EXPECT_NEAR(mapped[2] - lit[2], 0.4f - 2.0f, 4e-3f);
         }},
        // Offset mapping from the base plane: a height of 1 shows the texel
        // (scale × 1 + bias) further towards the eye.
        parallaxCase("height map, offset", ParallaxMode::ParallaxSimple, 255,
                     [](const Vector3f& eye) { return (0.5f - 0.01f) * eye.x; }),
        // Occlusion mapping from the top plane: at a height of one half the ray
        // goes half the depth into the surface, away from the eye.
        parallaxCase("height map, occlusion", ParallaxMode::ParallaxOcclusionMapping, 128,
                     [](const Vector3f& eye) { return -0.5f * 0.5f * eye.x / eye.z; }),
        {"skinned mesh", [&](Scene& s) { showSheet(s, nullptr, 0.0f); },
         [&](Scene& s) { showSheet(s, &pose->skinPose, 0.0f); },
         [&](Scene& s) { showSheet(s, nullptr, 0.5f); },
         [](const Frame& plain, const Frame& textured) {
             // Half a unit to the right: columns between each old edge and its new place.
             const int left = pixelAt(-0.9f + 0.25f, 4.5f), right = pixelAt(0.9f + 0.25f, 4.5f);
             EXPECT_EQ(plain.at(colour, left, 32)[3], 1.0f);
             EXPECT_EQ(textured.at(colour, left, 32)[3], 0.0f);
             EXPECT_EQ(plain.at(colour, right, 32)[3], 0.0f);
             EXPECT_EQ(textured.at(colour, right, 32)[3], 1.0f);
         }},
    };
    const float tolerance[targetCount] = {1.5f * byte, 2e-3f, 1.5f * byte, 2e-3f, 2e-3f};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Frame plain = draw(c.plain);
        const Frame textured = draw(c.textured);
        c.changed(plain, textured);
        if (!c.standIn) continue;
        const Frame standIn = draw(c.standIn);
        for (int t = 0; t < targetCount; ++t) {
            int mismatches = 0;
            for (std::size_t i = 0; i < textured.images[t].size(); ++i)
                for (std::size_t k = 0; k < 4; ++k) {
                    const float a = textured.images[t][i][k], b = standIn.images[t][i][k];
                    if (std::abs(a - b) > tolerance[t] * std::max(1.0f, std::abs(b)) && mismatches++ < 3)
                        ADD_FAILURE() << targetNames[t] << " at pixel " << i % side << ", " << i / side
                                      << " channel " << k << ": " << a << " against " << b;
                }
            EXPECT_EQ(mismatches, 0) << targetNames[t];
        }
    }
    const std::string log = takeLog();
    EXPECT_EQ(log.find("[Error]"), std::string::npos) << log;
}

// The positions of four quads of half-size 0.45 around (±0.55, ±0.55), quad q
// (upper left, upper right, lower left, lower right) through its corners in
// the order corners[q] gives: 0 lower left, 1 lower right, 2 upper right, 3
// upper left.
std::vector<float> quadPositions(const std::vector<int> (&corners)[4]) {
    const float centres[4][2] = {{-0.55f, 0.55f}, {0.55f, 0.55f}, {-0.55f, -0.55f}, {0.55f, -0.55f}};
    std::vector<float> positions;
    for (int q = 0; q < 4; ++q) {
        for (const int k : corners[q]) {
            const float x = centres[q][0] + (k == 1 || k == 2 ? 0.45f : -0.45f);
            const float y = centres[q][1] + (k >= 2 ? 0.45f : -0.45f);
            positions.insert(positions.end(), {x, y, 0.0f});
        }
    }
    return positions;
}

// Four materials, one colour each: red, green, blue, yellow.
constexpr const char* fourColours =
    R"("materials": [{"pbrMetallicRoughness": {"baseColorFactor": [1, 0, 0, 1]}},
                    {"pbrMetallicRoughness": {"baseColorFactor": [0, 1, 0, 1]}},
                    {"pbrMetallicRoughness": {"baseColorFactor": [0, 0, 1, 1]}},
                    {"pbrMetallicRoughness": {"baseColorFactor": [1, 1, 0, 1]}}])";

// Four quads of half-size 0.45 around (±0.55, ±0.55) at z = -3, one per
// primitive of one mesh: indexed by bytes, by shorts (behind two unused
// indices in their view) and by ints, and one without indices. The positions
// of all four share one view; each primitive has its own colour.
std::string fourQuads() {
    testsupport::BinaryData data;
    data.append<float>(quadPositions({{0, 1, 2, 3}, {0, 1, 2, 3}, {0, 1, 2, 3}, {0, 1, 2, 0, 2, 3}}));
    const std::size_t bytes = data.append<std::uint8_t>({0, 1, 2, 0, 2, 3});
    const std::size_t shorts = data.append<std::uint16_t>({3, 3, 0, 1, 2, 0, 2, 3});
    const std::size_t ints = data.append<std::uint32_t>({0, 1, 2, 0, 2, 3});
    return R"({"buffers": [{"uri": ")" + data.dataURI() + R"("}],
      "bufferViews": [{"byteLength": 216}, {"byteOffset": )" +
           std::to_string(bytes) + R"(, "byteLength": 6},
                      {"byteOffset": )" +
           std::to_string(shorts) + R"(, "byteLength": 16},
                      {"byteOffset": )" +
           std::to_string(ints) + R"(, "byteLength": 24}],
      "accessors": [{"bufferView": 0, "count": 4, "type": "VEC3"}, {"bufferView": 0, "byteOffset": 48, "count": 4, "type": "VEC3"},
                    {"bufferView": 0, "byteOffset": 96, "count": 4, "type": "VEC3"},
                    {"bufferView": 0, "byteOffset": 144, "count": 6, "type": "VEC3"},
                    {"bufferView": 1, "componentType": 5121, "count": 6, "type": "SCALAR"},
                    {"bufferView": 2, "componentType": 5123, "byteOffset": 4, "count": 6, "type": "SCALAR"},
                    {"bufferView": 3, "componentType": 5125, "count": 6, "type": "SCALAR"}],
      )" + fourColours +
           R"(,
      "meshes": [{"name": "quads", "primitives": [
          {"attributes": {"POSITION": 0}, "indices": 4, "material": 0},
          {"attributes": {"POSITION": 1}, "indices": 5, "material": 1},
          {"attributes": {"POSITION": 2}, "indices": 6, "material": 2},
          {"attributes": {"POSITION": 3}, "material": 3}]}],
      "nodes": [{"name": "quads", "mesh": 0, "translation": [0, 0, -3]}]})";
}

// A glTF model in the world, drawn by the geometry pass: every primitive in
// its own material, both triangles of each, the constant normal of
// primitives without normals, nothing between them.
TEST_F(DeferredMaterialsGlTest, AModelDrawsItsIndexedAndUnindexedPrimitives) {
    const Frame frame = drawModelNode(fourQuads(), "quads");
    ASSERT_FALSE(frame.images[colour].empty());
    struct Case {
        const char* name;
        float x, y;
        Rgba colour;
    };
    const Case cases[] = {{"byte indices", -0.55f, 0.55f, {1.0f, 0.0f, 0.0f, 1.0f}},
                          {"short indices after an offset", 0.55f, 0.55f, {0.0f, 1.0f, 0.0f, 1.0f}},
                          {"int indices", -0.55f, -0.55f, {0.0f, 0.0f, 1.0f, 1.0f}},
                          {"no indices", 0.55f, -0.55f, {1.0f, 1.0f, 0.0f, 1.0f}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Inside the first triangle (lower right) and the second (upper left).
        for (const float d : {0.225f, -0.225f}) {
            const int x = pixelAt(c.x + d, 3.0f), y = pixelAt(c.y - d, 3.0f);
            expectNear(frame.at(colour, x, y), c.colour, byte, "colour");
            expectNear(frame.at(normal, x, y), {0.0f, 0.0f, 1.0f, 1.0f}, 2e-3f, "normal");
        }
    }
    for (const auto& [x, y] : {std::pair{32, 32}, std::pair{32, 50}, std::pair{14, 32}, std::pair{2, 2}})
        EXPECT_EQ(frame.at(colour, x, y)[3], 0.0f) << "between the quads at " << x << ", " << y;
}

// Four quads of half-size 0.45 around (±0.55, ±0.55) at z = -3, one primitive
// each in its own colour: a triangle strip of four vertices, an indexed
// triangle fan of four, six points where a list would make two triangles, and
// a line loop round the quad's corners.
std::string fourModes() {
    testsupport::BinaryData data;
    data.append<float>(quadPositions({{0, 1, 3, 2}, {0, 1, 2, 3}, {0, 1, 2, 0, 2, 3}, {0, 1, 2, 3}}));
    const std::size_t fan = data.append<std::uint8_t>({0, 1, 2, 3});
    return R"({"buffers": [{"uri": ")" + data.dataURI() + R"("}],
      "bufferViews": [{"byteLength": 216}, {"byteOffset": )" +
           std::to_string(fan) + R"(, "byteLength": 4}],
      "accessors": [{"bufferView": 0, "count": 4, "type": "VEC3"}, {"bufferView": 0, "byteOffset": 48, "count": 4, "type": "VEC3"},
                    {"bufferView": 0, "byteOffset": 96, "count": 6, "type": "VEC3"}, {"bufferView": 0, "byteOffset": 168, "count": 4, "type": "VEC3"},
                    {"bufferView": 1, "componentType": 5121, "count": 4, "type": "SCALAR"}],
      )" + fourColours +
           R"(,
      "meshes": [{"name": "modes", "primitives": [
          {"attributes": {"POSITION": 0}, "mode": 5, "material": 0},
          {"attributes": {"POSITION": 1}, "indices": 4, "mode": 6, "material": 1},
          {"attributes": {"POSITION": 2}, "mode": 0, "material": 2},
          {"attributes": {"POSITION": 3}, "mode": 2, "material": 3}]}],
      "nodes": [{"name": "modes", "mesh": 0, "translation": [0, 0, -3]}]})";
}

// Each primitive drawn in its own mode by the geometry pass: a strip and a fan
// fill their quads, points and a line loop mark their corners and edges but
// fill nothing. Every primitive was drawn as a triangle list: the strip and
// the loop showed one triangle of their quads, the points two.
TEST_F(DeferredMaterialsGlTest, APrimitiveDrawsInItsOwnMode) {
    const Frame frame = drawModelNode(fourModes(), "modes");
    ASSERT_FALSE(frame.images[colour].empty());
    const struct {
        const char* name;
        float x, y;
        Rgba colour;
        bool filled;
    } cases[] = {{"triangle strip", -0.55f, 0.55f, {1.0f, 0.0f, 0.0f, 1.0f}, true},
                 {"triangle fan", 0.55f, 0.55f, {0.0f, 1.0f, 0.0f, 1.0f}, true},
                 {"points", -0.55f, -0.55f, {0.0f, 0.0f, 1.0f, 1.0f}, false},
                 {"line loop", 0.55f, -0.55f, {1.0f, 1.0f, 0.0f, 1.0f}, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Inside each half of the quad (lower right, upper left) and at its centre.
        for (const float d : {0.225f, -0.225f, 0.0f}) {
            const int x = pixelAt(c.x + d, 3.0f), y = pixelAt(c.y - d, 3.0f);
            if (c.filled)
                expectNear(frame.at(colour, x, y), c.colour, byte, "colour");
            else
                EXPECT_EQ(frame.at(colour, x, y)[3], 0.0f) << "inside at " << x << ", " << y;
        }
        // Points and lines still draw: pixels of their colour on the quad's rim.
        int drawn = 0;
        for (int y = pixelAt(c.y - 0.5f, 3.0f); y <= pixelAt(c.y + 0.5f, 3.0f); ++y)
            for (int x = pixelAt(c.x - 0.5f, 3.0f); x <= pixelAt(c.x + 0.5f, 3.0f); ++x) {
                const Rgba& p = frame.at(colour, x, y);
                drawn += std::abs(p[0] - c.colour[0]) < byte && std::abs(p[1] - c.colour[1]) < byte &&
                         std::abs(p[2] - c.colour[2]) < byte && p[3] == 1.0f;
            }
        EXPECT_GT(drawn, 0);
    }
}

}  // namespace
}  // namespace corvale
