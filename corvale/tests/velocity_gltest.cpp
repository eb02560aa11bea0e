// The velocity target of the deferred renderer across the jumps that must not
// show as motion (a camera teleported, switched or shifted back with the
// floating origin, an entity or a skinned model made this frame) beside the
// motions that must (a box moving, the camera moving, a skin's joint moving).
// A box faces a camera at the origin on a 64×64 view; each case runs two
// settled frames, then acts and reads the velocity at the centre of the
// third.

#include <corvale/core/vfs.h>
#include <corvale/graphics/camera.h>
#include <corvale/graphics/entity.h>
#include <corvale/graphics/gbuffer.h>
#include <corvale/graphics/material.h>
#include <corvale/graphics/shapes.h>
#include <corvale/graphics/world.h>
#include <corvale/openworld/openworld.h>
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

#include <cmath>
#include <cstdint>
#include <functional>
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
// What 0.45 units of sideways motion at 4.5 units in front of the camera
// reads in the velocity target: 0.45 / (4.5 tan 30°) in clip space, half
// that in texture units.
const float step = 0.05f / std::tan(pi / 6.0f);

// One quad of half-size 1 at (0, 0, -4.5) facing +z, every vertex bound
// wholly to joint 0 of skin 0, the node "Bone" (no inverse bind matrix).
std::string skinnedQuadModel() {
    testsupport::GLTFBuilder b;
    const std::vector<float> positions = {-1, -1, -4.5f, 1, -1, -4.5f, 1, 1, -4.5f, -1, 1, -4.5f};
    const std::vector<float> normals = {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1};
    const std::vector<std::uint16_t> joints(16, 0);
    const std::vector<float> weights = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    const std::vector<std::uint16_t> indices = {0, 1, 2, 0, 2, 3};
    const auto accessor = [&](std::size_t view, const char* type, int component, std::size_t count) {
        return std::to_string(b.accessor(R"("bufferView": )" + std::to_string(view) + R"(, "componentType": )" +
                                         std::to_string(component) + R"(, "count": )" + std::to_string(count) +
                                         R"(, "type": ")" + type + "\""));
    };
    const std::string position = accessor(b.view(positions), "VEC3", 5126, 4);
    const std::string normal = accessor(b.view(normals), "VEC3", 5126, 4);
    const std::string joint = accessor(b.view(joints), "VEC4", 5123, 4);
    const std::string weight = accessor(b.view(weights), "VEC4", 5126, 4);
    const std::string index = accessor(b.view(indices), "SCALAR", 5123, 6);
    return b.text(R"("meshes": [{"primitives": [{"attributes": {"POSITION": )" + position + R"(, "NORMAL": )" +
                  normal + R"(, "JOINTS_0": )" + joint + R"(, "WEIGHTS_0": )" + weight + R"(}, "indices": )" +
                  index + R"(}]}], "skins": [{"joints": [1]}], )" +
                  R"("nodes": [{"name": "quad", "mesh": 0, "skin": 0}, {"name": "Bone"}])");
}

class VelocityGlTest : public testsupport::RenderTargetGlTest {
protected:
    void SetUp() override {
        RenderTargetGlTest::SetUp();
        testsupport::useRepositoryDataFolder();
        gl.glEnable(GL_DEPTH_TEST);
    }
    void TearDown() override {
        root.reset();
        RenderTargetGlTest::TearDown();
    }

public:
    // A fresh scene: the camera at the origin, the box's front face 4.5 units
    // before it.
    void makeScene() {
        root = std::make_unique<ostrel::Owner>(nullptr);
        const testsupport::DeferredScene scene(host, root.get(), Color4f(0.0f, 0.0f, 0.0f, 1.0f));
        world = scene.world;
        camera = scene.camera;
        renderer = scene.renderer;
        boxMesh = new ShapeBox(Vector3f(1.0f, 1.0f, 0.5f), root.get());
        material = new Material(root.get());
        material->linearColor = true;
        material->shadeless = true;
        material->useFog = false;
        material->baseColorFactor = Color4f(1.0f, 0.0f, 0.0f, 1.0f);
        box = addBox(Vector3f(0.0f, 0.0f, -5.0f));
        models = new AssetManager(nullptr, vfs, root.get());
        pose = nullptr;
        bone = nullptr;
        second = nullptr;
    }

    Entity* addBox(Vector3f position) {
        auto* entity = new Entity(world);
        entity->drawable = boxMesh;
        entity->material = material;
        entity->position = position;
        return entity;
    }

    // The skinned quad in the world, its joint at `joint`, and the pose that
    // moves it.
    void addSkinnedQuad(Vector3f joint) {
        GLTFAsset* model = testsupport::loadGLTFModel(*models, skinnedQuadModel());
        GLTFNode* quad = model->findNode("quad");
        GLTFNode* bone = model->findNode("Bone");
        EXPECT_TRUE(quad != nullptr && quad->skin != nullptr && bone != nullptr);
        if (quad == nullptr || quad->skin == nullptr || bone == nullptr) return;
        bone->restTranslation = joint;
        this->bone = bone;
        pose = new GLTFPose(quad->skin, nullptr, root.get(), quad);
        quad->entity->material = material;
        quad->entity->drawObject = &pose->skinPose;
        model->addToWorld(*world);
    }

    // An origin shift by the open-world manager around `observer`, whose
    // callback teleports every root of the world (the observer among them)
    // by the offset.
    OpenWorldManager* addOpenWorld(Entity* observer) {
        return new OpenWorldManager(3, 3, observer, root.get(), [this](Entity&, const Vector3f& offset) {
            for (std::size_t i = 0; i < world->entities.length(); ++i) {
                Entity* e = world->entities[i];
                if (e->parent == nullptr) e->teleport(e->position + offset);
            }
        });
    }

    // The pose, then every entity of the world in order, then the renderer.
    void frame() {
        const Time t{1.0 / 60.0, 0.0};
        if (pose != nullptr) pose->update(t);
        for (std::size_t i = 0; i < world->entities.length(); ++i) world->entities[i]->update(t);
        renderer->update(t);
        renderer->render();
    }

    Rgba velocity(int x, int y) { return readColor(renderer->gbuffer->framebuffer(), 4, x, y); }

    testsupport::SizedHost host{GlContext::width, GlContext::height};
    VirtualFileSystem vfs;
    std::unique_ptr<ostrel::Owner> root;
    World* world = nullptr;
    Camera* camera = nullptr;
    DeferredRenderer* renderer = nullptr;
    ShapeBox* boxMesh = nullptr;
    Material* material = nullptr;
    Entity* box = nullptr;
    AssetManager* models = nullptr;
    Pose* pose = nullptr;
    GLTFNode* bone = nullptr;
    Camera* second = nullptr;
};

// Each case prepares the scene, then acts between the second frame and the
// third; the velocity at the centre of the third is `expected` × step along x
// and nothing along y.
TEST_F(VelocityGlTest, JumpsShowNoMotionAndMotionsShowTheirOwn) {
    struct Case {
        const char* name;
        std::function<void(VelocityGlTest&)> prepare;
        std::function<void(VelocityGlTest&)> act;
        float expected;
        // The same velocity as the rigid control (the first case) measured.
        bool likeTheRigidControl = false;
    };
    const auto nothing = [](VelocityGlTest&) {};
    // The box and the camera 4.9 units along x, the chunks 10 units wide: the
    // camera's (or its rig's) step to 5.35 crosses into the next chunk.
    const auto besideTheBorder = [](VelocityGlTest& f) {
        f.box->position.x = 4.9f;
        f.camera->position.x = 4.9f;
    };
    const Case cases[] = {
        {"the box moves (the rigid control)", nothing, [](VelocityGlTest& f) { f.box->position.x += 0.45f; },
         1.0f},
        {"the camera moves", nothing, [](VelocityGlTest& f) { f.camera->position.x += 0.45f; }, -1.0f},
        {"the camera moves and is set as the active camera again", nothing,
         [](VelocityGlTest& f) {
             f.camera->position.x += 0.45f;
             f.renderer->setActiveCamera(f.camera);
         },
         -1.0f},
        {"the camera teleports", nothing, [](VelocityGlTest& f) { f.camera->teleport(Vector3f(0.45f, 0.0f, 0.0f)); },
         0.0f},
        {"the renderer switches to another camera",
         [](VelocityGlTest& f) {
             f.second = new Camera(f.world);
             f.second->position.x = 0.45f;
         },
         [](VelocityGlTest& f) { f.renderer->setActiveCamera(f.second); }, 0.0f},
        {"the camera's first frame in a new renderer", nothing,
         [](VelocityGlTest& f) {
             auto* fresh = new DeferredRenderer(&f.host, f.root.get());
             fresh->setActiveCamera(f.camera);
             fresh->showWorld(f.world, f.renderer->pipeline->environment);
             fresh->setOcclusionEnabled(false);
             f.camera->position.x += 0.45f;
             f.renderer = fresh;
         },
         0.0f},
        {"an entity made this frame in front of the box", nothing,
         [](VelocityGlTest& f) { f.addBox(Vector3f(0.0f, 0.0f, -3.0f)); }, 0.0f},
        {"the open world shifts the origin under the camera", besideTheBorder,
         [](VelocityGlTest& f) {
             OpenWorldManager* openWorld = f.addOpenWorld(f.camera);
             f.camera->position.x = 5.35f;
             openWorld->update(Time{1.0 / 60.0, 1.0});
             EXPECT_EQ(openWorld->currentX, 1);
         },
         0.0f},
        {"the open world shifts the origin under the camera's rig",
         [](VelocityGlTest& f) {
             auto* rig = new Entity(f.world);
             rig->position.x = 4.9f;
             f.camera->setParent(rig);
             f.box->position.x = 4.9f;
             // The world updates the camera before its rig: place both now.
             rig->updateTransformationTopDown();
         },
         [](VelocityGlTest& f) {
             Entity* rig = f.camera->parent;
             OpenWorldManager* openWorld = f.addOpenWorld(rig);
             rig->position.x = 5.35f;
             openWorld->update(Time{1.0 / 60.0, 1.0});
             EXPECT_EQ(openWorld->currentX, 1);
         },
         0.0f},
        {"a skinned quad's joint moves",
         [](VelocityGlTest& f) {
             f.box->hide();
             f.addSkinnedQuad(Vector3f(0.0f, 0.0f, 0.0f));
         },
         [](VelocityGlTest& f) { f.bone->restTranslation.x += 0.45f; }, 1.0f, true},
        {"a skinned model made this frame with its joint away from the rest", nothing,
         [](VelocityGlTest& f) {
             f.box->hide();
             f.addSkinnedQuad(Vector3f(0.45f, 0.0f, 0.0f));
         },
         0.0f},
    };
    float rigidControl = 0.0f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        makeScene();
        c.prepare(*this);
        frame();
        frame();
        const Rgba settled = velocity(32, 32);
        EXPECT_NEAR(settled[0], 0.0f, 1e-4f) << "settled";
        EXPECT_NEAR(settled[1], 0.0f, 1e-4f) << "settled";
        c.act(*this);
        frame();
        const Rgba moved = velocity(32, 32);
        EXPECT_NEAR(moved[0], c.expected * step, 2e-3f);
        EXPECT_NEAR(moved[1], 0.0f, 2e-3f);
        if (&c == &cases[0]) rigidControl = moved[0];
        if (c.likeTheRigidControl) EXPECT_NEAR(moved[0], rigidControl, 1e-3f) << "against the rigid control";
        root.reset();
    }
}

}  // namespace
}  // namespace corvale
