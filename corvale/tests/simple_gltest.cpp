// The simple forward renderer drawn into its 16×16 output and read back, the
// light block's packing, and the stereo renderer's eye views.

#include <corvale/graphics/billboard.h>
#include <corvale/graphics/camera.h>
#include <corvale/graphics/entity.h>
#include <corvale/graphics/environment.h>
#include <corvale/graphics/framebuffer.h>
#include <corvale/graphics/light.h>
#include <corvale/graphics/material.h>
#include <corvale/graphics/shapes.h>
#include <corvale/graphics/skinpose.h>
#include <corvale/graphics/world.h>
#include <corvale/render/simple.h>
#include <corvale/render/stereo.h>
#include <corvale/render/view.h>

#include <ostrel/math/transformation.h>

#include "support/data_folder.h"
#include "support/gl_context.h"
#include "support/logcapture.h"
#include "support/view_sides.h"

#include <array>
#include <cmath>
#include <optional>
#include <vector>

namespace corvale {
namespace {

using ostrel::Color4f;
using ostrel::Matrix4x4f;
using ostrel::Vector3f;
using ostrel::Vector4f;
using RGBA = std::array<float, 4>;

// A host of a fixed 16 × 16 window at pixel ratio 1 and no event manager; width and height are
// plain fields, so the stereo test can make a 64 × 32 one. The fixture's readback and centre()
// assume the 16 × 16 size.
struct SmallHost final : RenderHost {
    std::uint32_t width = 16;
    std::uint32_t height = 16;
    std::uint32_t windowWidth() const override { return width; }
    std::uint32_t windowHeight() const override { return height; }
    float pixelRatio() const override { return 1.0f; }
    EventManager* eventManager() const override { return nullptr; }
};

// Rotation about the Y axis by degrees: the Z axis becomes (sin, 0, cos).
Matrix4x4f aboutY(float degrees) {
    // Degrees to radians, so aboutY(90) gives cos 0 and sin 1, and aboutY(60) gives a cosine of
    // 0.5 between the turned Z axis and the original one.
    const float a = degrees * 3.14159265f / 180.0f;
    return Matrix4x4f(std::cos(a), 0, std::sin(a), 0,   //
                      0, 1, 0, 0,                       //
                      -std::sin(a), 0, std::cos(a), 0,  //
                      0, 0, 0, 1);
}

// Checks all four components within 1e-5 and tags each failure with `what`, so a failing check
// names the packed field.
void expectVector(const Vector4f& v, Vector4f expected, const char* what) {
    EXPECT_NEAR(v.x, expected.x, 1e-5f) << what;
    EXPECT_NEAR(v.y, expected.y, 1e-5f) << what;
    EXPECT_NEAR(v.z, expected.z, 1e-5f) << what;
    EXPECT_NEAR(v.w, expected.w, 1e-5f) << what;
}

// Packs a sun, a spot and an area light into a block of 8 slots under a view that shifts by (0, 0,
// -10). The test expects params.x to be 2 for the sun, 1 for the spot and 0 for the area light.
// Only positions pick up the view's shift; directions have w = 0 and are unaffected.
TEST(SimpleLightBlock, PacksKindsAnglesAndViewSpaceAndPadsTheRest) {
    ostrel::Owner root(nullptr);
    auto* sun = new Light(&root);
    sun->type = Light::sunType;
    sun->absoluteTransformation = aboutY(90.0f);
    sun->energy = 3.0f;
    auto* spot = new Light(&root);
    spot->type = Light::spotType;
    spot->spotAngle = 60.0f;
    spot->secondAngle = 0.0f;
    spot->volumeRadius = 5.0f;
    spot->color = Color4f(1.0f, 0.5f, 0.25f, 1.0f);
    spot->absoluteTransformation = ostrel::transformation::translationMatrix(Vector3f(1.0f, 2.0f, 3.0f));
    auto* area = new Light(&root);
    area->type = Light::areaType2;
    area->reservedFloat2 = 0.5f;
    area->reservedFloat3 = 0.75f;

    // The view moves everything by (0, 0, -10).
    const Matrix4x4f view = ostrel::transformation::translationMatrix(Vector3f(0.0f, 0.0f, -10.0f));
    Light* lights[] = {sun, spot, area};
    std::array<UBOLight, 8> block;
    // Every field starts at 9, so a slot or field that packLights leaves unwritten fails the
    // checks below.
    block.fill(UBOLight{{9, 9, 9, 9}, {9, 9, 9, 9}, {9, 9, 9, 9}, {9, 9, 9, 9}, {9, 9, 9, 9}});
    simplerender::packLights(view, lights, 3, block);

    expectVector(block[0].params,
                 {2.0f, 1.0f, std::cos(30.0f * 3.14159265f / 180.0f), std::cos(15.0f * 3.14159265f / 180.0f)},
                 "sun params");
    // aboutY(90) turns the sun's Z axis to +X, and the translation-only view leaves that direction
    // as it is.
    expectVector(block[0].direction, {1.0f, 0.0f, 0.0f, 0.0f}, "sun direction");
    // The sun's energy of 3 lands in factors.x.
    expectVector(block[0].factors, {3.0f, 1.0f, 1.0f, 0.0f}, "sun factors");
    // The spot's (1, 2, 3) is moved by the view's -10 on z: 3 - 10 = -7.
    expectVector(block[1].position, {1.0f, 2.0f, -7.0f, 1.0f}, "spot position");
    expectVector(block[1].direction, {0.0f, 0.0f, 1.0f, 0.0f}, "spot direction");
    expectVector(block[1].color, {1.0f, 0.5f, 0.25f, 1.0f}, "spot colour");
    // For the spot, y is volumeRadius 5, z is cos(60°/2) = 0.5 and w is cos(0°/2) = 1.
    expectVector(block[1].params, {1.0f, 5.0f, 0.5f, 1.0f}, "spot params");
    // The area light's reservedFloat2 and reservedFloat3 (0.5, 0.75) are expected in factors.y and
    // factors.z. If params.x is not 0, a vector of -1s is compared instead, so the check fails
    // rather than reading factors of the wrong kind.
    expectVector(block[2].params.x == 0.0f ? block[2].factors : Vector4f(-1, -1, -1, -1),
                 {1.0f, 0.5f, 0.75f, 0.0f}, "area factors");
    // Slots 3 to 7 must be reset to a neutral light: origin position, +Z direction, black opaque
    // colour and zero params and factors.
    for (std::size_t i = 3; i < block.size(); ++i) {
        expectVector(block[i].position, {0, 0, 0, 1}, "padding position");
        expectVector(block[i].direction, {0, 0, 1, 0}, "padding direction");
        expectVector(block[i].color, {0, 0, 0, 1}, "padding colour");
        expectVector(block[i].params, {0, 0, 0, 0}, "padding params");
        expectVector(block[i].factors, {0, 0, 0, 0}, "padding factors");
    }
    // Never more than 8, whatever the count.
    std::vector<Light*> many(12, spot);
    // Twelve copies of the same spot are passed to an 8-slot block. Only 8 may be written, and the
    // last slot holds the spot's packed params.
    simplerender::packLights(view, many.data(), many.size(), block);
    expectVector(block[7].params, {1.0f, 5.0f, 0.5f, 1.0f}, "eighth");
}

// With no environment the background is all zero. With one, each channel is gamma-decoded with
// exponent 2.2 (0.5 → about 0.218, while 1 and 0 stay as they are). Alpha is forced to 0 even
// though the colour's alpha is 1.
TEST(SimpleLightBlock, BackgroundIsLinearWithAlphaZero) {
    ostrel::Owner root(nullptr);
    const Color4f none = simplerender::linearBackground(nullptr);
    EXPECT_EQ(none.r, 0.0f);
    EXPECT_EQ(none.a, 0.0f);
    auto* environment = new Environment(&root);
    environment->backgroundColor = Color4f(0.5f, 1.0f, 0.0f, 1.0f);
    const Color4f linear = simplerender::linearBackground(environment);
    EXPECT_NEAR(linear.r, std::pow(0.5f, 2.2f), 1e-6f);
    EXPECT_EQ(linear.g, 1.0f);
    EXPECT_EQ(linear.b, 0.0f);
    EXPECT_EQ(linear.a, 0.0f);
}

// Builds a world, a shared unit box and a simple renderer with one spatial pass of index 0. The
// renderer's background pass draws the world's background group, and pass 0 draws its spatial
// group.
class SimpleRendererGlTest : public testsupport::GlTest {
protected:
    void SetUp() override {
        // The log capture is created before the GL context is set up, so setup messages go to it
        // too.
        capture_.emplace();
        GlTest::SetUp();
        testsupport::useRepositoryDataFolder();
        root_ = std::make_unique<ostrel::Owner>(nullptr);
        world_ = new World(root_.get());
        box_ = new ShapeBox(Vector3f(1.0f, 1.0f, 1.0f), root_.get());
        renderer_ = new SimpleRenderer(&host_, root_.get());
        pass0_ = renderer_->createSpatialPass(0);
        renderer_->backgroundPass->group = world_->background;
        pass0_->group = world_->spatial;
    }
    void TearDown() override {
        // root_ owns the renderer, world, shapes and materials, so it is released before
        // GlTest::TearDown and the log capture is destroyed last.
        root_.reset();
        GlTest::TearDown();
        capture_.reset();
    }

    // A box 3 units in front of the viewer covering the middle of the view.
    Entity* addBox(Color4f colour, bool shadeless, std::int32_t passIndex = 0) {
        auto* material = new Material(root_.get());
        material->baseColorFactor = colour;
        material->shadeless = shadeless;
        material->roughnessFactor = 1.0f;  // no highlight to speak of
        material->useFog = false;
        auto* entity = new Entity(world_);
        entity->drawable = box_;
        entity->material = material;
        // At z = -3 the box is in front of the default view; updateTransformation makes the
        // absolute matrix follow the new position before the next frame.
        entity->position = Vector3f(0.0f, 0.0f, -3.0f);
        entity->spatialPassIndex = passIndex;
        entity->updateTransformation();
        return entity;
    }
    // Runs one 1/60 s update and one render, then reads the output colour texture back as float
    // RGBA. For the 16 × 16 host that is 256 texels, row by row from the bottom.
    std::vector<RGBA> frame() {
        renderer_->update(Time{1.0 / 60.0, 0.0});
        renderer_->render();
        const Framebuffer& out = *renderer_->outputBuffer;
        std::vector<RGBA> texels(out.width * out.height);
        gl.glBindTexture(GL_TEXTURE_2D, out.colorTexture());
        gl.glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_FLOAT, texels.data());
        gl.glBindTexture(GL_TEXTURE_2D, 0);
        return texels;
    }
    // Texel (8, 8) of a 16-wide picture is index 8 × 16 + 8 = 136.
    static RGBA centre(const std::vector<RGBA>& texels) { return texels[8 * 16 + 8]; }

    // Kept in an optional so SetUp and TearDown control exactly when the capture starts and ends.
    std::optional<testsupport::ScopedLogCapture> capture_;
    SmallHost host_;
    std::unique_ptr<ostrel::Owner> root_;
    World* world_ = nullptr;
    ShapeBox* box_ = nullptr;
    SimpleRenderer* renderer_ = nullptr;
    SimpleSpatialPass* pass0_ = nullptr;
};

// A shadeless box shows its base colour unchanged in the middle. The corner shows the background,
// linearised to 0.5^2.2 ≈ 0.218, with alpha 0.
TEST_F(SimpleRendererGlTest, DrawsAColouredMeshOverTheLinearBackground) {
    auto* environment = new Environment(root_.get());
    environment->backgroundColor = Color4f(0.5f, 0.5f, 0.5f, 1.0f);
    renderer_->pipeline->environment = environment;
    addBox(Color4f(1.0f, 0.25f, 0.0f, 1.0f), true);
    const auto texels = frame();
    const RGBA middle = centre(texels);
    EXPECT_NEAR(middle[0], 1.0f, 1e-3f);
    EXPECT_NEAR(middle[1], 0.25f, 1e-3f);
    EXPECT_NEAR(middle[2], 0.0f, 1e-3f);
    EXPECT_NEAR(middle[3], 1.0f, 1e-3f);
    const RGBA corner = texels[0];
    EXPECT_NEAR(corner[0], std::pow(0.5f, 2.2f), 1e-3f);
    EXPECT_EQ(corner[3], 0.0f);
}

TEST_F(SimpleRendererGlTest, APassDrawsOnlyTheEntitiesOfItsIndex) {
    // The box belongs to pass index 1, so at first no pass draws it and the centre's green stays
    // 0.
    addBox(Color4f(0.0f, 1.0f, 0.0f, 1.0f), true, 1);
    EXPECT_EQ(centre(frame())[1], 0.0f);
    // A new pass of index 1 over the same spatial group draws the box; disabling that pass hides
    // it again.
    SimpleSpatialPass* pass1 = renderer_->createSpatialPass(1);
    pass1->group = world_->spatial;
    EXPECT_NEAR(centre(frame())[1], 1.0f, 1e-3f);
    pass1->enabled = false;
    EXPECT_EQ(centre(frame())[1], 0.0f);
}

// Lambert shading multiplies base colour × cos 60° × energy 2. For red that is 0.5 × 0.5 × 2 =
// 0.5, for green 0.25 and for blue 1.0.
TEST_F(SimpleRendererGlTest, TheSunLightsByLambertAndTheDefaultsStandWithoutEnvironment) {
    auto* sun = new Light(root_.get());
    sun->type = Light::sunType;
    sun->energy = 2.0f;
    sun->absoluteTransformation = aboutY(60.0f);  // cos 60° = 0.5 to the box's front face
    Entity* box = addBox(Color4f(0.5f, 0.25f, 1.0f, 1.0f), false);
    // The sun reaches the shader through the material, not through the pass's light list.
    box->material->sun = sun;
    const RGBA lit = centre(frame());
    EXPECT_NEAR(lit[0], 0.5f * 0.5f * 2.0f, 2e-3f);
    EXPECT_NEAR(lit[1], 0.25f * 0.5f * 2.0f, 2e-3f);
    EXPECT_NEAR(lit[2], 1.0f * 0.5f * 2.0f, 2e-3f);
    // No environment: fog from 0 to 1000 in grey, black ambient of energy 1.
    SimpleForwardShader& shader = *pass0_->shader;
    EXPECT_EQ(shader.fogStart->value, 0.0f);
    EXPECT_EQ(shader.fogEnd->value, 1000.0f);
    EXPECT_EQ(shader.fogColor->value.r, 0.5f);
    EXPECT_EQ(shader.fogColor->value.a, 1.0f);
    EXPECT_EQ(shader.ambientColor->value.g, 0.0f);
    EXPECT_EQ(shader.ambientEnergy->value, 1.0f);
    EXPECT_FLOAT_EQ(shader.gloss->value, 0.001f);
}

// A background box of half-size 1.5 around the viewer, seen from inside, in
// the colour given at emission energy 2.
Entity* addSkyBox(ostrel::Owner* root, World* world, Color4f colour, bool linearColour) {
    // Culling is off so the box's faces are drawn from inside. The entity sits at the world origin
    // on the background layer, around the viewer.
    auto* material = new Material(root);
    material->baseColorFactor = colour;
    material->linearColor = linearColour;
    material->emissionEnergy = 2.0f;
    material->useCulling = false;
    auto* entity = new Entity(world);
    entity->layer = Entity::backgroundLayer;
    entity->drawable = new ShapeBox(Vector3f(1.5f, 1.5f, 1.5f), root);
    entity->material = material;
    entity->updateTransformation();
    return entity;
}

// Background entities without a shader of their own are drawn with the sky
// shader: the base colour, gamma-decoded unless it is linear, times the energy.
TEST_F(SimpleRendererGlTest, BackgroundEntitiesShowTheSkyShadersColour) {
    // Each round adds a new sky box and hides it at the end, so only the current round's box is
    // visible. For the gamma-encoded colour, 0.5 → 2 × 0.218 ≈ 0.435, 1 → 2 and 0.25 → 2 × 0.047 ≈
    // 0.095.
    for (const bool linear : {false, true}) {
        SCOPED_TRACE(linear ? "linear colour" : "gamma-encoded colour");
        Entity* sky = addSkyBox(root_.get(), world_, Color4f(0.5f, 1.0f, 0.25f, 1.0f), linear);
        const auto decoded = [linear](float c) { return 2.0f * (linear ? c : std::pow(c, 2.2f)); };
        const auto texels = frame();
        // The middle and two opposite corners (indices 0 and 255) are checked, so the sky must
        // fill the whole view.
        for (const RGBA& texel : {centre(texels), texels[0], texels[15 * 16 + 15]}) {
            EXPECT_NEAR(texel[0], decoded(0.5f), 2e-3f);
            EXPECT_NEAR(texel[1], decoded(1.0f), 2e-3f);
            EXPECT_NEAR(texel[2], decoded(0.25f), 2e-3f);
        }
        sky->visible = false;
    }
}

// The background never hides the scene, however near the viewer it is drawn.
TEST_F(SimpleRendererGlTest, TheBackgroundDoesNotHideASpatialEntityBeyondIt) {
    // The sky box's faces at 1.5 are nearer than the red box at 4, yet the red box must show in
    // the middle while the corners keep the sky's blue at energy 2.
    gl.glEnable(GL_DEPTH_TEST);  // as the application starts
    addSkyBox(root_.get(), world_, Color4f(0.0f, 0.0f, 1.0f, 1.0f), true);
    Entity* box = addBox(Color4f(1.0f, 0.0f, 0.0f, 1.0f), true);
    box->position = Vector3f(0.0f, 0.0f, -4.0f);
    box->updateTransformation();
    const auto texels = frame();
    const RGBA middle = centre(texels);
    EXPECT_NEAR(middle[0], 1.0f, 1e-3f);
    EXPECT_NEAR(middle[2], 0.0f, 1e-3f);
    EXPECT_NEAR(texels[0][2], 2.0f, 1e-3f);
}

// Nine area lights of energy 0, so they add nothing to shading. The warning must appear only when
// the ninth is added (i == 8). The pass keeps all nine, but the shader and the pass state count
// only 8.
TEST_F(SimpleRendererGlTest, TheNinthLightWarnsAndOnlyEightReachTheShader) {
    Entity* box = addBox(Color4f(1.0f, 1.0f, 1.0f, 1.0f), false);
    box->material->sun = nullptr;
    std::vector<Light*> lights;
    for (int i = 0; i < 9; ++i) {
        auto* light = new Light(root_.get());
        light->type = Light::areaType;
        light->energy = 0.0f;
        lights.push_back(light);
        pass0_->addLight(light);
        const std::string log = capture_->take();
        EXPECT_EQ(log.find("SimpleRenderPass cannot handle more than 8 lights") != std::string::npos, i == 8)
            << i;
    }
    EXPECT_EQ(pass0_->lights.size(), 9u);
    frame();
    EXPECT_EQ(pass0_->shader->numFixedLights->value, 8);
    EXPECT_EQ(pass0_->state.lightCount, 8u);
}

// Every plain uniform must have a location of 0 or more, which means the linked program kept it.
// The light block's size is 8 lights × 5 vec4 × 16 bytes = 640 bytes, matching UBOLight's five
// fields.
TEST_F(SimpleRendererGlTest, TheProgramHasEveryUniformAndTheLightBlock) {
    SimpleForwardShader& shader = *pass0_->shader;
    ASSERT_NE(shader.programName(), 0u);
    std::size_t count = 0;
    for (BaseShaderParameter* parameter : shader.parameters()) {
        if (auto* block = dynamic_cast<UniformBlockParameter<UBOLight>*>(parameter)) {
            EXPECT_NE(block->blockIndex, GL_INVALID_INDEX);
            GLint size = 0;
            gl.glGetActiveUniformBlockiv(shader.programName(), block->blockIndex, GL_UNIFORM_BLOCK_DATA_SIZE,
                                         &size);
            EXPECT_EQ(size, 640);
        } else if (auto* bones = dynamic_cast<SkinMatrixBuffer*>(parameter)) {
            EXPECT_NE(bones->blockIndex, GL_INVALID_INDEX);
        } else {
            EXPECT_GE(parameter->location, 0) << parameter->name;
        }
        ++count;
    }
    EXPECT_EQ(count, 40u);
}

// A skinned entity is drawn through its pose's bone matrices. The box has no
// joint or weight attributes: their constant values (joint 0, weight 1 on it)
// bind every vertex to the first bone.
TEST_F(SimpleRendererGlTest, ASkinnedEntityIsDrawnThroughItsPose) {
    // The box has no joint or weight arrays, so locations 3 and 4 take these constant values. The
    // end of the test restores them to GL's default generic attribute value (0, 0, 0, 1).
    gl.glVertexAttribI4ui(3, 0, 0, 0, 0);
    gl.glVertexAttrib4f(4, 1.0f, 0.0f, 0.0f, 0.0f);
    Entity* box = addBox(Color4f(0.0f, 1.0f, 0.0f, 1.0f), true);
    // 100 bones: the first moves the box out of the middle, and every one of
    // them reaches the shader.
    std::vector<Matrix4x4f> bones(100, Matrix4x4f::identity());
    // Bone 0 shifts the box 3 units along x, so the centre texel no longer shows it.
    bones[0] = ostrel::transformation::translationMatrix(Vector3f(3.0f, 0.0f, 0.0f));
    const SkinPose pose{bones.data(), bones.size()};
    // The pose lives on this test's stack; drawObject is cleared below before it goes out of
    // scope.
    box->drawObject = &pose;
    EXPECT_EQ(centre(frame())[1], 0.0f);
    SimpleForwardShader& shader = *pass0_->shader;
    EXPECT_EQ(shader.skinned->value, 1);
    // The test expects the shader's bone buffer to point at the caller's matrices and to count all
    // 100 of them.
    EXPECT_EQ(shader.boneMatrices->data(), bones.data());
    EXPECT_EQ(shader.boneMatrices->count(), bones.size());
    // Without a pose the same box is drawn rigid, in the middle.
    box->drawObject = nullptr;
    EXPECT_NEAR(centre(frame())[1], 1.0f, 1e-3f);
    EXPECT_EQ(shader.skinned->value, 0);
    EXPECT_EQ(shader.boneMatrices->count(), 0u);
    gl.glVertexAttribI4ui(3, 0, 0, 0, 1);
    gl.glVertexAttrib4f(4, 0.0f, 0.0f, 0.0f, 1.0f);
}

// A white billboard and, as the control, a thin white slab turned like the
// camera, lit by a sun shining along the view, seen from five sides: the
// billboard is lit as the camera-facing quad it is drawn as.
TEST_F(SimpleRendererGlTest, ABillboardIsLitAsTheQuadItShows) {
    // The sun, the camera and the slab share each side's rotation, so the light always shines
    // along the view. The slab alone is drawn as the control, then the billboard alone must come
    // within 10% of it.
    auto* sun = new Light(root_.get());
    sun->type = Light::sunType;
    auto* camera = new Camera(root_.get());
    renderer_->setActiveCamera(camera);
    Entity* slab = addBox(Color4f(1.0f, 1.0f, 1.0f, 1.0f), false);
    slab->drawable = new ShapeBox(Vector3f(0.5f, 0.5f, 0.01f), root_.get());
    slab->material->sun = sun;
    slab->position = Vector3f(0.0f, 0.0f, 0.0f);
    Entity* billboard = addBox(Color4f(1.0f, 1.0f, 1.0f, 1.0f), false);
    billboard->drawable = new Billboard(root_.get());
    billboard->material->sun = sun;
    billboard->position = Vector3f(0.0f, 0.0f, 0.0f);
    // The billboard is not turned in the loop, so its transformation is updated once here.
    billboard->updateTransformation();
    for (const testsupport::ViewSide& side : testsupport::viewSides) {
        SCOPED_TRACE(side.name);
        camera->position = side.position;
        for (Entity* turned : {static_cast<Entity*>(camera), static_cast<Entity*>(sun), slab}) {
            turned->setRotation(side.rotation);
            turned->updateTransformation();
        }
        billboard->visible = false;
        slab->visible = true;
        const float control = centre(frame())[0];
        // The control must be clearly lit (above 0.5), or the comparison below would prove
        // nothing.
        ASSERT_GT(control, 0.5f);
        billboard->visible = true;
        slab->visible = false;
        EXPECT_NEAR(centre(frame())[0], control, 0.1f * control);
    }
}

TEST_F(SimpleRendererGlTest, TheOutputIsTheViewDividedByThePixelSize) {
    // With pixel size 2, a viewport of 810 × 450 gives an output of 810 / 2 = 405 by 450 / 2 =
    // 225. A pixel size of 0 leaves the output at the full 40.
    renderer_->pixelSize = 2;
    renderer_->setViewport(0, 0, 810, 450);
    EXPECT_EQ(renderer_->outputBuffer->width, 405u);
    EXPECT_EQ(renderer_->outputBuffer->height, 225u);
    renderer_->pixelSize = 0;
    renderer_->setViewport(0, 0, 40, 30);
    EXPECT_EQ(renderer_->outputBuffer->width, 40u);
}

// Each eye's view matrix is the inverse of its camera's translation. The left eye at (-0.032, 1.6,
// 0) gives a view translation of (0.032, -1.6, 0).
TEST_F(SimpleRendererGlTest, StereoEyeViewsFollowTheirCameras) {
    SmallHost host;
    host.width = 64;
    host.height = 32;
    auto* stereo = new StereoRenderer(&host, root_.get());
    auto* left = new Camera(root_.get());
    auto* right = new Camera(root_.get());
    left->position = Vector3f(-0.032f, 1.6f, 0.0f);
    right->position = Vector3f(0.032f, 1.6f, 0.0f);
    left->updateTransformation();
    right->updateTransformation();
    stereo->setLeftEyeCamera(left);
    stereo->setRightEyeCamera(right);
    EXPECT_EQ(stereo->leftEyeCamera(), left);
    EXPECT_EQ(stereo->rightEyeCamera(), right);
    const Matrix4x4f leftView = stereo->leftView->viewMatrix();
    const Matrix4x4f rightView = stereo->rightView->viewMatrix();
    const Matrix4x4f expectedLeft = ostrel::transformation::translationMatrix(Vector3f(0.032f, -1.6f, 0.0f));
    const Matrix4x4f expectedRight =
        ostrel::transformation::translationMatrix(Vector3f(-0.032f, -1.6f, 0.0f));
    for (std::size_t k = 0; k < 16; ++k) {
        EXPECT_NEAR(leftView[k], expectedLeft[k], 1e-6f) << k;
        EXPECT_NEAR(rightView[k], expectedRight[k], 1e-6f) << k;
    }
    // Each eye has half the width: square views of a 64 × 32 rectangle.
    EXPECT_EQ(stereo->leftView->width, 32u);
    EXPECT_EQ(stereo->rightView->x, 32);
    // Square eye views of 32 × 32 give an aspect of 1, which this reference projection with a 60°
    // field and a 0.01 to 1000 depth range uses.
    const Matrix4x4f projection = ostrel::transformation::perspectiveMatrix(60.0f, 1.0f, 0.01f, 1000.0f);
    const Matrix4x4f leftProjection = stereo->leftView->projectionMatrix();
    for (std::size_t k = 0; k < 16; ++k) EXPECT_NEAR(leftProjection[k], projection[k], 1e-5f) << k;
    // A point straight ahead of the head lands left of centre in the right eye.
    const Vector4f ahead = (projection * rightView).transform(Vector4f(0.0f, 1.6f, -1.0f, 1.0f));
    EXPECT_LT(ahead.x / ahead.w, 0.0f);
}

}  // namespace
}  // namespace corvale
