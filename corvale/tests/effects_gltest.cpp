// The effect shaders drawn into small render targets and read back: the skies
// into the radiance target of a G-buffer, water and ocean into a float target
// as the forward pass would, puddles over the screen into the G-buffer's
// surface targets. Where a case reduces the effect to a known value (clear
// water shows the scene behind, a full reflection the ambient light, fog its
// colour) the pixels are compared with it; the bound values and units are
// read back from the program and the texture units.

#include <corvale/effects/sky.h>
#include <corvale/effects/water.h>
#include <corvale/graphics/environment.h>
#include <corvale/graphics/framebuffer.h>
#include <corvale/graphics/gbuffer.h>
#include <corvale/graphics/light.h>
#include <corvale/graphics/material.h>
#include <corvale/graphics/shadowmap.h>
#include <corvale/graphics/shapes.h>
#include <corvale/graphics/state.h>
#include <corvale/graphics/texture.h>
#include <corvale/render/screensurface.h>

#include <ostrel/math/transformation.h>

#include "support/data_folder.h"
#include "support/render_target.h"

#include <cmath>
#include <memory>

namespace corvale {
namespace {

using ostrel::Color4f;
using ostrel::Matrix4x4f;
using ostrel::Vector2f;
using ostrel::Vector3f;
using testsupport::Rgba;
namespace tf = ostrel::transformation;

// The format argument of every Framebuffer these fixtures create; read-backs such as 6.0 in the
// sun test and 2.0 in the mirror case only pass if the target it gives keeps values above 1.
constexpr std::uint32_t rgba32f = 11;

// The view matrix of a camera at the origin looking along forward.
Matrix4x4f viewLooking(Vector3f forward, Vector3f up) {
    // Normalizing lets callers pass directions of any length, such as (0, 0.5, -1) in the Rayleigh
    // test.
    const Vector3f f = forward.normalized();
    // If forward is parallel to up the cross product is zero and cannot be normalized, which is
    // why skyAt swaps up when |forward.y| exceeds 0.9.
    const Vector3f r = ostrel::vector::cross(f, up).normalized();
    // u is rebuilt from r and f instead of being taken from up, so the three axes stay
    // perpendicular even when up is only roughly upright.
    const Vector3f u = ostrel::vector::cross(r, f);
    // The last four entries and the fourth entry of each axis hold no translation, which matches
    // cameraPosition staying at the origin in setCamera.
    return Matrix4x4f(r.x, r.y, r.z, 0.0f, u.x, u.y, u.z, 0.0f, -f.x, -f.y, -f.z, 0.0f, 0.0f, 0.0f, 0.0f,
                      1.0f);
}

// A light whose absolute Z axis (the direction towards it) is dir.
void pointTowards(Light* light, Vector3f dir) {
    // The reset comes first so that no axis or translation from an earlier call remains;
    // afterwards only elements 8 to 10 differ from the identity, and the other axes are not
    // adjusted to stay perpendicular to dir.
    light->absoluteTransformation = Matrix4x4f::identity();
    light->absoluteTransformation[8] = dir.x;
    light->absoluteTransformation[9] = dir.y;
    light->absoluteTransformation[10] = dir.z;
}

// Only the first three channels are compared and alpha never is, so tests that care about alpha
// assert channel 3 separately, as the water and puddle tests do.
void expectColor(const Rgba& actual, const Rgba& expected, float tolerance, const char* what = "") {
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(actual[i], expected[i], tolerance) << what << " channel " << i;
}

// Rec. 709 weights, which sum to 1, so a grey of value g has luminance g.
float luminance(const Rgba& c) {
    return 0.2126f * c[0] + 0.7152f * c[1] + 0.0722f * c[2];
}

// v starts at -1 so a missing uniform, which also fails the EXPECT, yields values no check here
// accepts; glGetUniformfv writes only as many floats as the uniform holds, so for a float uniform
// only v[0] is meaningful and the rest stay -1.
std::array<float, 4> uniform4(GLuint program, const char* name) {
    std::array<float, 4> v{-1.0f, -1.0f, -1.0f, -1.0f};
    const GLint location = gl.glGetUniformLocation(program, name);
    EXPECT_GE(location, 0) << name;
    if (location >= 0) gl.glGetUniformfv(program, location, v.data());
    return v;
}

// Used for int and bool uniforms such as the has… flags; glGetUniformiv reports a bool as 0 or 1,
// which is what the tests compare with.
GLint uniformInt(GLuint program, const char* name) {
    GLint v = -1;
    const GLint location = gl.glGetUniformLocation(program, name);
    EXPECT_GE(location, 0) << name;
    if (location >= 0) gl.glGetUniformiv(program, location, &v);
    return v;
}

// glGetIntegerv on a texture binding reports the active unit only, so the unit is switched first;
// afterwards unit 0 is made active again, not whichever unit was active before the call.
GLint boundOn(GLenum unit, GLenum binding) {
    gl.glActiveTexture(unit);
    GLint name = -1;
    gl.glGetIntegerv(binding, &name);
    gl.glActiveTexture(GL_TEXTURE0);
    return name;
}

class EffectsGlTest : public testsupport::RenderTargetGlTest {
protected:
    void SetUp() override {
        RenderTargetGlTest::SetUp();
        testsupport::useRepositoryDataFolder();
        // Every object the tests make is created with root.get() as owner and never deleted by the
        // test itself; resetting root in TearDown is the only cleanup.
        root = std::make_unique<ostrel::Owner>(nullptr);
        material = new Material(root.get());
        // The material is reached through state, so a test that changes shadeless, opacity, sun or
        // mask on it changes what the next bindParameters sends.
        state.material = material;
        // With depth testing and blending off, each fragment overwrites its pixel, so a read-back
        // is the shader's output alone, whatever the target held before.
        gl.glDisable(GL_DEPTH_TEST);
        gl.glDisable(GL_BLEND);
    }
    void TearDown() override {
        // root is reset before the log is taken, so errors raised while its objects are destroyed
        // are caught as well, and before the base TearDown so the base fixture is still set up
        // during that destruction.
        root.reset();
        const std::string log = takeLog();
        // Any "[Error]" in the collected log fails the test even when every pixel matched.
        EXPECT_EQ(log.find("[Error]"), std::string::npos) << log;
        RenderTargetGlTest::TearDown();
    }

    // A camera at the origin looking along forward with a 90° field of view,
    // an entity with the model matrix, a square target of side size.
    void setCamera(Vector3f forward, Vector3f up, const Matrix4x4f& model, int size) {
        state.viewMatrix = viewLooking(forward, up);
        state.invViewMatrix = state.viewMatrix.inverse();
        // A 90° field of view at aspect 1 spans ±d in x and y at distance d, for example ±2 at the
        // slab's depth of about 2.
        state.projectionMatrix = tf::perspectiveMatrix(90.0f, 1.0f, 0.1f, 100.0f);
        state.invProjectionMatrix = state.projectionMatrix.inverse();
        state.modelViewMatrix = state.viewMatrix * model;
        // Using the model-view itself as the normal matrix only fits models without scaling, which
        // holds for the identity and the translation passed in these tests.
        state.normalMatrix = state.modelViewMatrix;
        // Previous and current model-view are equal, so the frame is drawn as if nothing moved.
        state.prevModelViewMatrix = state.modelViewMatrix;
        state.resolution = Vector2f(static_cast<float>(size), static_cast<float>(size));
        state.cameraPosition = Vector3f(0.0f, 0.0f, 0.0f);
    }

    void draw(Shader* shader, Drawable* drawable) {
        // Order is bind, send parameters from state, draw, then undo in reverse; tests that
        // inspect uniforms or texture units stop between bindParameters and unbindParameters
        // instead.
        shader->bind();
        shader->bindParameters(&state);
        drawable->render(&state);
        shader->unbindParameters(&state);
        shader->unbind();
    }

    // The environment, made on first use with its fog far away.
    Environment* env() {
        // Created lazily, so tests that call neither env() nor makeSun run with state.environment
        // null, the case in which the shaders' defaults are checked.
        if (environment == nullptr) {
            environment = new Environment(root.get());
            // A range from 1000 to 2000 leaves both the dome and the slab about two units ahead
            // unfogged until a test moves it.
            environment->fogStart = 1000.0f;
            environment->fogEnd = 2000.0f;
            // state.environment is set only here, on creation, so once a test clears it a later
            // env() call does not restore it.
            state.environment = environment;
        }
        return environment;
    }

    Light* makeSun(Vector3f towards) {
        // Calling env() first ensures environment is not null before the sun is stored in it.
        env();
        Light* sun = new Light(root.get());
        sun->type = Light::sunType;
        pointTowards(sun, towards);
        // Replaces any earlier sun; the previous Light remains owned by root.
        environment->sun = sun;
        return sun;
    }

    std::unique_ptr<ostrel::Owner> root;
    GraphicsState state;
    Material* material = nullptr;
    Environment* environment = nullptr;
};

// ------------------------------------------------------------------ skies

class SkyGlTest : public EffectsGlTest {
protected:
    static constexpr int size = 9;  // odd: the centre pixel looks straight ahead

    void SetUp() override {
        EffectsGlTest::SetUp();
        // The radiance framebuffer is handed to the GBuffer, and skyAt reads the result back
        // through the G-buffer's own framebuffer.
        radiance = new Framebuffer(size, size, rgba32f, false, root.get());
        gbuffer = new GBuffer(size, size, radiance, root.get());
        dome = new ShapeBox(Vector3f(1.0f, 1.0f, 1.0f), root.get());
        // The camera sits inside the box and sees its inner faces, so culling is off to keep them
        // from being discarded.
        gl.glDisable(GL_CULL_FACE);
    }
    // Draws the dome seen looking along forward; the radiance at (x, y).
    Rgba skyAt(Shader* shader, Vector3f forward, int x = size / 2, int y = size / 2) {
        // Looking nearly straight up or down, forward and (0, 1, 0) would be almost parallel, so
        // -Z serves as up instead.
        const Vector3f up =
            std::fabs(forward.y) > 0.9f ? Vector3f(0.0f, 0.0f, -1.0f) : Vector3f(0.0f, 1.0f, 0.0f);
        setCamera(forward, up, Matrix4x4f::identity(), size);
        // Cleared on every call so a pixel the dome misses cannot keep the radiance of the
        // previous draw.
        gbuffer->clear();
        gbuffer->bind();
        gl.glViewport(0, 0, size, size);
        draw(shader, dome);
        gbuffer->unbind();
        return readColor(gbuffer->framebuffer(), 5, x, y);
    }

    Framebuffer* radiance = nullptr;
    GBuffer* gbuffer = nullptr;
    ShapeBox* dome = nullptr;
};

TEST_F(SkyGlTest, StarfieldGradientRunsFromTheHorizonToTheZenith) {
    auto* sky = new StarfieldSkyShader(root.get());
    ASSERT_NE(sky->programName(), 0u);
    // With threshold 1 and a black default sun colour, only the gradient is left at these pixels,
    // which is why exact colours can be expected.
    sky->starThreshold = 1.0f;
    sky->defaultSunColor = Color4f(0.0f, 0.0f, 0.0f, 1.0f);
    sky->horizonColor = Color4f(1.0f, 0.0f, 0.0f, 1.0f);
    sky->zenithColor = Color4f(0.0f, 0.0f, 1.0f, 1.0f);
    expectColor(skyAt(sky, Vector3f(0.0f, 1.0f, 0.0f)), {0.0f, 0.0f, 1.0f, 0.0f}, 1e-4f, "zenith");
    expectColor(skyAt(sky, Vector3f(0.0f, 0.0f, -1.0f)), {1.0f, 0.0f, 0.0f, 0.0f}, 1e-4f, "horizon");
    // Looking down, the colour stays at the horizon's instead of continuing past it.
    expectColor(skyAt(sky, Vector3f(0.0f, -1.0f, 0.0f)), {1.0f, 0.0f, 0.0f, 0.0f}, 1e-4f, "below");
    // Halfway up: sine of the elevation 0.5.
    const float c = std::sqrt(0.75f);
    // 0.25 + 0.75 = 1, so the direction is unit length and its y is the sine itself; a blend
    // weight of 0.5 gives red and blue 0.5 each.
    expectColor(skyAt(sky, Vector3f(0.0f, 0.5f, -c)), {0.5f, 0.0f, 0.5f, 0.0f}, 1e-3f, "30 degrees");
}

TEST_F(SkyGlTest, StarfieldDrawsTheSunInItsColourAndStarsWhereTheHashAllows) {
    auto* sky = new StarfieldSkyShader(root.get());
    sky->starThreshold = 1.0f;
    // The sun lies along +Z and the camera then looks along +Z, so the centre pixel falls on the
    // disc.
    Light* sun = makeSun(Vector3f(0.0f, 0.0f, 1.0f));
    sun->color = Color4f(2.0f, 1.0f, 0.5f, 1.0f);
    expectColor(skyAt(sky, Vector3f(0.0f, 0.0f, 1.0f)), {2.0f, 1.0f, 0.5f, 0.0f}, 1e-4f, "sun disc");
    // The two floats multiply the result: 2 × 0.5 leaves (2, 1, 0.5) unchanged, while 2 × 1.5
    // triples it to (6, 3, 1.5).
    state.shaderFloatA = 2.0f;
    state.shaderFloatB = 0.5f;
    expectColor(skyAt(sky, Vector3f(0.0f, 0.0f, 1.0f)), {2.0f, 1.0f, 0.5f, 0.0f}, 1e-4f, "A × B = 1");
    state.shaderFloatB = 1.5f;
    expectColor(skyAt(sky, Vector3f(0.0f, 0.0f, 1.0f)), {6.0f, 3.0f, 1.5f, 0.0f}, 1e-3f, "A × B = 3");
    // Reset so the checks that follow see the unscaled sky.
    state.shaderFloatA = state.shaderFloatB = 1.0f;
    // Far from the sun only the faint glow is left.
    EXPECT_LT(luminance(skyAt(sky, Vector3f(0.0f, 0.0f, -1.0f))), 1e-4f);

    // Every cell a star, lit evenly across it: ±25 % twinkle around 0.75.
    sun->color = Color4f(0.0f, 0.0f, 0.0f, 1.0f);
    // Threshold 0 makes every cell a star and sharpness 0 lights each evenly, so any pixel must
    // read between 0.5 and 1.
    sky->starThreshold = 0.0f;
    sky->starSharpness = 0.0f;
    // Three clock values, so the twinkle's change over time is also held to that range.
    for (float t : {0.0f, 0.7f, 3.1f}) {
        state.localTime = t;
        for (int x : {0, 4, 8}) {
            const Rgba star = skyAt(sky, Vector3f(0.0f, 0.0f, -1.0f), x, 2);
            EXPECT_GE(star[0], 0.5f - 1e-4f) << t;
            EXPECT_LE(star[0], 1.0f + 1e-4f) << t;
            // Red and blue are compared exactly, so a star carries no tint between those channels.
            EXPECT_EQ(star[0], star[2]);
        }
    }
}

// Neither env() nor makeSun is called, so state.environment is null and the shader must fall back
// on its own values.
TEST_F(SkyGlTest, StarfieldSendsTheDefaultsWithoutASun) {
    auto* sky = new StarfieldSkyShader(root.get());
    sky->bind();
    sky->bindParameters(&state);
    const auto dir = uniform4(sky->programName(), "sunDirection");
    // 0.57735 is 1/√3, the normalized (1, 1, 1).
    for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(dir[i], 0.57735f);
    const auto color = uniform4(sky->programName(), "sunColor");
    for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(color[i], 1.0f);
    // 0.995 is the threshold the shader starts with; the other sky tests overwrite it before
    // drawing.
    EXPECT_FLOAT_EQ(uniform4(sky->programName(), "starThreshold")[0], 0.995f);
    sky->unbindParameters(&state);
    sky->unbind();
}

TEST_F(SkyGlTest, RayleighSkyIsBlueAboveReddenedLowAndBrightAroundTheSun) {
    auto* sky = new RayleighShader(root.get());
    ASSERT_NE(sky->programName(), 0u);
    // Without a sun the default stands high along (1, 1, 1).
    sky->bind();
    sky->bindParameters(&state);
    const auto dir = uniform4(sky->programName(), "sunDirection");
    for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(dir[i], 0.57735f);
    sky->unbindParameters(&state);
    sky->unbind();

    // Normalized (0, 0.5, -1) puts the sun about 26.6° above the horizon, on the side of the -Z
    // views.
    makeSun(Vector3f(0.0f, 0.5f, -1.0f).normalized());
    const Rgba zenith = skyAt(sky, Vector3f(0.0f, 1.0f, 0.0f));
    // A y of 0.05 looks just above the horizon, facing away from the sun.
    const Rgba horizonAway = skyAt(sky, Vector3f(0.0f, 0.05f, 1.0f));
    const Rgba towardsSun = skyAt(sky, Vector3f(0.0f, 0.45f, -1.0f));
    const Rgba awayFromSun = skyAt(sky, Vector3f(0.0f, 0.45f, 1.0f));
    for (const Rgba& c : {zenith, horizonAway, towardsSun, awayFromSun})
        for (int i = 0; i < 3; ++i) {
            EXPECT_TRUE(std::isfinite(c[i]));
            EXPECT_GT(c[i], 0.0f);
        }
    EXPECT_GT(zenith[2], zenith[1]);
    EXPECT_GT(zenith[1], zenith[0]);
    // Red-to-blue ratios are compared rather than raw red, so the reddening near the horizon is
    // separated from the difference in overall brightness.
    EXPECT_GT(horizonAway[0] / horizonAway[2], zenith[0] / zenith[2]);
    EXPECT_GT(luminance(towardsSun), 2.0f * luminance(awayFromSun));

    // The entity's brightness scales the result.
    state.shaderFloatA = 2.0f;
    const Rgba doubled = skyAt(sky, Vector3f(0.0f, 1.0f, 0.0f));
    // The tolerance grows with the value, since float rounding error grows with magnitude.
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(doubled[i], 2.0f * zenith[i], 1e-5f * (1.0f + zenith[i]));
    state.shaderFloatA = 1.0f;

    // A sun under the horizon leaves the sky dark.
    pointTowards(environment->sun, Vector3f(0.0f, -0.5f, -1.0f).normalized());
    EXPECT_LT(luminance(skyAt(sky, Vector3f(0.0f, 1.0f, 0.0f))), 0.05f * luminance(zenith));

    // The material's sun wins over the environment's.
    Light* own = new Light(root.get());
    pointTowards(own, Vector3f(0.0f, 1.0f, 0.0f));
    material->sun = own;
    // The last skyAt left the camera looking straight up, under which world +Y does not stay +Y; a
    // y of exactly 1 shows the direction is sent unrotated and that material->sun, not the
    // environment's sun now below the horizon, was used.
    sky->bind();
    sky->bindParameters(&state);
    const auto ownDir = uniform4(sky->programName(), "sunDirection");
    EXPECT_FLOAT_EQ(ownDir[1], 1.0f);
    sky->unbindParameters(&state);
    sky->unbind();
}

// ------------------------------------------------------------------ water

class LiquidGlTest : public EffectsGlTest {
protected:
    static constexpr int size = 8;

    void SetUp() override {
        EffectsGlTest::SetUp();
        // surfaceAt reads this target back by its framebuffer name, attachment 0.
        target = new Framebuffer(size, size, rgba32f, false, root.get());
        // A slab facing the camera two units ahead, wider than the view.
        slab = new ShapeBox(Vector3f(4.0f, 4.0f, 0.1f), root.get());
        // With depth testing off, the slab's back faces would overwrite its front face; culling
        // back faces keeps only the face towards the camera.
        gl.glEnable(GL_CULL_FACE);
        gl.glCullFace(GL_BACK);
    }
    void TearDown() override {
        // Culling is switched off again so the next fixture starts without it.
        gl.glDisable(GL_CULL_FACE);
        EffectsGlTest::TearDown();
    }
    Rgba surfaceAt(Shader* shader, int x = size / 2, int y = size / 2) {
        // The slab is centred 2.1 units down -Z and the camera looks along -Z with the view ±2
        // wide at that depth, so the pixels read here see its front face.
        setCamera(Vector3f(0.0f, 0.0f, -1.0f), Vector3f(0.0f, 1.0f, 0.0f),
                  tf::translationMatrix(Vector3f(0.0f, 0.0f, -2.1f)), size);
        target->bind();
        gl.glViewport(0, 0, size, size);
        gl.glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
        // Cleared to zero on every call so the result holds only this draw.
        gl.glClear(GL_COLOR_BUFFER_BIT);
        draw(shader, slab);
        target->unbind();
        return readColor(target->framebufferName(), 0, x, y);
    }
    // Fills the water's scene framebuffer: the left half in one colour, the right in another.
    void fillScene(WaterShader* water, const Rgba& left, const Rgba& right) {
        // This framebuffer belongs to the water shader, and its colour texture is what the shader
        // is checked to bind on unit 0; whatever is cleared into it stands behind the surface.
        water->framebuffer->bind();
        // The scissor limits each clear to one half: columns 0 to 3 get left and 4 to 7 get right,
        // so the sampled columns 2 and 6 lie well inside each half.
        gl.glEnable(GL_SCISSOR_TEST);
        gl.glScissor(0, 0, size / 2, size);
        gl.glClearColor(left[0], left[1], left[2], left[3]);
        gl.glClear(GL_COLOR_BUFFER_BIT);
        gl.glScissor(size / 2, 0, size / 2, size);
        gl.glClearColor(right[0], right[1], right[2], right[3]);
        gl.glClear(GL_COLOR_BUFFER_BIT);
        // Scissoring goes off again, otherwise later clears such as the one in surfaceAt would
        // only cover the right half.
        gl.glDisable(GL_SCISSOR_TEST);
        water->framebuffer->unbind();
    }

    Framebuffer* target = nullptr;
    ShapeBox* slab = nullptr;
};

TEST_F(LiquidGlTest, WaterReducesToTheSceneItsColourTheReflectionOrTheFog) {
    auto* water = new WaterShader(root.get(), size, size);
    ASSERT_NE(water->programName(), 0u);
    // Shadeless removes the sun's glint and waveStrength 0 keeps the surface flat, so each pixel
    // shows the scene directly behind it.
    material->shadeless = true;
    water->waveStrength = 0.0f;
    const Rgba left{0.25f, 0.5f, 0.75f, 1.0f};
    const Rgba right{0.0f, 1.0f, 0.0f, 1.0f};
    fillScene(water, left, right);

    struct Case {
        const char* name;
        Color4f waterColor;
        float reflectivity;
        bool fog;
        Rgba leftPixel;
        Rgba rightPixel;
    };
    const Color4f clear(0.0f, 0.0f, 0.0f, 0.0f);
    // At alpha 0.5 half the scene mixes with half the red: left 0.5 × (0.25, 0.5, 0.75) + 0.5 ×
    // (1, 0, 0) = (0.625, 0.25, 0.375), right (0.5, 0.5, 0). The mirror shows ambient colour ×
    // energy = (0.5, 0.25, 1) × 2 = (1, 0.5, 2).
    const Case cases[] = {
        {"clear water shows the scene behind", clear, 0.0f, false, left, right},
        {"opaque water shows its colour",
         Color4f(0.1f, 0.2f, 0.3f, 1.0f),
         0.0f,
         false,
         {0.1f, 0.2f, 0.3f, 1.0f},
         {0.1f, 0.2f, 0.3f, 1.0f}},
        {"tinted by the colour's alpha",
         Color4f(1.0f, 0.0f, 0.0f, 0.5f),
         0.0f,
         false,
         {0.625f, 0.25f, 0.375f, 1.0f},
         {0.5f, 0.5f, 0.0f, 1.0f}},
        {"a full mirror shows the ambient light",
         clear,
         1.0f,
         false,
         {1.0f, 0.5f, 2.0f, 1.0f},
         {1.0f, 0.5f, 2.0f, 1.0f}},
        {"fog covers everything", clear, 0.3f, true, {0.9f, 0.8f, 0.7f, 1.0f}, {0.9f, 0.8f, 0.7f, 1.0f}},
    };
    // Set once for all the cases; per case only waterColor, reflectivity and the fog range change.
    env()->ambientColor = Color4f(0.5f, 0.25f, 1.0f, 1.0f);
    env()->ambientEnergy = 2.0f;
    env()->fogColor = Color4f(0.9f, 0.8f, 0.7f, 1.0f);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        water->waterColor = c.waterColor;
        water->reflectivity = c.reflectivity;
        // Fog on means a range from 0 to 1 that ends nearer than the slab, so the fog colour is at
        // full strength; off means the distant 1000 to 2000.
        env()->fogStart = c.fog ? 0.0f : 1000.0f;
        env()->fogEnd = c.fog ? 1.0f : 2000.0f;
        expectColor(surfaceAt(water, 2, 4), c.leftPixel, 2e-3f, "left");
        expectColor(surfaceAt(water, 6, 4), c.rightPixel, 2e-3f, "right");
        // Alpha at the centre is 1 in every case, even when waterColor's alpha is 0.
        EXPECT_FLOAT_EQ(surfaceAt(water)[3], 1.0f);
    }

    // An empty fog range is no fog, as for the lit surfaces.
    env()->fogStart = env()->fogEnd = 0.0f;
    water->waterColor = clear;
    water->reflectivity = 0.0f;
    expectColor(surfaceAt(water, 2, 4), left, 2e-3f, "empty fog range");

    // The ambient light from a 2D map, and without an environment the grey default.
    env()->fogStart = 1000.0f;
    env()->fogEnd = 2000.0f;
    // A 1 × 1 map of (0.2, 0.4, 0.6) with energy 1 and a full mirror makes the reflection take the
    // map's colour instead of ambientColor.
    auto* map = new Texture(root.get());
    map->createFromColor(1, 1, 4, 8, Color4f(0.2f, 0.4f, 0.6f, 1.0f), false);
    env()->ambientMap = map;
    env()->ambientEnergy = 1.0f;
    water->reflectivity = 1.0f;
    expectColor(surfaceAt(water), {0.2f, 0.4f, 0.6f, 1.0f}, 2e-3f, "ambient map");
    state.environment = nullptr;
    expectColor(surfaceAt(water), {0.5f, 0.5f, 0.5f, 1.0f}, 2e-3f, "no environment");
}

TEST_F(LiquidGlTest, WavesBendTheSurfaceAndAShadedSurfaceCatchesTheSun) {
    auto* water = new WaterShader(root.get(), size, size);
    // A uniform grey scene means that shifting where the scene is sampled cannot by itself change
    // a pixel.
    fillScene(water, {0.5f, 0.5f, 0.5f, 1.0f}, {0.5f, 0.5f, 0.5f, 1.0f});
    water->waterColor = Color4f(0.0f, 0.0f, 0.0f, 0.0f);
    material->shadeless = true;
    water->waveStrength = 0.0f;
    water->reflectivity = 0.5f;
    // A green ambient at reflectivity 0.5 gives the reflection a colour distinct from the grey
    // scene, so a change shows up in red or green.
    env()->ambientColor = Color4f(0.0f, 1.0f, 0.0f, 1.0f);
    const Rgba flatCentre = surfaceAt(water);
    const Rgba flat = surfaceAt(water, 1, 1);
    water->waveStrength = 0.5f;
    // The second field is the clock the waves run on; the first, the step per bind as the ocean
    // test shows, is 0 here.
    state.time = Time{0.0, 0.3};
    const Rgba wavy = surfaceAt(water, 1, 1);
    // The summed red and green difference at the off-centre pixel (1, 1) must exceed 1e-4.
    EXPECT_GT(std::fabs(wavy[0] - flat[0]) + std::fabs(wavy[1] - flat[1]), 1e-4f);
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(std::isfinite(wavy[i]));

    // A sun behind the viewer glints off the flat surface straight ahead.
    water->waveStrength = 0.0f;
    material->shadeless = false;
    // +Z points behind a camera looking along -Z, so light from the sun reflects off the slab
    // facing the camera straight back towards it.
    makeSun(Vector3f(0.0f, 0.0f, 1.0f));
    const Rgba glint = surfaceAt(water);
    // The glint must add more than 1 to the luminance of the flat centre.
    EXPECT_GT(luminance(glint), luminance(flatCentre) + 1.0f);
    material->shadeless = true;
    expectColor(surfaceAt(water), flatCentre, 2e-3f, "shadeless: no glint");
}

TEST_F(LiquidGlTest, WaterSendsTheSunDefaultsPhasesAndShadowsOnTheirUnits) {
    auto* water = new WaterShader(root.get(), size, size);
    const GLuint program = water->programName();
    // Looking along +X makes view space differ from world space, so the direction sent must be
    // rotated by the view to match.
    setCamera(Vector3f(1.0f, 0.0f, 0.0f), Vector3f(0.0f, 1.0f, 0.0f), Matrix4x4f::identity(), size);
    state.time = Time{0.016, 12345.678};
    water->bind();
    water->bindParameters(&state);
    // No environment and no sun: view × (0, 0, 1, 0), white, energy 1, no shadow.
    const Vector3f expected = state.viewMatrix.transformDirection(Vector3f(0.0f, 0.0f, 1.0f));
    const auto dir = uniform4(program, "sunDirection");
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(dir[i], expected[i], 1e-6f);
    const auto color = uniform4(program, "sunColor");
    for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(color[i], 1.0f);
    EXPECT_FLOAT_EQ(uniform4(program, "sunEnergy")[0], 1.0f);
    EXPECT_FLOAT_EQ(uniform4(program, "shadowStrength")[0], 0.0f);
    EXPECT_EQ(uniformInt(program, "shadowEnabled"), 0);
    EXPECT_EQ(uniformInt(program, "shaded"), 1);
    EXPECT_EQ(boundOn(GL_TEXTURE0, GL_TEXTURE_BINDING_2D),
              static_cast<GLint>(water->framebuffer->colorTexture()));
    // Without a shadow map, unit 4 holds the shader's placeholder 2D array texture.
    EXPECT_EQ(boundOn(GL_TEXTURE4, GL_TEXTURE_BINDING_2D_ARRAY),
              static_cast<GLint>(water->placeholderShadowTexture()));
    const auto phases = uniform4(program, "wavePhases");
    const double t = 12345.678;
    // Each phase is 1.6 × (a·t + b) with the per-wave a and b listed here, and only its fractional
    // part is sent; 1.6 × 12345.678 ≈ 19753.08, where floats are spaced about 0.002 apart, so the
    // 1e-6 tolerance holds only if the fraction is taken in double before conversion.
    const double phase[4] = {1.6 * t, 1.6 * (0.85 * t + 0.2), 1.6 * (0.93 * t + 0.45),
                             1.6 * (1.13 * t + 0.7)};
    // For these positive values trunc equals floor, so phase minus trunc(phase) is the fraction.
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(phases[i], phase[i] - std::trunc(phase[i]), 1e-6) << i;
    EXPECT_FLOAT_EQ(uniform4(program, "time")[0], static_cast<float>(t));
    // The program stays bound, so the second bindParameters below updates the same program.
    water->unbindParameters(&state);

    // A sun with shadows: its cascaded map on unit 4, its resolution and matrices.
    Light* sun = makeSun(Vector3f(0.0f, 1.0f, 0.0f));
    sun->color = Color4f(1.0f, 0.5f, 0.25f, 1.0f);
    sun->energy = 3.0f;
    sun->shadowParam0 = 0.25f;
    sun->shadowsEnabled = true;
    // A 16-texel map attached directly as the sun's cached map; the water reads its resolution,
    // depth texture and per-area matrices from it.
    auto* map = new CascadedShadowMap(sun, sun, 16);
    sun->cachedShadowMap = map;
    // Only area 1 gets a translation, so its matrix can be picked out after upload.
    map->areas[1].shadowMatrix = tf::translationMatrix(Vector3f(1.0f, 2.0f, 3.0f));
    water->bindParameters(&state);
    const Vector3f up = state.viewMatrix.transformDirection(Vector3f(0.0f, 1.0f, 0.0f));
    const auto sunDir = uniform4(program, "sunDirection");
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(sunDir[i], up[i], 1e-6f);
    EXPECT_FLOAT_EQ(uniform4(program, "sunColor")[2], 0.25f);
    EXPECT_FLOAT_EQ(uniform4(program, "sunEnergy")[0], 3.0f);
    EXPECT_FLOAT_EQ(uniform4(program, "shadowStrength")[0], 0.75f);
    EXPECT_EQ(uniformInt(program, "shadowEnabled"), 1);
    EXPECT_FLOAT_EQ(uniform4(program, "shadowResolution")[0], 16.0f);
    EXPECT_EQ(boundOn(GL_TEXTURE4, GL_TEXTURE_BINDING_2D_ARRAY), static_cast<GLint>(map->depthTexture()));
    std::array<float, 16> matrix{};
    // Area index 1 is uploaded as shadowMatrix2; glGetUniformfv returns a mat4 column by column,
    // so element 13 is the y translation, 2.
    gl.glGetUniformfv(program, gl.glGetUniformLocation(program, "shadowMatrix2"), matrix.data());
    EXPECT_FLOAT_EQ(matrix[13], 2.0f);
    water->unbindParameters(&state);
    water->unbind();
    // GL_TEXTURE0 to GL_TEXTURE6 are consecutive enum values, so the loop checks seven units for
    // all three binding kinds.
    for (GLenum unit = GL_TEXTURE0; unit <= GL_TEXTURE6; ++unit) {
        EXPECT_EQ(boundOn(unit, GL_TEXTURE_BINDING_2D), 0);
        EXPECT_EQ(boundOn(unit, GL_TEXTURE_BINDING_2D_ARRAY), 0);
        EXPECT_EQ(boundOn(unit, GL_TEXTURE_BINDING_CUBE_MAP), 0);
    }
}

TEST_F(LiquidGlTest, OceanOffsetsAdvancePerBindAndWrapToZero) {
    auto* ocean = new OceanShader(root.get());
    ASSERT_NE(ocean->programName(), 0u);
    // The first field, 0.1, is the step each bindParameters advances by; the clock in the second
    // field stays 0.
    state.time = Time{0.1, 0.0};
    ocean->bind();
    float expected[3] = {0.0f, 0.0f, 0.0f};
    int wrapsOfFirst = 0;
    for (int bind = 1; bind <= 120; ++bind) {
        ocean->bindParameters(&state);
        for (int k = 0; k < 3; ++k) {
            // The expected offsets repeat the update in float: add speed × step, and reset to
            // exactly 0 once the sum reaches 1, dropping any excess instead of subtracting 1; the
            // exact ASSERT_EQs depend on matching these float operations.
            const float next = expected[k] + ocean->scrollSpeeds[k] * 0.1f;
            expected[k] = next >= 1.0f ? 0.0f : next;
        }
        // Counts the binds on which the first offset was reset to 0.
        if (expected[0] == 0.0f) ++wrapsOfFirst;
        const auto sent = uniform4(ocean->programName(), "scrollOffsets");
        for (int k = 0; k < 3; ++k) ASSERT_EQ(ocean->scrollOffsets[k], expected[k]) << "bind " << bind;
        for (int k = 0; k < 3; ++k) ASSERT_EQ(sent[k], expected[k]) << "bind " << bind;
        if (bind == 1) {
            // 0.02 after one bind means scrollSpeeds[0] × 0.1 = 0.02.
            EXPECT_FLOAT_EQ(sent[0], 0.02f);
        } else if (bind == 2) {
            EXPECT_FLOAT_EQ(sent[0], 0.04f);
        }
        ocean->unbindParameters(&state);
    }
    ocean->unbind();
    // 0.02 per bind: the first offset wraps about every 50 binds, the third not yet.
    EXPECT_EQ(wrapsOfFirst, 2);
    // 0.36 after 120 binds means the third offset rises by 0.003 per bind and has not yet reached
    // 1.
    EXPECT_NEAR(ocean->scrollOffsets[2], 0.36f, 1e-4f);
}

TEST_F(LiquidGlTest, OceanLooksDeepHeadOnAndReflectsTheAmbientLight) {
    auto* ocean = new OceanShader(root.get());
    // Scatter and reflection off leave only the base colour.
    ocean->scatterStrength = 0.0f;
    ocean->reflectivity = 0.0f;
    material->opacity = 0.5f;
    // Without an environment or a sun: the deep colour, alpha the opacity.
    const Rgba deep = surfaceAt(ocean);
    expectColor(deep, {0.1f, 0.12f, 0.13f, 1.0f}, 1e-3f, "deep");
    EXPECT_FLOAT_EQ(deep[3], 0.5f);
    // Grazing views take on the scattered colour.
    ocean->scatterStrength = 1.0f;
    // The centre of pixel (0, 0) looks at the slab about 51° from its normal, from direction
    // (-0.875, -0.875, -1), instead of head-on.
    const Rgba corner = surfaceAt(ocean, 0, 0);
    EXPECT_GT(corner[1], deep[1]);
    // A full mirror shows the environment's ambient colour; fog its colour.
    ocean->reflectivity = 1.0f;
    env()->ambientColor = Color4f(0.3f, 0.2f, 0.1f, 1.0f);
    env()->ambientEnergy = 2.0f;
    makeSun(Vector3f(0.0f, 1.0f, 0.0f));  // above the surface, no glint towards the viewer
    // Ambient (0.3, 0.2, 0.1) × energy 2 = (0.6, 0.4, 0.2).
    expectColor(surfaceAt(ocean), {0.6f, 0.4f, 0.2f, 1.0f}, 1e-3f, "mirror");
    env()->fogStart = 0.0f;
    // A fog range ending at 1, nearer than the slab, replaces the colour entirely with the fog's.
    env()->fogEnd = 1.0f;
    env()->fogColor = Color4f(0.25f, 0.5f, 0.75f, 1.0f);
    expectColor(surfaceAt(ocean), {0.25f, 0.5f, 0.75f, 1.0f}, 1e-3f, "fog");
}

// ------------------------------------------------------------------ puddles

class PuddleGlTest : public EffectsGlTest {
protected:
    static constexpr int size = 4;

    void SetUp() override {
        EffectsGlTest::SetUp();
        radiance = new Framebuffer(size, size, rgba32f, false, root.get());
        gbuffer = new GBuffer(size, size, radiance, root.get());
        surface = new ScreenSurface(root.get());
        normals = new Texture(root.get());
        // Every normal is (0, 1, 0), flat ground that can hold water.
        normals->createFromColor(size, size, 4, 8, Color4f(0.0f, 1.0f, 0.0f, 1.0f), false);
        terrain = new Texture(root.get());
        terrain->createFromColor(size, size, 4, 8, Color4f(0.5f, 0.5f, 0.0f, 1.0f), false);
        noTerrain = new Texture(root.get());
        // The all-zero aux texture stands for ground off the terrain; the "off the terrain" case
        // shows nothing is written over it.
        noTerrain->createFromColor(size, size, 4, 8, Color4f(0.0f, 0.0f, 0.0f, 0.0f), false);
        // The camera is set once here; layer never changes it.
        setCamera(Vector3f(0.0f, 0.0f, -1.0f), Vector3f(0.0f, 1.0f, 0.0f), Matrix4x4f::identity(), size);
        // Normals come from state, so the wall case can swap in another texture.
        state.normalTexture = normals->texture;
    }
    // Draws the layer over the cleared G-buffer; target 0 and target 1 at (1, 1).
    std::pair<Rgba, Rgba> layer(PuddleShader* puddle) {
        // Cleared on every call, so a discarded fragment leaves zeros in both targets, which the
        // tests read as nothing written.
        gbuffer->clear();
        gbuffer->bind();
        gl.glViewport(0, 0, size, size);
        draw(puddle, surface);
        gbuffer->unbind();
        // Pixel (1, 1) of target 0, the colour, and target 1, the normal.
        return {readColor(gbuffer->framebuffer(), 0, 1, 1), readColor(gbuffer->framebuffer(), 1, 1, 1)};
    }

    Framebuffer* radiance = nullptr;
    GBuffer* gbuffer = nullptr;
    ScreenSurface* surface = nullptr;
    Texture* normals = nullptr;
    Texture* terrain = nullptr;
    Texture* noTerrain = nullptr;
};

TEST_F(PuddleGlTest, PuddlesCoverTheTerrainByTheirMaskAndOpacity) {
    auto* puddle = new PuddleShader(root.get());
    ASSERT_NE(puddle->programName(), 0u);
    puddle->puddleColor = Color4f(0.2f, 0.4f, 0.6f, 0.8f);
    puddle->rippleStrength = 0.0f;
    // The layer's alpha is mask × puddleColor's alpha 0.8 × opacity 0.5, so 0.4 without a mask.
    material->opacity = 0.5f;
    auto* quarter = new Texture(root.get());
    quarter->createFromColor(1, 1, 4, 8, Color4f(0.25f, 0.25f, 0.25f, 1.0f), false);

    struct Case {
        const char* name;
        bool onTerrain;
        Texture* mask;
        float threshold;
        float alpha;  // < 0: nothing written
    };
    // The whole layer's 0.4 passes 0.3; with the quarter mask the alpha is 0.25 × 0.8 × 0.5 = 0.1,
    // discarded at threshold 0.2 but kept at 0.05.
    const Case cases[] = {
        {"whole layer", true, nullptr, 0.3f, 0.4f},
        {"off the terrain", false, nullptr, 0.0f, -1.0f},
        // The alpha (mask 0.25 × 0.8 × 0.5), not the mask, meets the threshold.
        {"alpha under the threshold", true, quarter, 0.2f, -1.0f},
        {"alpha over the threshold", true, quarter, 0.05f, 0.1f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        state.auxTexture = c.onTerrain ? terrain->texture : noTerrain->texture;
        material->maskTexture = c.mask;
        material->alphaTestThreshold = c.threshold;
        const auto [color, normal] = layer(puddle);
        if (c.alpha < 0.0f) {
            // A tolerance of 0: a discarded fragment must leave exactly the cleared zeros.
            expectColor(color, {0.0f, 0.0f, 0.0f, 0.0f}, 0.0f, "colour");
            EXPECT_EQ(color[3], 0.0f);
            expectColor(normal, {0.0f, 0.0f, 0.0f, 0.0f}, 0.0f, "normal");
        } else {
            // The written colour is puddleColor's RGB, its alpha the case's product, and the
            // normal the flat (0, 1, 0) from the normal texture.
            expectColor(color, {0.2f, 0.4f, 0.6f, 0.0f}, 1.0f / 255.0f, "colour");
            EXPECT_NEAR(color[3], c.alpha, 1.0f / 255.0f);
            expectColor(normal, {0.0f, 1.0f, 0.0f, 0.0f}, 1e-3f, "normal");
        }
    }
    // Steep ground holds no water.
    auto* wall = new Texture(root.get());
    // Normals along +X mark vertical ground, which stays dry even on terrain with no mask and
    // threshold 0.
    wall->createFromColor(size, size, 4, 8, Color4f(1.0f, 0.0f, 0.0f, 1.0f), false);
    state.normalTexture = wall->texture;
    state.auxTexture = terrain->texture;
    material->maskTexture = nullptr;
    material->alphaTestThreshold = 0.0f;
    EXPECT_EQ(layer(puddle).first[3], 0.0f);

    // A ripple map tilts the normal, which stays a unit vector; rain rings
    // come and go with the phases but never break it.
    state.normalTexture = normals->texture;
    puddle->rippleStrength = 0.5f;
    auto* ripples = new Texture(root.get());
    ripples->createFromColor(1, 1, 4, 8, Color4f(1.0f, 0.5f, 1.0f, 1.0f), false);
    // Checked without a ripple map and with one, at three clock values, since the rain rings
    // follow the clock.
    for (Texture* map : {static_cast<Texture*>(nullptr), ripples}) {
        puddle->rippleTexture = map;
        for (double t : {0.1, 0.35, 0.6}) {
            state.time = Time{0.016, t};
            const Rgba n = layer(puddle).second;
            // A length within 2e-3 of 1 shows the tilted normal is renormalized.
            EXPECT_NEAR(std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]), 1.0f, 2e-3f);
            if (map != nullptr) {
                // The map's constant texels tilt the normal towards +X by more than 0.1.
                EXPECT_GT(n[0], 0.1f);
            }
        }
    }
}

TEST_F(PuddleGlTest, PuddleBindsItsUnitsAndClearsThem) {
    auto* puddle = new PuddleShader(root.get());
    auto* ripples = new Texture(root.get());
    ripples->createFromColor(1, 1, 4, 8, Color4f(0.5f, 0.5f, 1.0f, 1.0f), false);
    puddle->rippleTexture = ripples;
    state.auxTexture = terrain->texture;
    state.time = Time{0.016, 2.0};
    // Texture scale is set on the material and read back as the textureScale uniform.
    material->setTextureScale(Vector2f(2.0f, 3.0f));
    puddle->bind();
    puddle->bindParameters(&state);
    const GLuint program = puddle->programName();
    // Unit 0 gets state.normalTexture, unit 1 state.auxTexture and unit 3 the ripple map.
    EXPECT_EQ(boundOn(GL_TEXTURE0, GL_TEXTURE_BINDING_2D), static_cast<GLint>(normals->texture));
    EXPECT_EQ(boundOn(GL_TEXTURE1, GL_TEXTURE_BINDING_2D), static_cast<GLint>(terrain->texture));
    EXPECT_EQ(boundOn(GL_TEXTURE3, GL_TEXTURE_BINDING_2D), static_cast<GLint>(ripples->texture));
    EXPECT_EQ(uniformInt(program, "hasRippleTexture"), 1);
    // The material has no mask texture and no layer mask is set, so both flags are 0.
    EXPECT_EQ(uniformInt(program, "hasMaskTexture"), 0);
    EXPECT_EQ(uniformInt(program, "hasLayerMask"), 0);
    const auto scale = uniform4(program, "textureScale");
    EXPECT_FLOAT_EQ(scale[0], 2.0f);
    EXPECT_FLOAT_EQ(scale[1], 3.0f);
    // The same phase formula as the water at t = 2: 1.6 × 2 = 3.2 gives 0.2, and 1.6 × (0.85 × 2 +
    // 0.2) = 3.04 gives 0.04.
    const auto phases = uniform4(program, "wavePhases");
    EXPECT_NEAR(phases[0], 0.2f, 1e-6f);                            // fract(3.2)
    EXPECT_NEAR(phases[1], 1.6 * (0.85 * 2.0 + 0.2) - 3.0, 1e-6f);  // fract(3.04)
    puddle->unbindParameters(&state);
    puddle->unbind();
    // Units 0 to 5 must all be empty after unbind, including the three the puddle used.
    for (GLenum unit = GL_TEXTURE0; unit <= GL_TEXTURE5; ++unit)
        EXPECT_EQ(boundOn(unit, GL_TEXTURE_BINDING_2D), 0);
}

}  // namespace
}  // namespace corvale
