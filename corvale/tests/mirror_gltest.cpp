// Mirrored models and the backs of double-sided surfaces, drawn by the
// deferred and the simple renderer on a 64×64 view and read back: a model
// mirrored by its node, its root or its skeleton's root keeps its front faces
// (culling hides the faces turned away, and only those), a mirrored
// double-sided sheet is lit like the plain one in every pass that lights it,
// a mirrored caster casts the plain one's shadow for every kind of light, and
// the back of a double-sided sheet, normal-mapped or not, is lit as its front
// is under the light turned with it.

#include <corvale/core/vfs.h>
#include <corvale/graphics/billboard.h>
#include <corvale/graphics/camera.h>
#include <corvale/graphics/entity.h>
#include <corvale/graphics/environment.h>
#include <corvale/graphics/framebuffer.h>
#include <corvale/graphics/gbuffer.h>
#include <corvale/graphics/light.h>
#include <corvale/graphics/material.h>
#include <corvale/graphics/mesh.h>
#include <corvale/graphics/shapes.h>
#include <corvale/graphics/texture.h>
#include <corvale/graphics/world.h>
#include <corvale/render/deferred.h>
#include <corvale/render/simple.h>
#include <corvale/resource/asset.h>
#include <corvale/resource/gltf/gltf.h>

#include "support/data_folder.h"
#include "support/deferred_scene.h"
#include "support/gl_context.h"
#include "support/gltf_model.h"
#include "support/gltf_writer.h"
#include "support/render_host.h"
#include "support/render_target.h"

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace corvale {
namespace {

using ostrel::Color4f;
using ostrel::Vector3f;
using testsupport::GlContext;
using testsupport::Rgba;

constexpr int side = GlContext::width;
const float tan30 = std::tan(3.14159265f / 6.0f);

std::string vec3(Vector3f v) {
    return "[" + std::to_string(v.x) + ", " + std::to_string(v.y) + ", " + std::to_string(v.z) + "]";
}

// What a glTF sheet model looks like: a square of half-size `half` in its
// node's xy plane, wound counter-clockwise seen from +z (its front, where its
// normals point), under a root node that places it.
struct SheetModel {
    float half = 0.8f;
    Vector3f rootTranslation{0.0f, 0.0f, -5.0f};
    Vector3f rootScale{1.0f, 1.0f, 1.0f};
    Vector3f nodeScale{1.0f, 1.0f, 1.0f};
    bool turned = false;  // the node turned half round y: its back faces +z
    bool doubleSided = false;
    bool blended = false;  // alphaMode BLEND: drawn by the forward pass
    bool skinned = false;  // bound to one joint under the root, which places it
};

std::string sheetDocument(const SheetModel& m) {
    testsupport::GLTFBuilder b;
    const float h = m.half;
    const std::size_t positions = b.view<float>({-h, -h, 0, h, -h, 0, h, h, 0, -h, h, 0});
    const std::size_t normals = b.view<float>({0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1});
    const std::size_t uvs = b.view<float>({0, 1, 1, 1, 1, 0, 0, 0});
    const std::size_t indices = b.view<std::uint16_t>({0, 1, 2, 0, 2, 3});
    b.accessor(R"("bufferView": )" + std::to_string(positions) +
               R"(, "componentType": 5126, "count": 4, "type": "VEC3", "min": [-1, -1, 0], "max": [1, 1, 0])");
    b.accessor(R"("bufferView": )" + std::to_string(normals) + R"(, "componentType": 5126, "count": 4, "type": "VEC3")");
    b.accessor(R"("bufferView": )" + std::to_string(uvs) + R"(, "componentType": 5126, "count": 4, "type": "VEC2")");
    b.accessor(R"("bufferView": )" + std::to_string(indices) +
               R"(, "componentType": 5123, "count": 6, "type": "SCALAR")");
    std::string attributes = R"("POSITION": 0, "NORMAL": 1, "TEXCOORD_0": 2)";
    std::string skin;
    std::string joint;
    if (m.skinned) {
        const std::size_t joints = b.view<std::uint8_t>(std::vector<std::uint8_t>(16, 0));
        const std::size_t weights = b.view<float>({1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0});
        b.accessor(R"("bufferView": )" + std::to_string(joints) +
                   R"(, "componentType": 5121, "count": 4, "type": "VEC4")");
        b.accessor(R"("bufferView": )" + std::to_string(weights) +
                   R"(, "componentType": 5126, "count": 4, "type": "VEC4")");
        attributes += R"(, "JOINTS_0": 4, "WEIGHTS_0": 5)";
        skin = R"(, "skin": 0)";
        joint = R"(, {"name": "joint"})";
    }
    const std::string rotation = m.turned ? R"(, "rotation": [0, 1, 0, 0])" : "";
    const std::string material = R"({"doubleSided": )" + std::string(m.doubleSided ? "true" : "false") +
                                 (m.blended ? R"(, "alphaMode": "BLEND")" : "") +
                                 R"(, "emissiveFactor": [0.2, 0.2, 0.2], "pbrMetallicRoughness": {"baseColorFactor": [0.6, 0.6, 0.6, 1],
                                    "metallicFactor": 0, "roughnessFactor": 1}})";
    return b.text(R"("materials": [)" + material + R"(],
        "meshes": [{"primitives": [{"attributes": {)" + attributes + R"(}, "indices": 3, "material": 0}]}],
        "nodes": [{"name": "root", "children": [1)" + std::string(m.skinned ? ", 2" : "") +
                  R"(], "translation": )" + vec3(m.rootTranslation) + R"(, "scale": )" + vec3(m.rootScale) +
                  R"(}, {"name": "sheet", "mesh": 0, "scale": )" + vec3(m.nodeScale) + rotation + skin + "}" +
                  joint + R"(],
        "scenes": [{"nodes": [0]}], "scene": 0)" +
                  (m.skinned ? R"(, "skins": [{"joints": [2]}])" : ""));
}

class MirrorGlTest : public testsupport::RenderTargetGlTest {
protected:
    void SetUp() override {
        RenderTargetGlTest::SetUp();
        testsupport::useRepositoryDataFolder();
        gl.glEnable(GL_DEPTH_TEST);
        root = std::make_unique<ostrel::Owner>(nullptr);
        const testsupport::DeferredScene scene(host, root.get(), Color4f(0.0f, 0.0f, 0.0f, 1.0f));
        world = scene.world;
        environment = scene.environment;
        deferred = scene.renderer;
        camera = scene.camera;
        // Fog far beyond the scene: the simple renderer fogs all of an empty range.
        environment->fogStart = 100.0f;
        environment->fogEnd = 1000.0f;
        simple = new SimpleRenderer(&host, root.get());
        simple->createSpatialPass(0)->group = world->spatial;
        simple->pipeline->environment = environment;
        models = new AssetManager(nullptr, vfs, root.get());
    }
    void TearDown() override {
        root.reset();
        RenderTargetGlTest::TearDown();
    }

    enum Renderer { deferredRenderer, simpleRenderer };
    static constexpr const char* rendererNames[] = {"deferred", "simple"};

    GLTFAsset* show(const SheetModel& m) {
        GLTFAsset* model = testsupport::loadGLTFModel(*models, sheetDocument(m));
        model->addToWorld(*world);
        return model;
    }

    // A sun shining from `degrees` about y off the view axis, for every pass
    // that lights: the light pass finds it in the world, the forward pass and
    // the simple renderer through the environment.
    Light* addSun(float degrees) {
        auto* sun = new Light(world);
        sun->type = Light::sunType;
        sun->setRotation(0.0f, degrees, 0.0f);
        environment->sun = sun;
        return sun;
    }

    // One frame through the renderer; the pixel's colour: the G-buffer's base
    // colour (surface) or the radiance for the deferred renderer, the output for
    // the simple one.
    void frame(Renderer r) {
        for (std::size_t i = 0; i < world->entities.length(); ++i) world->entities[i]->update(Time{0.0, 0.0});
        if (r == deferredRenderer) {
            deferred->update(Time{1.0 / 60.0, 0.0});
            deferred->render();
        } else {
            simple->update(Time{1.0 / 60.0, 0.0});
            simple->render();
        }
    }
    Rgba surface(int x, int y) { return readColor(deferred->gbuffer->framebuffer(), 0, x, y); }
    Rgba lit(Renderer r, int x, int y) {
        return r == deferredRenderer ? readColor(deferred->radianceBuffer->framebufferName(), 0, x, y)
                                     : readColor(simple->outputBuffer->framebufferName(), 0, x, y);
    }
    // Whether the renderer drew a sheet at the pixel over the black background.
    bool drawnAt(Renderer r, int x, int y) {
        const Rgba c = r == deferredRenderer ? surface(x, y) : lit(r, x, y);
        return c[0] > 0.05f;
    }

    testsupport::SizedHost host{side, side};
    std::unique_ptr<ostrel::Owner> root;
    VirtualFileSystem vfs;
    World* world = nullptr;
    Environment* environment = nullptr;
    Camera* camera = nullptr;
    DeferredRenderer* deferred = nullptr;
    SimpleRenderer* simple = nullptr;
    AssetManager* models = nullptr;
};

// A single-sided sheet shows where its front faces the camera, whatever mirrors
// it: one axis mirrored keeps the front towards the camera but turns the
// winding over; all three turn the front away; two are a half turn.
TEST_F(MirrorGlTest, MirroredModelsShowTheFacesTurnedToTheCameraAndOnlyThose) {
    struct Case {
        const char* name;
        SheetModel model;
        bool facesCamera;
    };
    SheetModel turned;
    turned.turned = true;
    const auto node = [](Vector3f s, bool turnedRound = false) {
        SheetModel m;
        m.nodeScale = s;
        m.turned = turnedRound;
        return m;
    };
    const auto rootFlip = [](Vector3f s, bool skinned) {
        SheetModel m;
        m.rootScale = s;
        m.skinned = skinned;
        return m;
    };
    const Case cases[] = {
        {"plain", SheetModel{}, true},
        {"turned round", turned, false},
        {"node scale (-1, 1, 1)", node({-1, 1, 1}), true},
        {"node scale (-1, 1, 1), turned round", node({-1, 1, 1}, true), false},
        {"node scale (-1, -1, -1)", node({-1, -1, -1}), false},
        {"node scale (-1, -1, -1), turned round", node({-1, -1, -1}, true), true},
        {"node scale (-1, -1, 1)", node({-1, -1, 1}), true},
        {"root scale (-1, 1, 1)", rootFlip({-1, 1, 1}, false), true},
        {"root scale (1, 1, -1)", rootFlip({1, 1, -1}, false), false},
        {"skinned, root scale (-1, 1, 1)", rootFlip({-1, 1, 1}, true), true},
        {"skinned, root scale (1, 1, -1)", rootFlip({1, 1, -1}, true), false},
    };
    for (const Case& c : cases) {
        GLTFAsset* model = show(c.model);
        for (Renderer r : {deferredRenderer, simpleRenderer}) {
            SCOPED_TRACE(std::string(c.name) + ", " + rendererNames[r]);
            frame(r);
            EXPECT_EQ(drawnAt(r, 32, 32), c.facesCamera);
            EXPECT_FALSE(drawnAt(r, 2, 2));
        }
        model->removeFromWorld(*world);
    }
}

// The same model mirrored by code at its root entity, rather than by its file.
TEST_F(MirrorGlTest, ARootMirroredByCodeKeepsItsFrontFaces) {
    GLTFAsset* model = show(SheetModel{});
    for (const Vector3f scale : {Vector3f(-1, 1, 1), Vector3f(1, -1, 1), Vector3f(-1, -1, -1)}) {
        model->rootEntity->scale = scale;
        const bool facesCamera = scale.z > 0.0f;
        for (Renderer r : {deferredRenderer, simpleRenderer}) {
            SCOPED_TRACE(std::string(rendererNames[r]) + " scale " + vec3(scale));
            frame(r);
            EXPECT_EQ(drawnAt(r, 32, 32), facesCamera);
        }
    }
}

// A billboard turns its front to the camera whatever its entity's scale, so
// a culling material never hides it, mirrored or not.
TEST_F(MirrorGlTest, ABillboardOnAMirroredEntityStillFacesTheCamera) {
    auto* material = new Material(root.get());
    material->baseColorFactor = Color4f(0.6f, 0.6f, 0.6f, 1.0f);
    material->shadeless = true;
    material->useFog = false;
    auto* entity = new Entity(world);
    entity->drawable = new Billboard(root.get());
    entity->material = material;
    entity->position = Vector3f(0.0f, 0.0f, -5.0f);
    for (const Vector3f scale : {Vector3f(1, 1, 1), Vector3f(-1, 1, 1), Vector3f(1, 1, -1), Vector3f(-1, -1, -1)}) {
        entity->scale = scale;
        for (Renderer r : {deferredRenderer, simpleRenderer}) {
            SCOPED_TRACE(std::string(rendererNames[r]) + " scale " + vec3(scale));
            frame(r);
            EXPECT_TRUE(drawnAt(r, 32, 32));
        }
    }
}

// A double-sided sheet under a sun is lit alike plain and mirrored, in the
// light pass, the forward pass and the simple renderer.
TEST_F(MirrorGlTest, AMirroredDoubleSidedSheetIsLitLikeThePlainOne) {
    addSun(30.0f);
    struct Case {
        const char* name;
        Renderer renderer;
        bool blended;
    };
    const Case cases[] = {{"light pass", deferredRenderer, false},
                          {"forward pass", deferredRenderer, true},
                          {"simple renderer", simpleRenderer, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SheetModel plain;
        plain.doubleSided = true;
        plain.blended = c.blended;
        GLTFAsset* model = show(plain);
        frame(c.renderer);
        const Rgba want = lit(c.renderer, 32, 32);
        ASSERT_GT(want[0], 0.2f);
        model->removeFromWorld(*world);
        for (const Vector3f scale : {Vector3f(-1, 1, 1), Vector3f(1, -1, 1)}) {
            SCOPED_TRACE("node scale " + vec3(scale));
            SheetModel mirrored = plain;
            mirrored.nodeScale = scale;
            model = show(mirrored);
            frame(c.renderer);
            const Rgba got = lit(c.renderer, 32, 32);
            for (std::size_t i = 0; i < 3; ++i) EXPECT_NEAR(got[i], want[i], 0.01f) << "channel " << i;
            model->removeFromWorld(*world);
        }
    }
}

// A single-sided sheet facing the light casts its shadow on a box behind it,
// mirrored or not, for a sun (cascaded map), a spot light (perspective map)
// and a point light in either hemisphere of its dual-paraboloid map.
TEST_F(MirrorGlTest, AMirroredCasterCastsThePlainOnesShadow) {
    auto* receiverMaterial = new Material(root.get());
    receiverMaterial->linearColor = true;
    receiverMaterial->baseColorFactor = Color4f(0.8f, 0.8f, 0.8f, 1.0f);
    auto* receiver = new Entity(world);
    receiver->drawable = new ShapeBox(Vector3f(3.0f, 3.0f, 0.5f), root.get());
    receiver->material = receiverMaterial;

    struct Case {
        const char* name;
        std::int32_t type;
        bool turnedRound;   // the whole scene and the camera turned half round y
        Vector3f casterAt;  // the sheet's centre
        float half;         // its half-size
        int shadowX, litX;  // a pixel of the receiver in the sheet's shadow, one beside it
    };
    // The receiver's face is at z = -4.5. The sun from the front right throws
    // the shadow of a sheet one unit in front of the face tan 30° to the left
    // of it; the spot and point lights stand at (1, 0, -2.5) and throw that of
    // a sheet at (0.5, 0, -3.5) onto the middle of the face. A point light
    // maps -z into the back hemisphere of its map; turned round, the same
    // picture comes through the front hemisphere (+z).
    const int sunShadow = 32 + static_cast<int>((1.0f - tan30) / (4.5f * tan30) * 32.0f);
    const Vector3f near(0.5f, 0.0f, -3.5f);
    const Case cases[] = {
        {"sun", Light::sunType, false, {1.0f, 0.0f, -3.5f}, 0.3f, sunShadow, 26},
        {"spot light", Light::spotType, false, near, 0.2f, 32, 22},
        {"point light, back hemisphere", Light::areaType, false, near, 0.2f, 32, 22},
        {"point light, front hemisphere", Light::areaType, true, near, 0.2f, 32, 22},
    };
    const auto turn = [](Vector3f p, bool round) { return round ? Vector3f(-p.x, p.y, -p.z) : p; };
    for (const Case& c : cases) {
        camera->setRotation(0.0f, c.turnedRound ? 180.0f : 0.0f, 0.0f);
        receiver->position = turn(Vector3f(0.0f, 0.0f, -5.0f), c.turnedRound);
        auto* light = new Light(world);
        light->type = c.type;
        light->position = turn(Vector3f(1.0f, 0.0f, -2.5f), c.turnedRound);
        light->setRotation(0.0f, c.type == Light::sunType ? 30.0f : 0.0f, 0.0f);
        light->energy = c.type == Light::sunType ? 1.0f : 20.0f;
        light->volumeRadius = 4.0f;
        light->spotAngle = 60.0f;
        light->secondAngle = 55.0f;
        for (const Vector3f scale : {Vector3f(1, 1, 1), Vector3f(-1, 1, 1), Vector3f(1, -1, 1)}) {
            SCOPED_TRACE(std::string(c.name) + ", sheet scale " + vec3(scale));
            // The sheet's front faces the camera and the light.
            SheetModel caster;
            caster.rootTranslation = turn(c.casterAt, c.turnedRound);
            caster.half = c.half;
            caster.nodeScale = scale;
            caster.turned = c.turnedRound;
            GLTFAsset* model = show(caster);
            light->shadowsEnabled = false;
            frame(deferredRenderer);
            const float open = lit(deferredRenderer, c.shadowX, 32)[0];
            ASSERT_GT(open, 0.05f);
            light->shadowsEnabled = true;
            frame(deferredRenderer);
            EXPECT_LT(lit(deferredRenderer, c.shadowX, 32)[0], 0.2f * open);
            EXPECT_GT(lit(deferredRenderer, c.litX, 32)[0], 0.05f);
            model->removeFromWorld(*world);
        }
        delete light;
    }
}

// A sheet of code-made geometry with texture coordinates, facing +z.
Mesh* sheetMesh(ostrel::Owner* owner) {
    auto* mesh = new Mesh(owner);
    const float h = 0.8f;
    mesh->vertices = {{-h, -h, 0}, {h, -h, 0}, {h, h, 0}, {-h, h, 0}};
    mesh->normals.assign(4, Vector3f(0, 0, 1));
    mesh->texcoords = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    mesh->indices = {{0, 1, 2}, {0, 2, 3}};
    mesh->calcBoundingBox();
    mesh->dataReady = true;
    mesh->prepareVAO();
    return mesh;
}

// Turning a double-sided sheet half round about y with the sun left where it
// is mirrors the picture: the back, seen from the camera, faces the sun as the
// front did, so it must be lit alike at the mirrored pixel. A normal map
// tilting the surface towards +u (and the sun with it) shows whether the
// tangent frame turns over with the normal.
TEST_F(MirrorGlTest, TheBackOfADoubleSidedSheetIsLitAsItsFrontIs) {
    struct Case {
        const char* name;
        Renderer renderer;
        bool normalMapped;
        float sunTurn;
    };
    const Case cases[] = {
        {"plain", deferredRenderer, false, 30.0f},
        {"normal-mapped, sun along the tilt", deferredRenderer, true, 37.0f},
        {"normal-mapped, sun across the tilt", deferredRenderer, true, -37.0f},
        {"plain", simpleRenderer, false, 30.0f},
        {"plain, sun from the other side", simpleRenderer, false, -30.0f},
    };
    Mesh* mesh = sheetMesh(root.get());
    // (0.6, 0, 0.8) in tangent space, as bytes.
    const std::vector<std::uint8_t> tilt = {204, 128, 230, 255};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + ", " + rendererNames[c.renderer]);
        Light* sun = addSun(c.sunTurn);
        auto* material = new Material(root.get());
        material->linearColor = true;
        material->baseColorFactor = Color4f(0.6f, 0.6f, 0.6f, 1.0f);
        material->roughnessFactor = 1.0f;
        material->useCulling = false;
        material->useFog = false;
        if (c.normalMapped) {
            std::vector<std::uint8_t> texel = tilt;
            material->normalTexture = testsupport::makeTexture2D(root.get(), 1, 1, GL_RGBA, GL_RGBA8,
                                                                 GL_UNSIGNED_BYTE, texel);
            material->invertNormalY = false;
        }
        auto* sheet = new Entity(world);
        sheet->drawable = mesh;
        sheet->material = material;
        sheet->position = Vector3f(0.0f, 0.0f, -5.0f);
        frame(c.renderer);
        const Rgba front = lit(c.renderer, 33, 32);
        sheet->setRotation(0.0f, 180.0f, 0.0f);
        frame(c.renderer);
        const Rgba back = lit(c.renderer, 30, 32);
        for (std::size_t i = 0; i < 3; ++i) EXPECT_NEAR(back[i], front[i], 0.01f) << "channel " << i;
        delete sheet;
        delete sun;
        environment->sun = nullptr;
    }
}

}  // namespace
}  // namespace corvale
