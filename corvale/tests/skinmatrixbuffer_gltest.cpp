// Skins of many joints through every skinned pass: the simple renderer, the
// deferred geometry and forward passes and the three shadow maps. Each pass
// draws quads weighted to joints below 64, from 64 to 127 and from 128 on, and
// each quad must stand where skinning the same pose on the CPU puts it. The
// pictures are read back: the colour targets for the camera's passes, the
// depth layers for the shadow maps.

#include <corvale/core/vfs.h>
#include <corvale/graphics/camera.h>
#include <corvale/graphics/entity.h>
#include <corvale/graphics/framebuffer.h>
#include <corvale/graphics/gbuffer.h>
#include <corvale/graphics/light.h>
#include <corvale/graphics/material.h>
#include <corvale/graphics/shadowmap.h>
#include <corvale/graphics/shapes.h>
#include <corvale/graphics/skinmatrixbuffer.h>
#include <corvale/graphics/skinpose.h>
#include <corvale/graphics/world.h>
#include <corvale/render/deferred.h>
#include <corvale/render/simple.h>
#include <corvale/resource/asset.h>
#include <corvale/resource/gltf/animation.h>
#include <corvale/resource/gltf/gltf.h>

#include <ostrel/math/quaternion.h>
#include <ostrel/math/transformation.h>

#include "support/data_folder.h"
#include "support/deferred_scene.h"
#include "support/gl_context.h"
#include "support/gltf_model.h"
#include "support/gltf_writer.h"
#include "support/render_host.h"
#include "support/render_target.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace corvale {
namespace {

using ostrel::Color4f;
using ostrel::Matrix4x4f;
using ostrel::Vector3f;
using ostrel::Vector4f;
namespace transformation = ostrel::transformation;

constexpr float pi = 3.14159265f;
constexpr int side = 128;  // the renderers' pictures, square

// One quad of the model, facing +z, every vertex with the same influences.
struct Quad {
    Vector3f centre;
    float half;
    std::array<std::uint16_t, 4> joints;
    std::array<float, 4> weights;
};

// A model of quads skinned by skin 0 on node `meshNode`; the other nodes,
// the skin's joints and its inverse bind matrices (none: identity) are given.
std::string quadsModel(const std::vector<Quad>& quads, const std::vector<std::string>& nodes,
                       const std::vector<std::size_t>& joints, const std::vector<Matrix4x4f>& inverseBind) {
    testsupport::GLTFBuilder b;
    std::vector<float> positions, normals, weights;
    std::vector<std::uint16_t> jointIndices, indices;
    for (const Quad& q : quads) {
        const auto first = static_cast<std::uint16_t>(positions.size() / 3);
        for (const auto& [dx, dy] : {std::pair{-1.0f, -1.0f}, {1.0f, -1.0f}, {1.0f, 1.0f}, {-1.0f, 1.0f}}) {
            positions.insert(positions.end(), {q.centre.x + dx * q.half, q.centre.y + dy * q.half, q.centre.z});
            normals.insert(normals.end(), {0.0f, 0.0f, 1.0f});
            jointIndices.insert(jointIndices.end(), q.joints.begin(), q.joints.end());
            weights.insert(weights.end(), q.weights.begin(), q.weights.end());
        }
        for (const int k : {0, 1, 2, 0, 2, 3}) indices.push_back(static_cast<std::uint16_t>(first + k));
    }
    const std::string count = std::to_string(positions.size() / 3);
    const auto accessor = [&](std::size_t view, const char* type, int component, const std::string& n) {
        return b.accessor(R"("bufferView": )" + std::to_string(view) + R"(, "componentType": )" +
                          std::to_string(component) + R"(, "count": )" + n + R"(, "type": ")" + type + "\"");
    };
    const std::size_t position = accessor(b.view(positions), "VEC3", 5126, count);
    const std::size_t normal = accessor(b.view(normals), "VEC3", 5126, count);
    const std::size_t joint = accessor(b.view(jointIndices), "VEC4", 5123, count);
    const std::size_t weight = accessor(b.view(weights), "VEC4", 5126, count);
    const std::size_t index = accessor(b.view(indices), "SCALAR", 5123, std::to_string(indices.size()));
    std::string skin = R"({"joints": [)";
    for (std::size_t k = 0; k < joints.size(); ++k) skin += (k ? ", " : "") + std::to_string(joints[k]);
    skin += "]";
    if (!inverseBind.empty()) {
        std::vector<float> values;
        for (const Matrix4x4f& m : inverseBind) values.insert(values.end(), m.data(), m.data() + 16);
        skin += R"(, "inverseBindMatrices": )" +
                std::to_string(accessor(b.view(values), "MAT4", 5126, std::to_string(inverseBind.size())));
    }
    skin += "}";
    std::string nodeList;
    for (const std::string& n : nodes) nodeList += (nodeList.empty() ? "" : ", ") + n;
    return b.text(R"("meshes": [{"name": "quads", "primitives": [{"attributes": {"POSITION": )" +
                  std::to_string(position) + R"(, "NORMAL": )" + std::to_string(normal) +
                  R"(, "JOINTS_0": )" + std::to_string(joint) + R"(, "WEIGHTS_0": )" + std::to_string(weight) +
                  R"(}, "indices": )" + std::to_string(index) + R"(}]}], "skins": [)" + skin +
                  R"(], "nodes": [)" + nodeList + "]");
}

// Where a point of a quad goes: the weighted sum of its joints' matrices.
Vector3f skinOnCpu(std::span<const Matrix4x4f> bones, const Quad& q, const Vector3f& p) {
    Vector4f sum(0.0f, 0.0f, 0.0f, 0.0f);
    for (std::size_t k = 0; k < 4; ++k) {
        const std::size_t j = std::min<std::size_t>(q.joints[k], bones.size() - 1);
        const Vector4f moved = bones[j].transform(Vector4f(p.x, p.y, p.z, 1.0f));
        sum = Vector4f(sum.x + q.weights[k] * moved.x, sum.y + q.weights[k] * moved.y,
                       sum.z + q.weights[k] * moved.z, sum.w + q.weights[k] * moved.w);
    }
    return Vector3f(sum.x / sum.w, sum.y / sum.w, sum.z / sum.w);
}

// A picture a pass left: where a world point shows, and whether it is covered.
struct Picture {
    std::vector<float> values;  // one per texel, row by row from the bottom
    int size = 0;
    // Texel coordinates (0..1 on each axis) of a world point, and the value of
    // a covered texel beyond which it counts as covered (depth below, or
    // colour above, the threshold).
    std::function<Vector3f(const Vector3f&)> where;
    bool coveredBelow = false;
    float threshold = 0.5f;

    bool covered(const Vector3f& world) const {
        const Vector3f uv = where(world);
        const int x = static_cast<int>(std::floor(uv.x * static_cast<float>(size)));
        const int y = static_cast<int>(std::floor(uv.y * static_cast<float>(size)));
        if (x < 0 || y < 0 || x >= size || y >= size) return false;
        const float v = values[static_cast<std::size_t>(y * size + x)];
        return coveredBelow ? v < threshold : v > threshold;
    }
    // The share of texels covered.
    float coveredShare() const {
        std::size_t n = 0;
        for (const float v : values) n += (coveredBelow ? v < threshold : v > threshold) ? 1 : 0;
        return static_cast<float>(n) / static_cast<float>(std::max<std::size_t>(values.size(), 1));
    }
};

enum class Pass { simple, geometry, forward, cascaded, perspective, dualParaboloid };

struct PassCase {
    const char* name;
    Pass pass;
};
constexpr PassCase passes[] = {
    {"simple renderer", Pass::simple},
    {"deferred geometry pass", Pass::geometry},
    {"deferred forward pass", Pass::forward},
    {"cascaded shadow map", Pass::cascaded},
    {"perspective shadow map", Pass::perspective},
    {"dual-paraboloid shadow map", Pass::dualParaboloid},
};

class SkinnedPassesGlTest : public testsupport::RenderTargetGlTest {
protected:
    void SetUp() override {
        RenderTargetGlTest::SetUp();
        testsupport::useRepositoryDataFolder();
        gl.glEnable(GL_DEPTH_TEST);
        root = std::make_unique<ostrel::Owner>(nullptr);
        const testsupport::DeferredScene scene(host, root.get(), Color4f(0.0f, 0.0f, 0.0f, 1.0f));
        world = scene.world;
        camera = scene.camera;
        deferred = scene.renderer;
        simple = new SimpleRenderer(&host, root.get());
        simplePass = simple->createSpatialPass(0);
        simplePass->group = world->spatial;
        simple->backgroundPass->group = world->background;
        simple->setActiveCamera(camera);
        models = new AssetManager(nullptr, vfs, root.get());
    }
    void TearDown() override {
        root.reset();
        RenderTargetGlTest::TearDown();
    }

    GLTFAsset* loadModel(const std::string& json) { return testsupport::loadGLTFModel(*models, json); }
    // The node "quads" of a model whose skin has `jointCount` joints, each a
    // root node of its own.
    GLTFNode* loadQuadsOnJoints(const std::vector<Quad>& quads, std::size_t jointCount) {
        std::vector<std::string> nodes = {R"({"name": "quads", "mesh": 0, "skin": 0})"};
        std::vector<std::size_t> joints;
        for (std::size_t j = 0; j < jointCount; ++j) {
            nodes.push_back(R"({"name": "joint)" + std::to_string(j) + "\"}");
            joints.push_back(j + 1);
        }
        return loadModel(quadsModel(quads, nodes, joints, {}))->findNode("quads");
    }

    // The entity drawn through the pose by one pass, the picture it left. The
    // skinned entity is white and shadeless, over black; the lights of the
    // shadow maps stand `lightBehind` units behind the plane z = planeZ.
    Picture draw(Pass pass, Entity* skinned, const SkinPose* pose, float planeZ) {
        auto* material = new Material(root.get());
        material->linearColor = true;
        material->shadeless = true;
        material->useCulling = false;
        material->useFog = false;
        material->baseColorFactor = Color4f(1.0f, 1.0f, 1.0f, 1.0f);
        if (pass == Pass::forward) material->blendMode = BlendMode::Transparent;
        skinned->material = material;
        skinned->drawObject = pose;
        world->add(skinned);
        Light* light = nullptr;
        if (pass == Pass::cascaded || pass == Pass::perspective || pass == Pass::dualParaboloid) {
            light = new Light(world);
            light->type = pass == Pass::cascaded      ? Light::sunType
                          : pass == Pass::perspective ? Light::spotType
                                                      : Light::areaType;
            light->energy = 0.0f;
            light->volumeRadius = 30.0f;
            light->spotAngle = 60.0f;
            // A spot looks down its -z, the paraboloid's front half is +z.
            light->position = Vector3f(0.0f, 0.0f, pass == Pass::perspective ? 0.0f : planeZ - 2.0f);
            light->shadowsEnabled = true;
            light->updateTransformation();
            light->shadowMap()->createFramebuffer(pass == Pass::dualParaboloid ? 512u : 256u);
        }
        for (std::size_t i = 0; i < world->entities.length(); ++i) world->entities[i]->update(Time{0.0, 0.0});
        Renderer* renderer = pass == Pass::simple ? static_cast<Renderer*>(simple) : deferred;
        renderer->update(Time{1.0 / 60.0, 0.0});
        renderer->render();

        Picture picture;
        const Matrix4x4f view = camera->viewMatrix();
        const Matrix4x4f projection = camera->projectionMatrix(1.0f);
        const auto through = [](const Matrix4x4f& m, const Vector3f& p) {
            const Vector4f c = m.transform(Vector4f(p.x, p.y, p.z, 1.0f));
            return Vector3f(c.x / c.w, c.y / c.w, c.z / c.w);
        };
        const auto onScreen = [=](const Vector3f& p) {
            const Vector3f ndc = through(projection * view, p);
            return Vector3f(ndc.x * 0.5f + 0.5f, ndc.y * 0.5f + 0.5f, 0.0f);
        };
        switch (pass) {
            case Pass::simple:
                picture = colourPicture(simple->outputBuffer->colorTexture(), 0, GL_TEXTURE_2D);
                picture.where = onScreen;
                break;
            case Pass::geometry:
                picture = framebufferPicture(deferred->gbuffer->framebuffer(), 0);
                picture.where = onScreen;
                break;
            case Pass::forward:
                picture = framebufferPicture(deferred->radianceBuffer->framebufferName(), 0);
                picture.where = onScreen;
                break;
            case Pass::cascaded: {
                auto* map = dynamic_cast<CascadedShadowMap*>(light->shadowMap());
                picture = depthPicture(map->depthTexture(), GL_TEXTURE_2D_ARRAY, map->resolution, 0);
                const Matrix4x4f shadow = map->areas[0].shadowMatrix * view;
                picture.where = [=](const Vector3f& p) { return through(shadow, p); };
                break;
            }
            case Pass::perspective: {
                auto* map = dynamic_cast<PerspectiveShadowMap*>(light->shadowMap());
                picture = depthPicture(map->depthTexture(), GL_TEXTURE_2D, map->resolution, 0);
                const Matrix4x4f shadow = map->shadowMatrix;
                picture.where = [=](const Vector3f& p) {
                    const Vector3f ndc = through(shadow, p);
                    return Vector3f(ndc.x * 0.5f + 0.5f, ndc.y * 0.5f + 0.5f, 0.0f);
                };
                break;
            }
            case Pass::dualParaboloid: {
                auto* map = dynamic_cast<DualParaboloidShadowMap*>(light->shadowMap());
                picture = depthPicture(map->depthTexture(), GL_TEXTURE_2D_ARRAY, map->resolution, 0);
                const Vector3f at = light->positionAbsolute();
                // The front hemisphere's projection, as the caster shader makes it.
                picture.where = [=](const Vector3f& p) {
                    const Vector3f v(p.x - at.x, p.y - at.y, p.z - at.z);
                    const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
                    const float k = 1.0f / (length * (1.0f + std::max(v.z / length, 0.0f)));
                    return Vector3f(v.x * k * 0.5f + 0.5f, v.y * k * 0.5f + 0.5f, 0.0f);
                };
                break;
            }
        }
        world->remove(skinned);
        if (light != nullptr) delete light;
        return picture;
    }

    static Picture colourPicture(GLuint texture, GLint layer, GLenum target) {
        Picture picture;
        picture.size = side;
        std::vector<float> rgba(static_cast<std::size_t>(side * side * 4));
        gl.glBindTexture(target, texture);
        gl.glGetTexImage(target, layer, GL_RGBA, GL_FLOAT, rgba.data());
        gl.glBindTexture(target, 0);
        for (std::size_t i = 0; i < rgba.size(); i += 4) picture.values.push_back(rgba[i]);
        return picture;
    }
    static Picture framebufferPicture(GLuint framebuffer, int attachment) {
        Picture picture;
        picture.size = side;
        std::vector<float> rgba(static_cast<std::size_t>(side * side * 4));
        gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
        gl.glReadBuffer(static_cast<GLenum>(GL_COLOR_ATTACHMENT0 + attachment));
        gl.glReadPixels(0, 0, side, side, GL_RGBA, GL_FLOAT, rgba.data());
        gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        for (std::size_t i = 0; i < rgba.size(); i += 4) picture.values.push_back(rgba[i]);
        return picture;
    }
    // One layer of a depth texture: covered where something stands before the far plane.
    static Picture depthPicture(GLuint texture, GLenum target, std::uint32_t resolution, std::size_t layer) {
        Picture picture;
        picture.size = static_cast<int>(resolution);
        const std::size_t texels = std::size_t{resolution} * resolution;
        const std::size_t layers = target == GL_TEXTURE_2D_ARRAY ? 3 : 1;
        std::vector<float> all(texels * layers, -1.0f);
        GLint depth = 1;
        gl.glBindTexture(target, texture);
        if (target == GL_TEXTURE_2D_ARRAY) gl.glGetTexLevelParameteriv(target, 0, GL_TEXTURE_DEPTH, &depth);
        all.resize(texels * static_cast<std::size_t>(depth));
        gl.glGetTexImage(target, 0, GL_DEPTH_COMPONENT, GL_FLOAT, all.data());
        gl.glBindTexture(target, 0);
        picture.values.assign(all.begin() + static_cast<std::ptrdiff_t>(layer * texels),
                              all.begin() + static_cast<std::ptrdiff_t>((layer + 1) * texels));
        picture.coveredBelow = true;
        picture.threshold = 0.9999f;
        return picture;
    }

    // Every quad through every pass: its centre and four points halfway to its
    // corners are covered where the CPU puts them. A quad that a pass draws
    // elsewhere, or not at all, fails there.
    void expectEveryPassPlacesTheQuads(Entity* skinned, const SkinPose* pose, std::span<const Quad> quads,
                                       std::span<const Matrix4x4f> bones, const Matrix4x4f& entityMatrix,
                                       float planeZ) {
        for (const PassCase& c : passes) {
            SCOPED_TRACE(c.name);
            const Picture picture = draw(c.pass, skinned, pose, planeZ);
            ASSERT_FALSE(picture.values.empty());
            // The quads cover a few hundredths of the picture, not all of it.
            EXPECT_GT(picture.coveredShare(), 0.0f);
            EXPECT_LT(picture.coveredShare(), 0.2f);
            for (const Quad& q : quads) {
                SCOPED_TRACE(testing::Message() << "quad of joint " << q.joints[0]);
                for (const auto& [dx, dy] :
                     {std::pair{0.0f, 0.0f}, {-0.5f, -0.5f}, {0.5f, -0.5f}, {0.5f, 0.5f}, {-0.5f, 0.5f}}) {
                    const Vector3f local(q.centre.x + dx * q.half, q.centre.y + dy * q.half, q.centre.z);
                    const Vector3f skinnedPoint = skinOnCpu(bones, q, local);
                    const Vector4f w =
                        entityMatrix.transform(Vector4f(skinnedPoint.x, skinnedPoint.y, skinnedPoint.z, 1.0f));
                    EXPECT_TRUE(picture.covered(Vector3f(w.x, w.y, w.z)))
                        << "point (" << dx << ", " << dy << ") at " << w.x << ", " << w.y << ", " << w.z;
                }
            }
        }
    }

    testsupport::SizedHost host{side, side};
    std::unique_ptr<ostrel::Owner> root;
    VirtualFileSystem vfs;
    World* world = nullptr;
    Camera* camera = nullptr;
    DeferredRenderer* deferred = nullptr;
    SimpleRenderer* simple = nullptr;
    SimpleSpatialPass* simplePass = nullptr;
    AssetManager* models = nullptr;
};

// 200 joints; quads at rest on the view's axis, each moved by its own joints
// to a cell of a 3 × 3 grid and turned. Every other joint sends its vertices
// far out of sight, so a quad that reads a wrong joint leaves its cell empty.
TEST_F(SkinnedPassesGlTest, ASkinOf200JointsIsDrawnByEveryPassWhereTheCpuPutsIt) {
    constexpr std::size_t jointCount = 200;
    constexpr float planeZ = -6.0f;
    const Vector3f rest(0.0f, 0.0f, planeZ);
    // Wholly on one joint each, below 64, from 64 to 127 and from 128 on, and
    // one quad shared evenly by four joints, 30, 90, 150 and 170, each pulling
    // it another way, so that a quad that reads any of them wrong moves.
    const std::vector<std::array<std::uint16_t, 4>> influences = {
        {5, 0, 0, 0},   {63, 0, 0, 0},  {64, 0, 0, 0},  {100, 0, 0, 0}, {127, 0, 0, 0},
        {128, 0, 0, 0}, {160, 0, 0, 0}, {199, 0, 0, 0}, {30, 90, 150, 170},
    };
    std::vector<Matrix4x4f> bones(jointCount, transformation::translationMatrix(Vector3f(0.0f, 40.0f, 0.0f)));
    std::vector<Quad> quads;
    for (std::size_t k = 0; k < influences.size(); ++k) {
        const bool shared = influences[k][1] != 0;
        quads.push_back(Quad{rest, 0.25f, influences[k],
                             shared ? std::array{0.25f, 0.25f, 0.25f, 0.25f} : std::array{1.0f, 0.0f, 0.0f, 0.0f}});
        const Vector3f cell(static_cast<float>(k % 3) * 1.6f - 1.6f, static_cast<float>(k / 3) * 1.6f - 1.6f, 0.0f);
        const Matrix4x4f turn = transformation::rotationMatrix(2, 0.2f * static_cast<float>(k));
        const Matrix4x4f toCell = transformation::translationMatrix(Vector3f(rest.x + cell.x, rest.y + cell.y, rest.z)) *
                                  turn * transformation::translationMatrix(Vector3f(-rest.x, -rest.y, -rest.z));
        if (!shared) {
            bones[influences[k][0]] = toCell;
        } else {
            // 0.8 either side of the cell along x and along y: the quarters meet in it.
            const Vector3f pulls[] = {{-0.8f, 0.0f, 0.0f}, {0.8f, 0.0f, 0.0f}, {0.0f, -0.8f, 0.0f}, {0.0f, 0.8f, 0.0f}};
            for (std::size_t i = 0; i < 4; ++i)
                bones[influences[k][i]] = transformation::translationMatrix(pulls[i]) * toCell;
        }
    }
    GLTFNode* node = loadQuadsOnJoints(quads, jointCount);
    ASSERT_NE(node, nullptr);
    ASSERT_EQ(node->skin->joints.size(), jointCount);
    EXPECT_EQ(takeLog().find("JOINTS_0"), std::string::npos);
    // First a pose of the first six matrices alone (the quads of the later
    // joints follow joint 5, the last), then all 200 through the same shaders:
    // the bone buffer each pass made for six grows for 200.
    const std::span<const Matrix4x4f> all(bones);
    for (const std::size_t count : {std::size_t{6}, jointCount}) {
        SCOPED_TRACE(testing::Message() << count << " matrices");
        const SkinPose pose{bones.data(), count};
        expectEveryPassPlacesTheQuads(node->entity, &pose, quads, all.first(count), Matrix4x4f::identity(), planeZ);
    }
}

// A rig as Blender 3.4 writes it: the armature node is the parent of the
// skinned mesh and of a chain of 160 bones, with inverse bind matrices of the
// straight chain and four influences per vertex. The chain's rest pose bends
// each bone by 1.875° (300° over the chain), and the pose of the loaded skin
// draws quads beside bones below 64, from 64 to 127 and from 128 on.
TEST_F(SkinnedPassesGlTest, ABlenderRigOf160BonesIsDrawnByEveryPassWhereTheCpuPutsIt) {
    constexpr std::size_t boneCount = 160;
    constexpr float length = 0.0818f;  // a circle of radius 2.5 would take 192 bones
    constexpr float planeZ = -8.0f;
    const Vector3f armature(2.5f, 0.0f, planeZ);
    const float bend = 300.0f / static_cast<float>(boneCount) * pi / 180.0f;
    const ostrel::Quaternionf turn(0.0f, 0.0f, std::sin(bend / 2.0f), std::cos(bend / 2.0f));
    // Nodes: the armature, the mesh, then the bones, each the parent of the next.
    std::vector<std::string> nodes = {
        R"({"name": "Armature", "translation": [2.5, 0, -8], "children": [1, 2]})",
        R"({"name": "quads", "mesh": 0, "skin": 0})",
    };
    std::vector<std::size_t> joints;
    std::vector<Matrix4x4f> inverseBind;
    const std::string rotation = "[0, 0, " + std::to_string(turn.z) + ", " + std::to_string(turn.w) + "]";
    for (std::size_t b = 0; b < boneCount; ++b) {
        std::string bone = R"({"name": "Bone.)" + std::to_string(b) + R"(", "rotation": )" + rotation +
                           R"(, "translation": [0, )" + (b == 0 ? "0" : std::to_string(length)) + ", 0]";
        if (b + 1 < boneCount) bone += R"(, "children": [)" + std::to_string(b + 3) + "]";
        nodes.push_back(bone + "}");
        joints.push_back(b + 2);
        // The straight chain, bone b's head b lengths up from the armature.
        const float y = static_cast<float>(b) * length;
        inverseBind.push_back(transformation::translationMatrix(Vector3f(-armature.x, -y - armature.y, -armature.z)));
    }
    // A quad beside the middle of each chosen bone, bound to it and three neighbours.
    std::vector<Quad> quads;
    for (const std::uint16_t b : {20, 50, 90, 120, 135, 158}) {
        const Vector3f at(armature.x, armature.y + (static_cast<float>(b) + 0.5f) * length, armature.z);
        quads.push_back(Quad{at, 0.2f,
                             {static_cast<std::uint16_t>(b - 1), b, static_cast<std::uint16_t>(b + 1),
                              static_cast<std::uint16_t>(b - 2)},
                             {0.2f, 0.5f, 0.2f, 0.1f}});
    }
    GLTFAsset* model = loadModel(quadsModel(quads, nodes, joints, inverseBind));
    GLTFNode* node = model->findNode("quads");
    ASSERT_NE(node, nullptr);
    ASSERT_NE(node->skin, nullptr);
    ASSERT_EQ(node->skin->joints.size(), boneCount);
    auto* pose = new GLTFPose(node->skin, nullptr, root.get(), node);
    pose->update(Time{0.0, 0.0});
    // The mesh's world matrix carries the armature's.
    model->rootEntity->updateTransformationTopDown();
    const Matrix4x4f entityMatrix = node->entity->absoluteTransformation;
    expectEveryPassPlacesTheQuads(node->entity, &pose->skinPose, quads, pose->jointMatrices, entityMatrix, planeZ);
}

// JOINTS_0 indices past a skin of three joints (7 and 9) are invalid glTF:
// the model gets one warning naming the largest, though two nodes draw the
// mesh, and every pass draws those influences through the skin's last joint.
TEST_F(SkinnedPassesGlTest, AJointIndexPastTheSkinWarnsOnceAndFollowsTheLastJoint) {
    constexpr float planeZ = -6.0f;
    const Vector3f rest(0.0f, 0.0f, planeZ);
    const std::vector<Quad> quads = {
        {rest, 0.25f, {7, 0, 0, 0}, {1.0f, 0.0f, 0.0f, 0.0f}},
        {Vector3f(0.0f, -1.2f, planeZ), 0.25f, {1, 9, 0, 0}, {0.5f, 0.5f, 0.0f, 0.0f}},
    };
    const std::vector<Matrix4x4f> bones = {
        transformation::translationMatrix(Vector3f(0.0f, 40.0f, 0.0f)),
        transformation::translationMatrix(Vector3f(-1.0f, 0.0f, 0.0f)),
        transformation::translationMatrix(Vector3f(1.0f, 1.0f, 0.0f)),
    };
    const std::vector<std::string> nodes = {
        R"({"name": "quads", "mesh": 0, "skin": 0})", R"({"name": "again", "mesh": 0, "skin": 0})",
        R"({"name": "a"})", R"({"name": "b"})", R"({"name": "c"})"};
    GLTFAsset* model = loadModel(quadsModel(quads, nodes, {2, 3, 4}, {}));
    const std::string log = takeLog();
    const std::string line =
        "Model \"model.gltf\": mesh quads names joint 9 in JOINTS_0, past the 3 joints of skin 0, which glTF "
        "does not allow; such influences follow the skin's last joint";
    EXPECT_NE(log.find(line), std::string::npos) << log;
    EXPECT_EQ(log.find("JOINTS_0"), log.rfind("JOINTS_0")) << log;
    GLTFNode* node = model->findNode("quads");
    ASSERT_NE(node, nullptr);
    const SkinPose pose{bones.data(), bones.size()};
    expectEveryPassPlacesTheQuads(node->entity, &pose, quads, bones, Matrix4x4f::identity(), planeZ);
}

// One skin after another through the same shaders, as a game draws a second
// character: poses of 6, 200, 6, 64, 101, 65 and 6 matrices in turn, with a
// rigid draw and an empty pose among them, each round moving every bone. A
// pose that fits the bone buffer made for an earlier one must still reach the
// shader whole and alone: the block is as long as this draw's matrices, not as
// an earlier draw's, and holds this round's matrices, not an earlier round's.
// The buffer starts at room for 64 matrices, doubles and never shrinks.
TEST_F(SkinnedPassesGlTest, PosesOfOtherSizesInTurnDrawEachRoundWhereItPutsTheQuads) {
    constexpr std::size_t jointCount = 200;
    constexpr float planeZ = -6.0f;
    const Vector3f rest(0.0f, 0.0f, planeZ);
    // Each quad wholly on one joint: both sides of each pose's last matrix.
    const std::uint16_t quadJoints[] = {0, 5, 6, 63, 64, 65, 100, 101, 150, 199};
    std::vector<Quad> quads;
    for (const std::uint16_t j : quadJoints)
        quads.push_back(Quad{rest, 0.2f, {j, 0, 0, 0}, {1.0f, 0.0f, 0.0f, 0.0f}});
    // Twelve cells around the rest point; in round r the quad k goes to cell
    // (k + r) mod 12, and every other joint far out of sight, a little further
    // each round.
    const auto cell = [&](std::size_t c) {
        return Vector3f(static_cast<float>(c % 4) * 1.2f - 1.8f, static_cast<float>(c / 4) * 1.2f - 1.2f,
                        0.0f);
    };
    const auto bonesOfRound = [&](std::size_t r) {
        std::vector<Matrix4x4f> bones(jointCount, transformation::translationMatrix(
                                                      Vector3f(0.0f, 40.0f + static_cast<float>(r), 0.0f)));
        for (std::size_t k = 0; k < std::size(quadJoints); ++k)
            bones[quadJoints[k]] = transformation::translationMatrix(cell((k + r) % 12));
        return bones;
    };
    GLTFNode* node = loadQuadsOnJoints(quads, jointCount);
    ASSERT_NE(node, nullptr);
    constexpr std::size_t noPose = static_cast<std::size_t>(-1);
    const struct {
        std::size_t matrices;  // noPose: a rigid draw; 0: a pose of no matrices
        std::size_t room;      // the matrices the simple pass's buffer holds after it
    } rounds[] = {{6, 64},  {200, 256}, {noPose, 256}, {6, 256}, {64, 256},
                  {0, 256}, {101, 256}, {65, 256},     {6, 256}};
    const Matrix4x4f atRest[] = {Matrix4x4f::identity()};
    for (std::size_t r = 0; r < std::size(rounds); ++r) {
        const std::size_t matrices = rounds[r].matrices;
        SCOPED_TRACE(testing::Message() << "round " << r << ": "
                                        << (matrices == noPose ? std::string("no pose")
                                                               : std::to_string(matrices) + " matrices"));
        const std::vector<Matrix4x4f> bones = bonesOfRound(r);
        const SkinPose pose{bones.data(), matrices == noPose ? 0 : matrices};
        // A rigid draw and an empty pose leave every quad at rest.
        const bool skinnedDraw = matrices != noPose && matrices != 0;
        const std::span<const Matrix4x4f> drawn = skinnedDraw
                                                      ? std::span<const Matrix4x4f>(bones).first(matrices)
                                                      : std::span<const Matrix4x4f>(atRest);
        expectEveryPassPlacesTheQuads(node->entity, matrices == noPose ? nullptr : &pose, quads, drawn,
                                      Matrix4x4f::identity(), planeZ);
        EXPECT_EQ(simplePass->shader->skinned->value, skinnedDraw ? 1 : 0);
        EXPECT_EQ(simplePass->shader->boneMatrices->capacity(), rounds[r].room);
    }
}

// A skinned drawable other than a glTF mesh (a box whose every vertex takes
// joint 0 through constant attributes) binds its shader's parameters once per
// draw, so each pass's upload follows another shader's. Round after round of
// the same pose size (the buffers no longer grow), joint 0 moves the box to
// another place, and every pass draws it there: each upload writes its own
// shader's buffer, whichever buffer the draw before bound.
TEST_F(SkinnedPassesGlTest, ASkinnedBoxFollowsEachRoundsPoseInEveryPass) {
    constexpr float planeZ = -6.0f;
    gl.glVertexAttribI4ui(3, 0, 0, 0, 0);
    gl.glVertexAttrib4f(4, 1.0f, 0.0f, 0.0f, 0.0f);
    auto* box = new Entity(root.get());
    box->drawable = new ShapeBox(Vector3f(0.3f, 0.3f, 0.3f), root.get());
    box->position = Vector3f(0.0f, 0.0f, planeZ);
    box->updateTransformation();
    const std::vector<Quad> front = {{Vector3f(0.0f, 0.0f, 0.0f), 0.3f, {0, 0, 0, 0}, {1.0f, 0.0f, 0.0f, 0.0f}}};
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(testing::Message() << "round " << round);
        std::vector<Matrix4x4f> bones(6, transformation::translationMatrix(Vector3f(0.0f, 40.0f, 0.0f)));
        bones[0] = transformation::translationMatrix(
            Vector3f(static_cast<float>(round % 2) * 2.0f - 1.0f, static_cast<float>(round / 2) * 2.0f - 1.0f, 0.0f));
        const SkinPose pose{bones.data(), bones.size()};
        expectEveryPassPlacesTheQuads(box, &pose, front, bones, box->absoluteTransformation, planeZ);
    }
    gl.glVertexAttribI4ui(3, 0, 0, 0, 1);
    gl.glVertexAttrib4f(4, 0.0f, 0.0f, 0.0f, 1.0f);
}

// A lit skinned quad: its joint turns it by 90° about y and its entity turns
// it back, so that it stands as the same quad drawn rigid, facing the camera
// under a sun that comes from 50° aside. Its normal turns with it, so both
// renderers shade it as they shade the rigid quad; a normal left unskinned
// would face away from the sun and go dark.
TEST_F(SkinnedPassesGlTest, ALitQuadTurnedByItsJointShadesAsTheTurnedQuad) {
    constexpr float planeZ = -6.0f;
    const Vector3f centre(0.0f, 0.0f, planeZ);
    const Quad quad{centre, 0.8f, {0, 0, 0, 0}, {1.0f, 0.0f, 0.0f, 0.0f}};
    GLTFAsset* model = loadModel(
        quadsModel({quad}, {R"({"name": "quad", "mesh": 0, "skin": 0})", R"({"name": "bone"})"}, {1}, {}));
    GLTFNode* node = model->findNode("quad");
    ASSERT_NE(node, nullptr);
    Entity* entity = node->entity;
    const auto aboutCentre = [&](float angle) {
        return transformation::translationMatrix(centre) * transformation::rotationMatrix(1, angle) *
               transformation::translationMatrix(Vector3f(-centre.x, -centre.y, -centre.z));
    };
    const Matrix4x4f bones[] = {aboutCentre(pi / 2.0f)};
    const SkinPose pose{bones, 1};

    auto* sun = new Light(world);
    sun->type = Light::sunType;
    sun->energy = 1.0f;
    sun->manualTransformation = true;
    sun->transformation = transformation::rotationMatrix(1, 50.0f * pi / 180.0f);
    sun->updateTransformation();
    auto* material = new Material(root.get());
    material->linearColor = true;
    material->useCulling = false;
    material->useFog = false;
    material->baseColorFactor = Color4f(1.0f, 1.0f, 1.0f, 1.0f);
    material->sun = sun;
    entity->material = material;
    entity->manualTransformation = true;
    world->add(entity);

    // The red of the middle texel of the lit picture.
    const auto middle = [&](bool deferredRenderer) {
        for (std::size_t i = 0; i < world->entities.length(); ++i) world->entities[i]->update(Time{0.0, 0.0});
        Renderer* renderer = deferredRenderer ? static_cast<Renderer*>(deferred) : simple;
        renderer->update(Time{1.0 / 60.0, 0.0});
        renderer->render();
        const Picture picture = deferredRenderer
                                    ? framebufferPicture(deferred->radianceBuffer->framebufferName(), 0)
                                    : colourPicture(simple->outputBuffer->colorTexture(), 0, GL_TEXTURE_2D);
        return picture.values[static_cast<std::size_t>((side / 2) * side + side / 2)];
    };
    for (const bool deferredRenderer : {false, true}) {
        SCOPED_TRACE(deferredRenderer ? "deferred renderer" : "simple renderer");
        entity->drawObject = nullptr;
        entity->transformation = Matrix4x4f::identity();
        const float rigid = middle(deferredRenderer);
        entity->drawObject = &pose;
        entity->transformation = aboutCentre(-pi / 2.0f);
        const float skinned = middle(deferredRenderer);
        // The sun lights the quad's face at cos 50°: well above black.
        EXPECT_GT(rigid, 0.2f);
        EXPECT_NEAR(skinned, rigid, 2e-3f);
    }
    world->remove(entity);
}

}  // namespace
}  // namespace corvale
