// What a pass keeps holds for every part of what it draws: a glTF primitive's
// or an LOD level's own material, bound inside the entity's draw, neither
// culls a shadow caster that the light sees from behind, nor ends the forward
// pass's blending of a faded model, nor leaves the next primitive drawn
// without the culling its entity asked for. The pictures are read back from
// the deferred renderer on a 64×64 view (camera at the origin looking down
// -z) and from the simple renderer over the same world.

#include <corvale/core/vfs.h>
#include <corvale/graphics/entity.h>
#include <corvale/graphics/environment.h>
#include <corvale/graphics/framebuffer.h>
#include <corvale/graphics/gbuffer.h>
#include <corvale/graphics/light.h>
#include <corvale/graphics/lod.h>
#include <corvale/graphics/material.h>
#include <corvale/graphics/mesh.h>
#include <corvale/graphics/shapes.h>
#include <corvale/graphics/world.h>
#include <corvale/render/deferred.h>
#include <corvale/render/simple.h>
#include <corvale/resource/asset.h>
#include <corvale/resource/gltf/gltf.h>

#include <ostrel/memory/memory.h>

#include "support/data_folder.h"
#include "support/deferred_scene.h"
#include "support/gl_context.h"
#include "support/gltf_model.h"
#include "support/gltf_writer.h"
#include "support/render_host.h"
#include "support/render_target.h"

#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace corvale {
namespace {

using ostrel::Color4f;
using ostrel::Vector3f;
using testsupport::GlContext;
using testsupport::Rgba;

constexpr float pi = 3.14159265358979f;

Vector3f normalized(Vector3f v) {
    return v * (1.0f / std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z));
}
Vector3f cross(Vector3f a, Vector3f b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// A square of half-size h about `centre` whose front (counter-clockwise) face
// looks along `facing`: two triangles over the corners in order.
std::vector<Vector3f> square(Vector3f centre, Vector3f facing, float h) {
    const Vector3f n = normalized(facing);
    const Vector3f up = std::fabs(n.y) > 0.9f ? Vector3f(1.0f, 0.0f, 0.0f) : Vector3f(0.0f, 1.0f, 0.0f);
    const Vector3f u = normalized(cross(up, n)) * h;
    const Vector3f v = cross(n, u);
    const Vector3f a = centre - u - v, b = centre + u - v, c = centre + u + v, d = centre - u + v;
    return {a, b, c, a, c, d};
}

// One glTF primitive per square (six vertices, no indices); each primitive
// takes the material of that index, none when it is negative. The materials
// are given as their JSON objects.
std::string squaresDocument(const std::vector<std::vector<Vector3f>>& squares, const std::vector<int>& material,
                            const std::vector<std::string>& materials) {
    testsupport::GLTFBuilder b;
    std::string primitives;
    for (std::size_t i = 0; i < squares.size(); ++i) {
        std::vector<float> positions;
        for (const Vector3f& p : squares[i]) positions.insert(positions.end(), {p.x, p.y, p.z});
        const std::size_t accessor = b.accessor(R"("bufferView": )" + std::to_string(b.view(positions)) +
                                                R"(, "componentType": 5126, "count": 6, "type": "VEC3")");
        primitives += std::string(i == 0 ? "" : ", ") + R"({"attributes": {"POSITION": )" +
                      std::to_string(accessor) + "}" +
                      (material[i] >= 0 ? R"(, "material": )" + std::to_string(material[i]) : "") + "}";
    }
    std::string list;
    for (const std::string& m : materials) list += (list.empty() ? "" : ", ") + m;
    return b.text(R"("materials": [)" + list + R"(], "meshes": [{"primitives": [)" + primitives + "]}]");
}

// The deferred renderer over a world with a wall facing the camera (its face
// at z = -4.5) and a floor under it (its top at y = -1), both grey, no light.
class MaterialPartsGlTest : public testsupport::RenderTargetGlTest {
protected:
    void SetUp() override {
        RenderTargetGlTest::SetUp();
        testsupport::useRepositoryDataFolder();
        gl.glEnable(GL_DEPTH_TEST);
        root = std::make_unique<ostrel::Owner>(nullptr);
        manager = ostrel::memory::New<AssetManager>(nullptr, vfs, root.get());
        const testsupport::DeferredScene scene(host, root.get(), background);
        world = scene.world;
        environment = scene.environment;
        renderer = scene.renderer;
        grey = new Material(root.get());
        grey->linearColor = true;
        grey->baseColorFactor = Color4f(0.8f, 0.8f, 0.8f, 1.0f);
        wall = addBox(Vector3f(0.0f, 0.0f, -5.0f), Vector3f(1.0f, 1.0f, 0.5f));
        floor = addBox(Vector3f(0.0f, -1.5f, -3.5f), Vector3f(3.0f, 0.5f, 2.5f));
    }
    void TearDown() override {
        root.reset();
        RenderTargetGlTest::TearDown();
    }

    Entity* addBox(Vector3f position, Vector3f halfSize) {
        auto* entity = new Entity(world);
        entity->drawable = new ShapeBox(halfSize, root.get());
        entity->material = grey;
        entity->position = position;
        return entity;
    }

    GLTFMesh* gltfSquares(const std::vector<std::vector<Vector3f>>& squares, const std::vector<int>& material,
                          const std::vector<std::string>& materials) {
        GLTFAsset* model = testsupport::loadGLTFModel(*manager, squaresDocument(squares, material, materials));
        return model->meshes.empty() ? nullptr : model->meshes[0];
    }

    Mesh* codeSquare(const std::vector<Vector3f>& corners) {
        auto* mesh = new Mesh(root.get());
        mesh->vertices = corners;
        mesh->normals.assign(corners.size(), Vector3f(0.0f, 0.0f, 1.0f));
        mesh->texcoords.assign(corners.size(), ostrel::Vector2f(0.0f, 0.0f));
        mesh->indices = {{0, 1, 2}, {3, 4, 5}};
        mesh->dataReady = true;
        mesh->prepareVAO();
        return mesh;
    }

    void frame() { testsupport::drawFrame(*world, *renderer); }
    Rgba radiance(int x, int y) { return readColor(renderer->radianceBuffer->framebufferName(), 0, x, y); }

    // The pixel of the view where a point in front of the camera shows.
    static std::array<int, 2> pixelOf(Vector3f p) {
        const float scale = 32.0f / std::tan(pi / 6.0f);
        return {32 + static_cast<int>(std::floor(p.x / -p.z * scale)),
                32 + static_cast<int>(std::floor(p.y / -p.z * scale))};
    }

    const Color4f background{0.5f, 0.25f, 1.0f, 1.0f};
    testsupport::SizedHost host{GlContext::width, GlContext::height};
    VirtualFileSystem vfs;
    std::unique_ptr<ostrel::Owner> root;
    AssetManager* manager = nullptr;
    World* world = nullptr;
    Environment* environment = nullptr;
    DeferredRenderer* renderer = nullptr;
    Material* grey = nullptr;
    Entity* wall = nullptr;
    Entity* floor = nullptr;
};

// A single-sided square between a light and a receiver throws its shadow on
// the receiver whichever way it faces, carried as a glTF primitive with its
// own material, as a code-made entity with the entity's material, or as an
// LOD level with the level's material; double-sided squares are the control.
// The point light is tried in both hemispheres of its map: the wall's caster
// lies towards -z of the light (the back), the floor's towards +z (the front).
TEST_F(MaterialPartsGlTest, ShadowsFallOnTheReceiverWhicheverWayASingleSidedCasterFaces) {
    struct LightCase {
        const char* name;
        std::int32_t type;
        Vector3f position;
        float yaw;        // the sun's rotation about y
        Vector3f caster;  // centre of the square
        Vector3f shadow;  // where its shadow falls on the receiver
    };
    const float t30 = std::tan(pi / 6.0f);
    const LightCase lights[] = {
        {"sun", Light::sunType, {}, 30.0f, {t30, 0.0f, -3.5f}, {0.0f, 0.0f, -4.5f}},
        {"spot", Light::spotType, {1.0f, 0.0f, -2.5f}, 0.0f, {0.5f, 0.0f, -3.5f}, {0.0f, 0.0f, -4.5f}},
        {"point, back hemisphere", Light::areaType, {1.0f, 0.0f, -2.5f}, 0.0f, {0.5f, 0.0f, -3.5f},
         {0.0f, 0.0f, -4.5f}},
        {"point, front hemisphere", Light::areaType, {0.0f, 0.0f, -3.5f}, 0.0f, {0.0f, -0.4f, -3.1f},
         {0.0f, -1.0f, -2.5f}},
    };
    enum class Carrier { gltfPrimitive, codeEntity, lodLevel };
    struct CarrierCase {
        const char* name;
        Carrier carrier;
    };
    const CarrierCase carriers[] = {{"glTF primitive", Carrier::gltfPrimitive},
                                    {"code-made entity", Carrier::codeEntity},
                                    {"LOD level", Carrier::lodLevel}};
    for (const LightCase& lc : lights) {
        SCOPED_TRACE(lc.name);
        auto* light = new Light(world);
        light->type = lc.type;
        light->position = lc.position;
        light->setRotation(0.0f, lc.yaw, 0.0f);
        light->energy = lc.type == Light::sunType ? 1.0f : 20.0f;
        light->volumeRadius = 4.0f;
        light->spotAngle = 60.0f;
        light->secondAngle = 55.0f;
        light->shadowsEnabled = true;
        const auto [px, py] = pixelOf(lc.shadow);
        frame();
        const float open = radiance(px, py)[0];
        ASSERT_GT(open, 0.02f);
        // Towards the light: the sun's direction, or from the square to the light.
        const Vector3f toLight = lc.type == Light::sunType
                                     ? Vector3f(std::sin(lc.yaw * pi / 180.0f), 0.0f, std::cos(lc.yaw * pi / 180.0f))
                                     : lc.position - lc.caster;
        for (const bool towards : {true, false}) {
            const std::vector<Vector3f> corners = square(lc.caster, towards ? toLight : toLight * -1.0f, 0.2f);
            for (const bool doubleSided : {false, true}) {
                for (const CarrierCase& cc : carriers) {
                    SCOPED_TRACE(std::string(cc.name) + (towards ? ", facing the light" : ", facing away") +
                                 (doubleSided ? ", double-sided" : ", single-sided"));
                    auto* caster = new Entity(world);
                    auto* own = new Material(root.get());
                    own->useCulling = !doubleSided;
                    switch (cc.carrier) {
                    case Carrier::gltfPrimitive:
                        caster->drawable = gltfSquares({corners}, {0},
                                                       {doubleSided ? R"({"doubleSided": true})" : "{}"});
                        ASSERT_NE(caster->drawable, nullptr);
                        break;
                    case Carrier::codeEntity:
                        caster->drawable = codeSquare(corners);
                        caster->material = own;
                        break;
                    case Carrier::lodLevel: {
                        auto* lod = new LODDrawable(root.get());
                        lod->addLevel(codeSquare(corners), own, 0.0f, 1.0e6f);
                        caster->drawable = lod;
                        break;
                    }
                    }
                    frame();
                    EXPECT_LT(radiance(px, py)[0], 0.2f * open);
                    delete caster;
                }
            }
        }
        delete light;
    }
}

// A model faded by its opacity (as a fade-out tween leaves it) goes to the
// forward pass, which blends it over what is behind: both of its opaque
// primitives, not the first alone, also when the second has no material of
// its own and is drawn with the entity's.
TEST_F(MaterialPartsGlTest, AFadedModelIsBlendedInEveryPrimitive) {
    wall->visible = false;
    floor->visible = false;
    auto plain = [](Material* m, Color4f colour) {
        m->shadeless = true;
        m->linearColor = true;
        m->useFog = false;
        m->baseColorFactor = colour;
    };
    auto* blue = new Material(root.get());
    plain(blue, {0.0f, 0.0f, 1.0f, 1.0f});
    const std::string opaque = R"({"pbrMetallicRoughness": {"baseColorFactor": [1, 1, 1, 1]}})";
    struct Case {
        const char* name;
        int secondMaterial;
        Color4f second;
    };
    for (const Case c : {Case{"both primitives with a material", 1, {0.0f, 1.0f, 0.0f, 1.0f}},
                         Case{"the second without a material", -1, {0.0f, 0.0f, 1.0f, 1.0f}}}) {
        SCOPED_TRACE(c.name);
        GLTFMesh* mesh = gltfSquares({square({-0.5f, 0.0f, -3.0f}, {0, 0, 1}, 0.3f),
                                      square({0.5f, 0.0f, -3.0f}, {0, 0, 1}, 0.3f)},
                                     {0, c.secondMaterial}, {opaque, opaque});
        ASSERT_NE(mesh, nullptr);
        const Color4f colours[] = {{1.0f, 0.0f, 0.0f, 1.0f}, c.second};
        for (std::size_t i = 0; i < 2; ++i)
            if (Material* m = mesh->primitives[i]->material) plain(m, colours[i]);
        auto* model = new Entity(world);
        model->drawable = mesh;
        model->material = blue;
        model->opacity = 0.5f;
        frame();
        const Rgba bg{std::pow(background.r, 2.2f), std::pow(background.g, 2.2f), 1.0f};
        for (std::size_t i = 0; i < 2; ++i) {
            SCOPED_TRACE(i == 0 ? "first primitive" : "second primitive");
            const auto [x, y] = pixelOf({i == 0 ? -0.5f : 0.5f, 0.0f, -3.0f});
            const Rgba got = radiance(x, y);
            EXPECT_NEAR(got[0], 0.5f * colours[i].r + 0.5f * bg[0], 2e-3f);
            EXPECT_NEAR(got[1], 0.5f * colours[i].g + 0.5f * bg[1], 2e-3f);
            EXPECT_NEAR(got[2], 0.5f * colours[i].b + 0.5f * bg[2], 2e-3f);
        }
        delete model;
    }
}

// After a part with a material of its own (a glTF primitive, an LOD level),
// the next one without a material is drawn with its entity's binding (the
// pass's default material, which culls): its back is not drawn, its front
// is. In both renderers.
TEST_F(MaterialPartsGlTest, APartWithoutAMaterialAfterOneWithAMaterialKeepsItsEntitysCulling) {
    wall->visible = false;
    floor->visible = false;
    auto* simple = new SimpleRenderer(&host, root.get());
    simple->createSpatialPass(0)->group = world->spatial;
    simple->backgroundPass->group = world->background;
    simple->pipeline->environment = environment;
    const Rgba bg{std::pow(background.r, 2.2f), std::pow(background.g, 2.2f), 1.0f};
    struct Case {
        const char* name;
        bool levels;
        Vector3f facing;
        bool drawn;
    };
    const Case cases[] = {{"glTF primitives, the second facing the camera", false, {0, 0, 1}, true},
                          {"glTF primitives, the second facing away", false, {0, 0, -1}, false},
                          {"LOD levels, the second facing the camera", true, {0, 0, 1}, true},
                          {"LOD levels, the second facing away", true, {0, 0, -1}, false}};
    auto* own = new Material(root.get());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const bool levels = c.levels;
        const std::vector<Vector3f> first = square({-0.5f, 0.0f, -3.0f}, {0, 0, 1}, 0.3f);
        const std::vector<Vector3f> second = square({0.5f, 0.0f, -3.0f}, c.facing, 0.3f);
        auto* model = new Entity(world);
        if (levels) {
            auto* lod = new LODDrawable(root.get());
            lod->addLevel(codeSquare(first), own, 0.0f, 1.0e6f);
            lod->addLevel(codeSquare(second), nullptr, 0.0f, 1.0e6f);
            model->drawable = lod;
        } else {
            model->drawable = gltfSquares({first, second}, {0, -1}, {"{}"});
            ASSERT_NE(model->drawable, nullptr);
        }
        const auto [x, y] = pixelOf({0.5f, 0.0f, -3.0f});
        const auto [firstX, firstY] = pixelOf({-0.5f, 0.0f, -3.0f});
        frame();
        {
            SCOPED_TRACE("deferred renderer");
            const GLuint gbuffer = renderer->gbuffer->framebuffer();
            EXPECT_GT(readColor(gbuffer, 0, firstX, firstY)[0], 0.5f);
            EXPECT_EQ(readColor(gbuffer, 0, x, y)[0] > 0.5f, c.drawn);
        }
        {
            SCOPED_TRACE("simple renderer");
            testsupport::drawFrame(*world, *simple);
            const GLuint output = simple->outputBuffer->framebufferName();
            auto isBackground = [&](const Rgba& p) {
                return std::fabs(p[0] - bg[0]) < 1e-3f && std::fabs(p[1] - bg[1]) < 1e-3f &&
                       std::fabs(p[2] - bg[2]) < 1e-3f;
            };
            EXPECT_FALSE(isBackground(readColor(output, 0, firstX, firstY)));
            EXPECT_EQ(!isBackground(readColor(output, 0, x, y)), c.drawn);
        }
        delete model;
    }
}

}  // namespace
}  // namespace corvale
