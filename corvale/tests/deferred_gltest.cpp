// The deferred renderer on a 64×64 view: a box facing a camera at the origin,
// its G-buffer read back, lights at known pixels against the lighting formula,
// the background, a transparent surface, a sky dome and water drawn with the
// effect shaders, terrain layers, the pass order and switches, resize.

#include <corvale/effects/sky.h>
#include <corvale/graphics/billboard.h>
#include <corvale/effects/water.h>
#include <corvale/graphics/camera.h>
#include <corvale/graphics/entity.h>
#include <corvale/graphics/entitycomponent.h>
#include <corvale/graphics/environment.h>
#include <corvale/graphics/framebuffer.h>
#include <corvale/graphics/gbuffer.h>
#include <corvale/graphics/light.h>
#include <corvale/graphics/material.h>
#include <corvale/graphics/shapes.h>
#include <corvale/graphics/texture.h>
#include <corvale/graphics/world.h>
#include <corvale/particles/particles.h>
#include <corvale/render/deferred.h>
#include <corvale/render/deferredpasses.h>
#include <corvale/render/deferredshaders.h>
#include <corvale/render/postproc.h>
#include <corvale/render/view.h>
#include <corvale/terrain/terrainmaterial.h>

#include <ostrel/core/stream.h>

#include "support/calling_material.h"
#include "support/data_folder.h"
#include "support/dds_writer.h"
#include "support/deferred_scene.h"
#include "support/gl_context.h"
#include "support/render_host.h"
#include "support/render_target.h"
#include "support/view_sides.h"

#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace corvale {
namespace {

using ostrel::Color4f;
using ostrel::Vector3f;
using testsupport::CallingMaterial;
using testsupport::GlContext;
using testsupport::Rgba;

constexpr float pi = 3.14159265358979f;

// The lighting formula of the shaders (lighting.glsl) for one light.
float shade(Vector3f n, Vector3f v, Vector3f l, float albedo, float roughness, float metallic,
            float radiance) {
    auto dot = [](Vector3f a, Vector3f b) { return a.x * b.x + a.y * b.y + a.z * b.z; };
    const float nl = std::max(dot(n, l), 0.0f);
    if (nl <= 0.0f) return 0.0f;
    Vector3f h = v + l;
    h = h * (1.0f / std::sqrt(dot(h, h)));
    const float nv = std::max(dot(n, v), 1e-4f);
    const float nh = std::max(dot(n, h), 0.0f);
    const float hv = std::max(dot(h, v), 0.0f);
    const float f0 = 0.04f * (1.0f - metallic) + albedo * metallic;
    const float f = f0 + (1.0f - f0) * std::pow(1.0f - hv, 5.0f);
    const float a2 = std::pow(roughness, 4.0f);
    const float dd = nh * nh * (a2 - 1.0f) + 1.0f;
    const float d = a2 / (pi * dd * dd);
    const float k = (roughness + 1.0f) * (roughness + 1.0f) / 8.0f;
    const float g = nv / (nv * (1.0f - k) + k) * (nl / (nl * (1.0f - k) + k));
    const float specular = d * g * f / std::max(4.0f * nv * nl, 1e-4f);
    const float kd = (1.0f - f) * (1.0f - metallic);
    return (kd * albedo + pi * specular) * radiance * nl;
}

Vector3f normalized(Vector3f v) {
    return v * (1.0f / std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z));
}

float windowedFalloff(float distance, float radius) {
    const float x = distance / radius;
    const float w = 1.0f - x * x * x * x;
    return w * w / (distance * distance + 1.0f);
}

class DeferredGlTest : public testsupport::RenderTargetGlTest {
protected:
    void SetUp() override {
        RenderTargetGlTest::SetUp();
        testsupport::useRepositoryDataFolder();
        gl.glEnable(GL_DEPTH_TEST);
        root = std::make_unique<ostrel::Owner>(nullptr);
        const testsupport::DeferredScene scene(host, root.get(), Color4f(0.5f, 0.25f, 1.0f, 1.0f));
        world = scene.world;
        environment = scene.environment;
        camera = scene.camera;
        renderer = scene.renderer;

        boxMesh = new ShapeBox(Vector3f(1.0f, 1.0f, 0.5f), root.get());
        material = new Material(root.get());
        material->linearColor = true;
        material->baseColorFactor = Color4f(0.8f, 0.4f, 0.2f, 1.0f);
        // Multiples of 1/255, stored exactly by the 8-bit material-terms target.
        material->roughnessFactor = 0.6f;
        material->metallicFactor = 0.2f;
        material->emissionFactor = Color4f(0.0f, 0.0f, 0.0f, 1.0f);
        box = addBox(Vector3f(0.0f, 0.0f, -5.0f), material);
    }
    void TearDown() override {
        root.reset();
        RenderTargetGlTest::TearDown();
    }

    Entity* addBox(Vector3f position, Material* m) {
        auto* entity = new Entity(world);
        entity->drawable = boxMesh;
        entity->material = m;
        entity->position = position;
        return entity;
    }

    void frame() { testsupport::drawFrame(*world, *renderer); }

    Rgba radiance(int x, int y) { return readColor(renderer->radianceBuffer->framebufferName(), 0, x, y); }
    Rgba target(int attachment, int x, int y) {
        return readColor(renderer->gbuffer->framebuffer(), attachment, x, y);
    }

    testsupport::SizedHost host{GlContext::width, GlContext::height};
    std::unique_ptr<ostrel::Owner> root;
    World* world = nullptr;
    Environment* environment = nullptr;
    Camera* camera = nullptr;
    DeferredRenderer* renderer = nullptr;
    ShapeBox* boxMesh = nullptr;
    Material* material = nullptr;
    Entity* box = nullptr;
};

void expectNear(const Rgba& got, const Rgba& want, float tolerance, const char* what) {
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(got[static_cast<std::size_t>(i)], want[static_cast<std::size_t>(i)], tolerance)
            << what << " channel " << i;
}

TEST_F(DeferredGlTest, GeometryPassFillsTheGBuffer) {
    material->emissionFactor = Color4f(0.1f, 0.2f, 0.3f, 1.0f);
    material->emissionEnergy = 2.0f;
    frame();
    frame();  // the first frame's previous matrices are the identity
    const float byte = 1.0f / 255.0f;
    expectNear(target(0, 32, 32), {0.8f, 0.4f, 0.2f, 1.0f}, byte, "colour");
    expectNear(target(1, 32, 32), {0.0f, 0.0f, 1.0f, 1.0f}, 0.002f, "normal");
    expectNear(target(2, 32, 32), {1.0f, 0.6f, 0.2f, 0.0f}, byte, "material terms");
    expectNear(target(3, 32, 32), {0.2f, 0.4f, 0.6f, 1.0f}, 0.002f, "emission");
    expectNear(target(4, 32, 32), {0.0f, 0.0f, 0.0f, 1.0f}, 1e-4f, "velocity");
    // Moved right by 0.45 at 4.5 units: 0.45 / (4.5 tan 30°) in clip space, half that in texture units.
    box->position.x += 0.45f;
    frame();
    expectNear(target(4, 32, 32), {0.05f / std::tan(pi / 6.0f), 0.0f, 0.0f, 1.0f}, 2e-3f, "moving velocity");
    // The front face at z = -4.5 through the camera's projection.
    const ostrel::Vector4f clip =
        renderer->view->projectionMatrix().transform(ostrel::Vector4f(0.0f, 0.0f, -4.5f, 1.0f));
    EXPECT_NEAR(readDepth(renderer->gbuffer->framebuffer(), 32, 32), clip.z / clip.w * 0.5f + 0.5f, 1e-5f);
    // Outside the box: far depth, empty targets, the background in linear colour.
    EXPECT_EQ(readDepth(renderer->gbuffer->framebuffer(), 2, 2), 1.0f);
    expectNear(target(0, 2, 2), {0.0f, 0.0f, 0.0f, 0.0f}, 0.0f, "empty colour");
    expectNear(radiance(2, 2), {std::pow(0.5f, 2.2f), std::pow(0.25f, 2.2f), 1.0f, 0.0f}, 1e-3f,
               "background");
    // The emission pass added the emission over the (black) ambient light.
    const Rgba lit = radiance(32, 32);
    expectNear({lit[0], lit[1], lit[2], 0.0f}, {0.2f, 0.4f, 0.6f, 0.0f}, 2e-3f, "emission added");
}

TEST_F(DeferredGlTest, LightsAtTheCentreFollowTheFormula) {
    struct Case {
        const char* name;
        std::int32_t type;
        Vector3f position;
        float energy;
    };
    const Case cases[] = {
        {"sun", Light::sunType, Vector3f(0.0f, 0.0f, 0.0f), 1.5f},
        {"sphere light", Light::areaType, Vector3f(0.0f, 0.0f, -3.5f), 2.0f},
        {"spot light", Light::spotType, Vector3f(0.0f, 0.0f, -2.5f), 3.0f},
    };
    // The surface seen through the centre of pixel (32, 32): half a pixel off the axis.
    const float offset = (32.5f / 32.0f - 1.0f) * std::tan(pi / 6.0f) * 4.5f;
    const Vector3f p(offset, offset, -4.5f);
    const Vector3f n(0.0f, 0.0f, 1.0f);
    const Vector3f v = normalized(Vector3f(-p.x, -p.y, -p.z));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* light = new Light(world);
        light->type = c.type;
        light->position = c.position;
        light->energy = c.energy;
        light->volumeRadius = 3.0f;
        light->color = Color4f(1.0f, 0.5f, 0.25f, 1.0f);
        frame();
        const float channel[3] = {0.8f, 0.4f, 0.2f};
        const float colour[3] = {1.0f, 0.5f, 0.25f};
        const Vector3f toLight = c.position - p;
        const float distance =
            std::sqrt(toLight.x * toLight.x + toLight.y * toLight.y + toLight.z * toLight.z);
        const Vector3f l = c.type == Light::sunType ? Vector3f(0.0f, 0.0f, 1.0f) : normalized(toLight);
        const float falloff = c.type == Light::sunType ? 1.0f : windowedFalloff(distance, 3.0f);
        for (int i = 0; i < 3; ++i) {
            const float want = shade(n, v, l, channel[i], 0.6f, 0.2f, colour[i] * c.energy * falloff);
            EXPECT_NEAR(radiance(32, 32)[static_cast<std::size_t>(i)], want, 2e-3f * std::max(1.0f, want))
                << "channel " << i;
        }
        // The background is left alone by every light.
        expectNear(radiance(2, 2), {std::pow(0.5f, 2.2f), std::pow(0.25f, 2.2f), 1.0f, 0.0f}, 1e-3f,
                   "background");
        delete light;
    }
}

TEST_F(DeferredGlTest, ASunWithShadowsDarkensWhatItsCastersHide) {
    auto* sun = new Light(world);
    sun->type = Light::sunType;
    sun->shadowsEnabled = true;
    sun->setRotation(0.0f, 30.0f, 0.0f);  // from the front right
    // A small caster one unit in front of the box, on the right: its shadow
    // falls tan 30° to the left of it on the box's face.
    auto* caster = addBox(Vector3f(1.0f, 0.0f, -3.5f), material);
    caster->scale = Vector3f(0.3f, 0.3f, 0.3f);
    frame();
    const float unit = 32.0f / (4.5f * std::tan(pi / 6.0f));  // pixels per unit on the box's face
    const int shadowed = 32 + static_cast<int>((1.0f - std::tan(pi / 6.0f)) * unit);
    const int lit = 32 - static_cast<int>(0.5f * unit);
    const float inShadow = radiance(shadowed, 32)[0];
    const float inLight = radiance(lit, 32)[0];
    EXPECT_GT(inLight, 0.3f);
    // Shadow strength 1 - 0.05 of the light is taken.
    EXPECT_LT(inShadow, 0.1f * inLight);
    ASSERT_NE(sun->cachedShadowMap, nullptr);
}

TEST_F(DeferredGlTest, ASpotLightLightsOnlyItsCone) {
    auto* light = new Light(world);
    light->type = Light::spotType;
    light->position = Vector3f(0.0f, 0.0f, -2.5f);
    light->volumeRadius = 3.0f;
    light->spotAngle = 10.0f;
    light->secondAngle = 5.0f;
    frame();
    EXPECT_GT(radiance(32, 32)[0], 0.05f);
    // 0.7 units off the axis at 2 units is 19 degrees: outside the cone.
    const int edge = 32 + static_cast<int>(0.7f / (4.5f * std::tan(pi / 6.0f)) * 32.0f);
    EXPECT_EQ(radiance(edge, 32)[0], 0.0f);
}

TEST_F(DeferredGlTest, AmbientLightAndOcclusion) {
    environment->ambientColor = Color4f(0.5f, 0.5f, 0.5f, 1.0f);
    material->metallicFactor = 0.0f;
    material->roughnessFactor = 1.0f;
    frame();
    // kd · albedo · ambient + F · ambient with F = F0 = 0.04 head-on at roughness 1.
    const float f = 0.04f;
    EXPECT_NEAR(radiance(32, 32)[0], ((1.0f - f) * 0.8f + f) * 0.5f, 2e-3f);
    // A flat wall occludes nothing: with occlusion on the result hardly moves.
    renderer->setOcclusionEnabled(true);
    frame();
    EXPECT_NEAR(radiance(32, 32)[0], ((1.0f - f) * 0.8f + f) * 0.5f, 0.05f);
    EXPECT_GT(readColor(renderer->occlusionBuffer->framebufferName(), 0, 32, 32)[0], 0.9f);
}

// The ambient light is scaled by the occlusion the lighting reads: the SSAO
// output after the denoise pass. A checkerboard of 0.4 and 0.6 stands in for a
// noisy SSAO result (the SSAO pass is switched off so that it stays); denoising
// off copies it, denoising on pulls each texel towards its neighbours.
TEST_F(DeferredGlTest, TheDenoisedOcclusionReachesTheLighting) {
    environment->ambientColor = Color4f(0.5f, 0.5f, 0.5f, 1.0f);
    material->metallicFactor = 0.0f;
    material->roughnessFactor = 1.0f;
    frame();
    const float open = radiance(32, 32)[0];
    ASSERT_GT(open, 0.3f);

    renderer->setOcclusionEnabled(true);
    renderer->passOcclusion->active = false;
    const std::uint32_t w = renderer->occlusionBuffer->width, h = renderer->occlusionBuffer->height;
    std::vector<std::uint8_t> checkers(std::size_t(w) * h);
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x) checkers[std::size_t(y) * w + x] = (x + y) % 2 == 0 ? 102 : 153;
    gl.glBindTexture(GL_TEXTURE_2D, renderer->occlusionBuffer->colorTexture());
    gl.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    gl.glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, static_cast<GLsizei>(w), static_cast<GLsizei>(h), GL_RED,
                       GL_UNSIGNED_BYTE, checkers.data());
    gl.glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    gl.glBindTexture(GL_TEXTURE_2D, 0);

    // The shader's 3 × 3 edge-preserving mean at a texel of value a whose four
    // edge neighbours hold b and whose diagonal ones hold a.
    const auto smoothed = [](float a, float b, float factor) {
        const float weight = std::exp(-(a - b) * (a - b) * 16.0f);
        const float mean = (5.0f * a + 4.0f * b * weight) / (5.0f + 4.0f * weight);
        return a + (mean - a) * factor;
    };
    struct Case {
        bool enabled;
        float factor;
    };
    for (const Case c : {Case{false, 1.0f}, Case{true, 1.0f}, Case{true, 0.5f}}) {
        SCOPED_TRACE(testing::Message() << "enabled " << c.enabled << " factor " << c.factor);
        renderer->occlusionDenoiseEnabled = c.enabled;
        renderer->occlusionDenoiseFactor = c.factor;
        frame();
        const float factor = c.enabled ? c.factor : 0.0f;
        // (32, 32) holds 0.4, (33, 32) holds 0.6.
        EXPECT_NEAR(radiance(32, 32)[0], open * smoothed(0.4f, 0.6f, factor), 3e-3f);
        EXPECT_NEAR(radiance(33, 32)[0], open * smoothed(0.6f, 0.4f, factor), 3e-3f);
    }
}

TEST_F(DeferredGlTest, TransparentSurfacesBlendOverAndBehindOpaqueOnes) {
    auto* glass = new Material(root.get());
    glass->linearColor = true;
    glass->shadeless = true;
    glass->blendMode = BlendMode::Transparent;
    glass->baseColorFactor = Color4f(0.0f, 1.0f, 0.0f, 0.5f);
    // A pane in front of the box's left half and one hidden behind the box.
    auto* front = addBox(Vector3f(-1.5f, 0.0f, -3.0f), glass);
    front->scale = Vector3f(1.0f, 1.0f, 0.1f);
    addBox(Vector3f(0.0f, 0.0f, -8.0f), glass)->scale = Vector3f(0.5f, 0.5f, 0.1f);
    frame();
    // In front of the background (top-left region).
    const Rgba bg{std::pow(0.5f, 2.2f), std::pow(0.25f, 2.2f), 1.0f, 0.0f};
    const int x = 32 - static_cast<int>(1.5f / (3.0f * std::tan(pi / 6.0f)) * 32.0f);
    const Rgba over = radiance(x, 32);
    EXPECT_NEAR(over[0], bg[0] * 0.5f, 2e-3f);
    EXPECT_NEAR(over[1], bg[1] * 0.5f + 0.5f, 2e-3f);
    // Behind the box nothing shows: the box's own (black, unlit) radiance stays.
    EXPECT_NEAR(radiance(32, 32)[1], 0.0f, 1e-3f);
}

TEST_F(DeferredGlTest, BackgroundEntitiesDrawTheSkyAndHideNothing) {
    auto* sky = new Material(root.get());
    sky->linearColor = true;
    sky->useCulling = false;
    sky->baseColorFactor = Color4f(0.0f, 0.3f, 0.6f, 1.0f);
    auto* dome = addBox(Vector3f(0.0f, 0.0f, 0.0f), sky);
    dome->layer = Entity::backgroundLayer;
    dome->scale = Vector3f(50.0f, 50.0f, 50.0f);
    frame();
    expectNear(radiance(2, 2), {0.0f, 0.3f, 0.6f, 0.0f}, 1e-3f, "sky");
    // The box still stands in front: the depth was cleared after the sky.
    EXPECT_LT(readDepth(renderer->gbuffer->framebuffer(), 32, 32), 1.0f);
}

// The effect shaders through the real passes: a starfield sky dome drawn by
// the background pass shows its gradient wherever nothing covers it, an
// opaque water pane drawn by the forward pass (over the scene, with no light
// and no fog) shows the water's colour, and the box still stands in front of
// the sky. The fixture's empty fog range means no fog for the water too.
TEST_F(DeferredGlTest, ASkyDomeAndAWaterPaneDrawThroughTheBackgroundAndForwardPasses) {
    auto* starfield = new StarfieldSkyShader(root.get());
    ASSERT_NE(starfield->programName(), 0u);
    starfield->starThreshold = 1.0f;  // no stars
    starfield->defaultSunColor = Color4f(0.0f, 0.0f, 0.0f, 1.0f);
    starfield->horizonColor = Color4f(0.8f, 0.4f, 0.0f, 1.0f);
    starfield->zenithColor = Color4f(0.0f, 0.2f, 1.0f, 1.0f);
    auto* skyMaterial = new Material(root.get());
    skyMaterial->useCulling = false;
    skyMaterial->shader = starfield;
    auto* dome = addBox(Vector3f(0.0f, 0.0f, 0.0f), skyMaterial);
    dome->layer = Entity::backgroundLayer;
    dome->scale = Vector3f(50.0f, 50.0f, 50.0f);

    auto* water = new WaterShader(root.get(), GlContext::width, GlContext::height);
    ASSERT_NE(water->programName(), 0u);
    water->waterColor = Color4f(0.1f, 0.2f, 0.3f, 1.0f);  // opaque: the scene behind does not show
    water->reflectivity = 0.0f;
    water->waveStrength = 0.0f;
    auto* waterMaterial = new Material(root.get());
    waterMaterial->shadeless = true;
    waterMaterial->blendMode = BlendMode::Transparent;
    waterMaterial->shader = water;
    auto* pane = addBox(Vector3f(-1.5f, 0.0f, -3.0f), waterMaterial);
    pane->scale = Vector3f(1.0f, 1.0f, 0.1f);

    frame();
    // The sky's gradient, linear in the sine of the view direction's elevation.
    const auto skyAt = [&](int x, int y) {
        const float t = std::tan(pi / 6.0f);
        const Vector3f dir =
            normalized(Vector3f(((x + 0.5f) / 32.0f - 1.0f) * t, ((y + 0.5f) / 32.0f - 1.0f) * t, -1.0f));
        const float s = std::max(dir.y, 0.0f);
        return Rgba{0.8f * (1.0f - s), 0.4f * (1.0f - s) + 0.2f * s, s, 0.0f};
    };
    for (const auto& [x, y] : {std::pair{2, 61}, std::pair{61, 61}, std::pair{32, 61}, std::pair{61, 2}}) {
        SCOPED_TRACE(testing::Message() << "sky at " << x << ", " << y);
        const Rgba got = radiance(x, y), want = skyAt(x, y);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(got[std::size_t(i)], want[std::size_t(i)], 3e-3f) << "channel " << i;
    }
    // The water in front of the sky on the left.
    const int x = 32 - static_cast<int>(1.5f / (3.0f * std::tan(pi / 6.0f)) * 32.0f);
    const Rgba surface = radiance(x, 32);
    const Rgba waterColour{0.1f, 0.2f, 0.3f, 1.0f};
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(surface[std::size_t(i)], waterColour[std::size_t(i)], 2e-3f) << "water channel " << i;
    // The box (no light, no emission: black) is left as it was, in front of the sky.
    EXPECT_NEAR(radiance(32, 32)[2], 0.0f, 1e-3f);
    EXPECT_LT(readDepth(renderer->gbuffer->framebuffer(), 32, 32), 1.0f);
    const std::string log = takeLog();
    EXPECT_EQ(log.find("[Error]"), std::string::npos) << log;
}

// The terrain pass: the box flagged as terrain is drawn by its geometry step
// (into the pass's own buffers and the G-buffer's depth, not by the geometry
// passes), then the environment's terrain material's layers are blended into
// the G-buffer's surface targets where it stands, each by its mask.
TEST_F(DeferredGlTest, TerrainLayersBlendIntoTheGBufferWhereTheTerrainStands) {
    box->terrain = 1;
    Material* ground = environment->terrainMaterial->addLayer();
    ground->linearColor = true;
    ground->baseColorFactor = Color4f(0.2f, 0.6f, 0.4f, 1.0f);
    ground->roughnessFactor = 0.8f;
    ground->metallicFactor = 0.0f;
    Material* moss = environment->terrainMaterial->addLayer();
    moss->linearColor = true;
    moss->baseColorFactor = Color4f(0.0f, 1.0f, 0.0f, 1.0f);
    moss->maskFactor = 0.5f;  // half over the ground
    moss->outputNormal = moss->outputPBR = moss->outputEmission = false;
    frame();
    EXPECT_EQ(renderer->passTerrain->terrainEntitiesDrawn, 1u);
    const float byte = 1.0f / 255.0f;
    expectNear(target(0, 32, 32), {0.1f, 0.8f, 0.2f, 1.0f}, 2.0f * byte, "colours blended");
    expectNear(target(1, 32, 32), {0.0f, 0.0f, 1.0f, 1.0f}, 0.002f, "the terrain's normal");
    expectNear(target(2, 32, 32), {1.0f, 0.8f, 0.0f, 1.0f}, 2.0f * byte, "the first layer's terms");
    EXPECT_LT(readDepth(renderer->gbuffer->framebuffer(), 32, 32), 1.0f);
    // Beside the terrain the layers write nothing.
    expectNear(target(0, 2, 2), {0.0f, 0.0f, 0.0f, 0.0f}, 0.0f, "beside the terrain");
    expectNear(radiance(2, 2), {std::pow(0.5f, 2.2f), std::pow(0.25f, 2.2f), 1.0f, 0.0f}, 1e-3f,
               "background");
    const std::string log = takeLog();
    EXPECT_EQ(log.find("[Error]"), std::string::npos) << log;
}

TEST_F(DeferredGlTest, PassOrderAndSwitches) {
    const RenderPass* expected[] = {renderer->passShadow,      renderer->passBackground,
                                    renderer->passTerrain,     renderer->passStaticGeometry,
                                    renderer->passDecals,      renderer->passDynamicGeometry,
                                    renderer->passOcclusion,   renderer->passOcclusionDenoise,
                                    renderer->passEnvironment, renderer->passProbes,
                                    renderer->passLight,       renderer->passEmission,
                                    renderer->passForward,     renderer->passParticles};
    ASSERT_EQ(renderer->pipeline->passes.length(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i)
        EXPECT_EQ(renderer->pipeline->passes[i], expected[i]);
    EXPECT_EQ(renderer->outputBuffer, renderer->radianceBuffer);

    // The denoise pass smooths the SSAO output into the buffer the lighting reads.
    EXPECT_EQ(renderer->passOcclusionDenoise->shader, renderer->denoiseShader);
    EXPECT_EQ(renderer->passOcclusionDenoise->inputBuffer, renderer->occlusionBuffer);
    EXPECT_EQ(renderer->passOcclusionDenoise->outputBuffer, renderer->occlusionNoiselessBuffer);

    renderer->setOcclusionEnabled(true);
    EXPECT_TRUE(renderer->passOcclusion->active);
    EXPECT_TRUE(renderer->passOcclusionDenoise->active);
    EXPECT_EQ(renderer->passEnvironment->occlusion, renderer->occlusionNoiselessBuffer);
    EXPECT_EQ(renderer->passLight->occlusion, renderer->occlusionNoiselessBuffer);
    renderer->setOcclusionEnabled(false);
    EXPECT_FALSE(renderer->occlusionEnabled());
    EXPECT_FALSE(renderer->passOcclusion->active);
    EXPECT_FALSE(renderer->passOcclusionDenoise->active);
    EXPECT_EQ(renderer->passEnvironment->occlusion, nullptr);
    EXPECT_EQ(renderer->passLight->occlusion, nullptr);

    renderer->setRenderScale(0.5f);
    EXPECT_EQ(renderer->occlusionBuffer->width, 32u);
    EXPECT_EQ(renderer->occlusionNoiselessBuffer->height, 32u);
    // The denoise pass covers the whole of its smaller output.
    EXPECT_EQ(renderer->passOcclusionDenoise->view->width, 32u);
    EXPECT_EQ(renderer->passOcclusionDenoise->view->height, 32u);
    renderer->setRenderScale(0.0f);  // refused
    renderer->setRenderScale(std::nanf(""));
    EXPECT_EQ(renderer->renderScale(), 0.5f);

    renderer->ssaoSamples = 7;
    renderer->ssaoRadius = 0.3f;
    renderer->occlusionDenoiseFactor = 0.25f;
    renderer->occlusionDenoiseEnabled = true;
    frame();
    EXPECT_EQ(renderer->passOcclusion->ssaoShader->samples, 7);
    EXPECT_EQ(renderer->passOcclusion->ssaoShader->radius, 0.3f);
    EXPECT_EQ(renderer->denoiseShader->factor->value, 0.25f);
    EXPECT_EQ(renderer->denoiseShader->enabled->value, 1);
    EXPECT_EQ(renderer->passShadow->camera, camera);

    // An inactive light pass adds nothing; no scene draws nothing but does not fail.
    renderer->passLight->active = false;
    renderer->showWorld(nullptr, nullptr);
    frame();
    EXPECT_EQ(readDepth(renderer->gbuffer->framebuffer(), 32, 32), 1.0f);
}

TEST_F(DeferredGlTest, ScatteringFadeRunsFromTheBorderToTwiceTheSquaredRadius) {
    EXPECT_EQ(PassLight::scatteringFade(4.0f, 4.0f), 0.0f);
    EXPECT_EQ(PassLight::scatteringFade(1.0f, 4.0f), 0.0f);
    EXPECT_EQ(PassLight::scatteringFade(6.0f, 4.0f), 0.5f);
    EXPECT_EQ(PassLight::scatteringFade(100.0f, 4.0f), 1.0f);
    EXPECT_EQ(PassLight::scatteringFade(1.0f, 0.0f), 1.0f);
}

TEST_F(DeferredGlTest, ResizeRemakesEveryBufferAndKeepsTheRadianceAttached) {
    renderer->setViewport(0, 0, 48, 40);
    EXPECT_EQ(renderer->gbuffer->width, 48u);
    EXPECT_EQ(renderer->gbuffer->height, 40u);
    EXPECT_EQ(renderer->radianceBuffer->width, 48u);
    EXPECT_EQ(renderer->secondBuffer->height, 40u);
    EXPECT_EQ(renderer->occlusionBuffer->width, 48u);
    GLint attached = 0;
    gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, renderer->gbuffer->framebuffer());
    gl.glGetFramebufferAttachmentParameteriv(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT5,
                                             GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME, &attached);
    gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    EXPECT_EQ(static_cast<GLuint>(attached), renderer->radianceBuffer->colorTexture());
    // Drawn twice at the new size, the background stays the background (the
    // radiance the lights add to is the one cleared).
    auto* light = new Light(world);
    light->type = Light::sunType;
    frame();
    const Rgba first = radiance(24, 20);
    frame();
    expectNear(radiance(24, 20), first, 1e-4f, "second frame");
    expectNear(radiance(1, 1), {std::pow(0.5f, 2.2f), std::pow(0.25f, 2.2f), 1.0f, 0.0f}, 1e-3f,
               "background");
}

// A small caster between an off-axis point or spot light and the box's face
// throws its shadow on the face's centre: the shadow maps of those two kinds
// (dual-paraboloid and perspective) are made, rendered and sampled.
TEST_F(DeferredGlTest, PointAndSpotLightShadowsDarkenWhatTheirCastersHide) {
    struct Case {
        const char* name;
        std::int32_t type;
    };
    auto* caster = addBox(Vector3f(0.5f, 0.0f, -3.5f), material);
    caster->scale = Vector3f(0.2f, 0.2f, 0.2f);
    for (const Case c : {Case{"point light", Light::areaType}, Case{"spot light", Light::spotType}}) {
        SCOPED_TRACE(c.name);
        auto* light = new Light(world);
        light->type = c.type;
        light->position = Vector3f(1.0f, 0.0f, -2.5f);
        light->energy = 20.0f;
        light->volumeRadius = 4.0f;
        light->spotAngle = 60.0f;
        light->secondAngle = 55.0f;
        frame();
        const float open = radiance(32, 32)[0];
        const float beside = radiance(22, 32)[0];
        ASSERT_GT(open, 0.05f);
        ASSERT_GT(beside, 0.05f);
        light->shadowsEnabled = true;
        frame();
        EXPECT_LT(radiance(32, 32)[0], 0.2f * open);
        // Beside the shadow the light still reaches the face.
        EXPECT_GT(radiance(22, 32)[0], 0.8f * beside);
        delete light;
    }
}

// The passes no other test reaches: a decal paints the G-buffer where it
// meets the box, a probe adds its light where it holds the box, an area
// light's scattering brightens the air it fills, and a debug output pass
// shows G-buffer channels.
TEST_F(DeferredGlTest, DecalsProbesScatteringAndTheDebugOutputDraw) {
    auto* paint = new Material(root.get());
    paint->linearColor = true;
    paint->baseColorFactor = Color4f(0.0f, 1.0f, 0.0f, 1.0f);
    // Decals land on the static geometry, drawn before them (the opaque group
    // flagged false); the dynamic geometry is drawn after them and over them.
    box->opaqueGroup = false;
    auto* decal = addBox(Vector3f(0.0f, 0.0f, -4.5f), paint);
    decal->decal = true;
    decal->scale = Vector3f(0.3f, 0.3f, 0.3f);
    frame();
    const float byte = 1.0f / 255.0f;
    expectNear(target(0, 32, 32), {0.0f, 1.0f, 0.0f, 1.0f}, byte, "decal");
    expectNear(target(0, 22, 32), {0.8f, 0.4f, 0.2f, 1.0f}, byte, "beside the decal");
    box->opaqueGroup = true;
    frame();
    expectNear(target(0, 32, 32), {0.8f, 0.4f, 0.2f, 1.0f}, byte, "dynamic geometry over the decal");
    delete decal;

    frame();
    const float dark = radiance(32, 32)[1];
    auto* glow = new Material(root.get());
    glow->emissionFactor = Color4f(0.5f, 0.5f, 0.5f, 1.0f);
    glow->emissionEnergy = 1.0f;
    auto* probe = addBox(Vector3f(0.0f, 0.0f, -4.5f), glow);
    probe->probe = true;
    probe->probeMargin = 0.01f;
    frame();
    EXPECT_GT(radiance(32, 32)[1], dark + 0.1f) << "probe";
    delete probe;

    auto* light = new Light(world);
    light->type = Light::areaType;
    light->position = Vector3f(0.0f, 0.0f, -3.0f);
    light->volumeRadius = 1.0f;
    light->energy = 5.0f;
    light->scatteringEnabled = true;
    frame();
    const float clear = radiance(32, 32)[1];
    renderer->passLight->scatteringEnabled = true;
    frame();
    EXPECT_GT(radiance(32, 32)[1], clear + 0.01f) << "scattering";
    expectNear(radiance(2, 2), {std::pow(0.5f, 2.2f), std::pow(0.25f, 2.2f), 1.0f, 0.0f}, 1e-3f,
               "background beside the light's volume");
    delete light;
    renderer->passLight->scatteringEnabled = false;

    auto* shown = new Framebuffer(GlContext::width, GlContext::height, 9, false, root.get());
    auto* debug = new PassDebugOutput(renderer->pipeline, renderer->gbuffer, renderer->surface, shown);
    debug->view = renderer->view;
    struct Mode {
        std::int32_t mode;
        Rgba want;
    };
    for (const Mode m : {Mode{0, {0.8f, 0.4f, 0.2f, 1.0f}}, Mode{1, {0.5f, 0.5f, 1.0f, 1.0f}},
                         Mode{2, {1.0f, 0.6f, 0.2f, 1.0f}}, Mode{4, {1.0f, 1.0f, 1.0f, 1.0f}}}) {
        SCOPED_TRACE(testing::Message() << "mode " << m.mode);
        debug->outputMode = m.mode;
        frame();
        expectNear(readColor(shown->framebufferName(), 0, 32, 32), m.want, 2.0f * byte, "debug output");
    }
}

// Decals paint the surface targets only: under two decals on a moving box the
// velocity and the radiance the geometry wrote are what the same frame holds
// without them (motion blur reads the velocity). The frame stops after the
// decal pass, before the lighting passes replace the radiance of surfaces.
TEST_F(DeferredGlTest, DecalsLeaveTheVelocityAndRadianceUnderThemAlone) {
    auto* paint = new Material(root.get());
    paint->linearColor = true;
    paint->baseColorFactor = Color4f(0.0f, 1.0f, 0.0f, 1.0f);
    box->opaqueGroup = false;  // static geometry, under the decals
    // Two decals on the box's face at z = -4.5 (after its move), centred on
    // pixels (30, 32) and (42, 32): each decal is drawn with its own material
    // bind, so what holds for the first must hold for the second too.
    const int pixels[] = {30, 42};
    const float metresPerPixel = 4.5f * std::tan(pi / 6.0f) / 32.0f;
    std::vector<Entity*> decals;
    for (const int x : pixels) {
        Entity* decal =
            addBox(Vector3f((static_cast<float>(x) + 0.5f - 32.0f) * metresPerPixel, 0.0f, -4.5f), paint);
        decal->decal = true;
        decal->scale = Vector3f(0.3f, 0.3f, 0.3f);
        decals.push_back(decal);
    }
    bool afterDecals = false;
    for (RenderPass* pass : renderer->pipeline->passes) {
        pass->active = !afterDecals;
        if (pass == renderer->passDecals) afterDecals = true;
    }
    frame();
    box->position.x += 0.45f;
    frame();

    const float byte = 1.0f / 255.0f;
    std::vector<Rgba> with;
    for (const int x : pixels) {
        expectNear(target(0, x, 32), {0.0f, 1.0f, 0.0f, 1.0f}, byte, "decal colour");
        with.push_back(target(4, x, 32));
        with.push_back(target(5, x, 32));
    }
    for (Entity* decal : decals) decal->visible = false;
    renderer->render();  // the same frame without the decals
    for (std::size_t i = 0; i < std::size(pixels); ++i) {
        const int x = pixels[i];
        SCOPED_TRACE(testing::Message() << "pixel " << x);
        expectNear(target(0, x, 32), {0.8f, 0.4f, 0.2f, 1.0f}, byte, "box colour");
        const Rgba velocity = target(4, x, 32);
        expectNear(velocity, {0.05f / std::tan(pi / 6.0f), 0.0f, 0.0f, 1.0f}, 2e-3f, "moving velocity");
        expectNear(with[2 * i], velocity, 0.0f, "velocity under the decal");
        expectNear(with[2 * i + 1], target(5, x, 32), 0.0f, "radiance under the decal");
    }
}

// A decal paints what its box holds once, wherever the camera stands: in
// front of the box, inside it, or in front of it with the near plane cutting
// its near face; whether its material culls or not; opaque or half
// transparent. The decal faces the camera (its Y axis along +z) with a tilted
// normal, so a normal reversed or a frame turned on the way shows in the
// normal target, and a second coat in the blended colour.
TEST_F(DeferredGlTest, ADecalPaintsItsBoxOnceFromInsideAndOutside) {
    box->opaqueGroup = false;  // static geometry, under the decals
    auto* unitBox = new ShapeBox(Vector3f(1.0f, 1.0f, 1.0f), root.get());
    auto* decal = new Entity(world);
    decal->decal = true;
    decal->drawable = unitBox;
    decal->rotation = ostrel::quaternion::rotationQuaternion(0, 0.5f * pi);  // local Y → +z
    auto* paint = new Material(root.get());
    paint->linearColor = true;
    paint->normalFactor = Vector3f(0.6f, 0.0f, 0.8f);
    decal->material = paint;

    decal->visible = false;
    frame();
    const Rgba belowColor = target(0, 32, 32);
    const Rgba belowNormal = target(1, 32, 32);
    decal->visible = true;

    // The box holds the box's face at z = -4.5 under pixel (32, 32); a scale
    // (x, y, z) spans x, z and y in the world, in that order.
    struct Place {
        const char* name;
        float centreZ;
        Vector3f scale;
    };
    const Place places[] = {
        {"outside", -4.5f, Vector3f(0.3f, 0.3f, 0.3f)},
        {"inside", -2.0f, Vector3f(0.5f, 3.0f, 0.5f)},
        // Its near face at z = -0.005, nearer than the camera's near plane.
        {"near face clipped", -2.5025f, Vector3f(0.5f, 2.4975f, 0.5f)},
    };
    const float alphas[] = {1.0f, 0.5f};
    const bool cullings[] = {true, false};
    for (const Place& place : places) {
        for (const float alpha : alphas) {
            for (const bool culling : cullings) {
                SCOPED_TRACE(testing::Message()
                             << place.name << ", alpha " << alpha << ", culling " << culling);
                decal->position = Vector3f(0.0f, 0.0f, place.centreZ);
                decal->scale = place.scale;
                paint->baseColorFactor = Color4f(0.0f, 1.0f, 0.0f, alpha);
                paint->blendMode = alpha < 1.0f ? BlendMode::Transparent : BlendMode::Opaque;
                paint->useCulling = culling;
                frame();
                // One coat: alpha of the decal over what lay below.
                auto coat = [&](const Rgba& below, const Rgba& paintValue) {
                    Rgba want{};
                    for (std::size_t i = 0; i < 3; ++i)
                        want[i] = paintValue[i] * alpha + below[i] * (1.0f - alpha);
                    want[3] = alpha + below[3] * (1.0f - alpha);
                    return want;
                };
                expectNear(target(0, 32, 32), coat(belowColor, {0.0f, 1.0f, 0.0f, 1.0f}), 2.0f / 255.0f,
                           "colour");
                expectNear(target(1, 32, 32), coat(belowNormal, {0.6f, 0.0f, 0.8f, 1.0f}), 2e-3f, "normal");
            }
        }
    }
}

// A probe is applied once at every point it holds, so a point where its
// weight is one half gets the same light from a camera inside the box, in
// front of it and in front of it with the near plane cutting its near face;
// the fade never jumps as the camera crosses a face. The material's culling
// has no say in the probe pass.
TEST_F(DeferredGlTest, AProbesWeightIsTheSameFromInsideAndOutside) {
    auto* glow = new Material(root.get());
    glow->emissionFactor = Color4f(0.5f, 0.5f, 0.5f, 1.0f);
    glow->emissionEnergy = 1.0f;
    // Each box ends at z = -4.6, 0.1 behind the box's face at -4.5 under pixel
    // (32, 32), and spans x and y from -1 to 1: with a margin of 0.2 the
    // probe's weight there is 0.5.
    auto addProbe = [&](float nearZ) {
        const float half = 0.5f * (nearZ + 4.6f);
        auto* probe = new Entity(world);
        probe->probe = true;
        probe->drawable = new ShapeBox(Vector3f(1.0f, 1.0f, half), root.get());
        probe->material = glow;
        probe->position = Vector3f(0.0f, 0.0f, nearZ - half);
        probe->probeExtent = Vector3f(1.0f, 1.0f, half);
        probe->probeMargin = 0.2f;
        return probe;
    };
    auto rgb = [](const Rgba& c) { return Rgba{c[0], c[1], c[2], 0.0f}; };

    frame();
    const Rgba without = rgb(radiance(32, 32));
    // With a margin too thin to fade, the probe's full light: a second coat of
    // weight 1 changes nothing, so this holds however often it is applied.
    Entity* full = addProbe(-3.0f);
    full->probeMargin = 1e-3f;
    frame();
    const Rgba probed = rgb(radiance(32, 32));
    ASSERT_GT(probed[1], without[1] + 0.1f);
    delete full;
    Rgba half{};
    for (std::size_t i = 0; i < 3; ++i) half[i] = 0.5f * probed[i] + 0.5f * without[i];

    struct Place {
        const char* name;
        float nearZ;
    };
    const Place places[] = {
        {"outside", -3.0f},
        {"inside", 1.0f},
        {"near face clipped", -0.005f},
    };
    for (const Place& place : places) {
        Entity* probe = addProbe(place.nearZ);
        for (const bool culling : {true, false}) {
            SCOPED_TRACE(testing::Message() << place.name << ", culling " << culling);
            glow->useCulling = culling;
            frame();
            expectNear(rgb(radiance(32, 32)), half, 2e-3f, "half the probe's light");
        }
        delete probe;
    }
}

TEST_F(DeferredGlTest, ADdsStreamReplacesTheRenderersTexture) {
    testsupport::DdsSpec spec;
    spec.pixelFlags = 0x40;
    spec.rgbBitCount = 32;
    spec.payload.assign(4 * 4 * 4, 200);
    const std::vector<std::uint8_t> file = testsupport::writeDds(spec);
    ostrel::ArrayStream stream(file);
    renderer->loadTextureDDS(stream);
    ASSERT_NE(renderer->ddsTexture, nullptr);
    EXPECT_TRUE(renderer->ddsTexture->valid());
    EXPECT_EQ(renderer->ddsTexture->width(), 4u);

    const std::vector<std::uint8_t> junk(16, 7);
    ostrel::ArrayStream bad(junk);
    renderer->loadTextureDDS(bad);
    EXPECT_EQ(renderer->ddsTexture, nullptr);
}

// A particle in front of the box is drawn by the particle pass over the
// lit picture, adding its colour (blending source alpha and one).
TEST_F(DeferredGlTest, TheParticlePassAddsItsParticlesOverThePicture) {
    frame();
    const float before = radiance(32, 32)[1];
    auto* smoke = new Material(root.get());
    smoke->linearColor = true;
    smoke->shadeless = true;
    auto* host = new Entity(world);
    auto* system = new ParticleSystem(nullptr, host);
    auto* emitter = new Emitter(nullptr, host, 1);
    emitter->material = smoke;
    system->addEmitter(emitter);
    system->update(Time{0.0, 0.0});
    Particle& p = emitter->particles[0];
    p.position = p.previousPosition = Vector3f(0.0f, 0.0f, -3.0f);
    p.color = Color4f(0.0f, 0.5f, 0.0f, 1.0f);
    p.scale = Vector3f(0.5f, 0.5f, 1.0f);
    p.lifetime = 10.0;
    p.time = 0.0;
    system->haveParticlesToDraw = true;
    renderer->update(Time{1.0 / 60.0, 0.0});
    renderer->render();
    EXPECT_GT(radiance(32, 32)[1], before + 0.1f);
    // Away from the particle the picture is as it was.
    expectNear(radiance(2, 2), {std::pow(0.5f, 2.2f), std::pow(0.25f, 2.2f), 1.0f, 0.0f}, 1e-3f,
               "background");
}

// The material bound for a particle removes the entity that carries the
// particle system, during the particle pass of a frame: the pass reads nothing
// of that entity, its components or (when the entity owned it) the material,
// unbinds a material that is still there, and draws the next entity's
// particles. The material is the root's, or the entity's own.
TEST_F(DeferredGlTest, AnEntityRemovedByItsParticlesMaterialLeavesThePassDrawingTheNextOne) {
    // A particle system on an entity of the world, one green particle at x.
    auto addSmoke = [&](float x) {
        auto* carrier = new Entity(world);
        auto* system = new ParticleSystem(nullptr, carrier);
        auto* emitter = new Emitter(nullptr, carrier, 1);
        system->addEmitter(emitter);
        system->update(Time{0.0, 0.0});
        Particle& p = emitter->particles[0];
        p.position = p.previousPosition = Vector3f(x, 0.0f, -3.0f);
        p.color = Color4f(0.0f, 0.5f, 0.0f, 1.0f);
        p.scale = Vector3f(0.5f, 0.5f, 1.0f);
        p.lifetime = 10.0;
        p.time = 0.0;
        system->haveParticlesToDraw = true;
        return emitter;
    };
    for (const bool ownedByTheEntity : {false, true}) {
        SCOPED_TRACE(ownedByTheEntity ? "the material is the entity's" : "the material is the root's");
        frame();
        const float left = radiance(21, 32)[1];
        const float right = radiance(43, 32)[1];
        Emitter* doomed = addSmoke(-0.6f);
        Entity* carrier = doomed->entity;
        auto* calling =
            new CallingMaterial(ownedByTheEntity ? static_cast<ostrel::Owner*>(carrier) : root.get());
        Emitter* survivor = addSmoke(0.6f);
        survivor->material = new Material(root.get());
        for (Material* m : {static_cast<Material*>(calling), survivor->material}) {
            m->linearColor = true;
            m->shadeless = true;
        }
        doomed->material = calling;
        bool removed = false;
        calling->onBind = [&] {
            world->deleteOwnedObject(carrier);
            removed = true;
        };
        const std::size_t before = world->length();
        renderer->update(Time{1.0 / 60.0, 0.0});
        renderer->render();
        EXPECT_TRUE(removed);
        EXPECT_EQ(world->length(), before - 1);
        EXPECT_NEAR(radiance(21, 32)[1], left, 1e-3f);
        EXPECT_GT(radiance(43, 32)[1], right + 0.1f);
        world->deleteOwnedObject(survivor->entity);
        if (!ownedByTheEntity) root->deleteOwnedObject(calling);
    }
}

// Counts its draws (the forward pass draws the active components of its
// entities) and runs a call (once) when it draws.
class DrawingComponent : public EntityComponent {
public:
    explicit DrawingComponent(Entity* entity) : EntityComponent(nullptr, entity) { active = true; }
    void render(GraphicsState*) override {
        ++draws;
        if (onDraw) std::exchange(onDraw, nullptr)();
    }
    int draws = 0;
    std::function<void()> onDraw;
};

// A component's draw in the forward pass deletes its entity, or itself: the
// pass reads nothing deleted, draws the rest of that entity's components
// (those that stay) and the next entity's.
TEST_F(DeferredGlTest, AComponentDrawnByTheForwardPassMayDeleteItselfOrItsEntity) {
    for (const bool wholeEntity : {true, false}) {
        SCOPED_TRACE(wholeEntity ? "its entity" : "itself");
        auto addTransparent = [&] {
            auto* e = new Entity(world);
            e->transparent = true;
            return e;
        };
        Entity* first = addTransparent();
        auto* deleting = new DrawingComponent(first);
        auto* after = new DrawingComponent(first);
        int afterDraws = 0;
        after->onDraw = [&] { afterDraws = after->draws; };
        auto* next = new DrawingComponent(addTransparent());
        deleting->onDraw = [&] {
            if (wholeEntity)
                world->deleteOwnedObject(first);
            else
                first->deleteOwnedObject(deleting);
        };
        frame();
        EXPECT_EQ(afterDraws, wholeEntity ? 0 : 1);
        EXPECT_EQ(next->draws, 1);
        if (!wholeEntity) world->deleteOwnedObject(first);
        world->deleteOwnedObject(next->entity);
    }
}

// Every texel of a colour attachment, bottom row first.
std::vector<Rgba> readAll(GLuint framebuffer, int attachment, int width, int height) {
    std::vector<Rgba> texels(std::size_t(width) * std::size_t(height));
    gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
    gl.glReadBuffer(static_cast<GLenum>(GL_COLOR_ATTACHMENT0 + attachment));
    gl.glReadPixels(0, 0, width, height, GL_RGBA, GL_FLOAT, texels.data());
    gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    return texels;
}

// A light's glow seen by a camera walking into it along z, over black and
// with nothing else in view: outside the volume mesh, in the shell between
// the light's sphere and its larger mesh, where the near plane cuts the mesh,
// across the border and inside. The glow never drops out and changes little
// from one step to the next.
TEST_F(DeferredGlTest, ALightsGlowShowsFromEveryCameraDistance) {
    environment->backgroundColor = Color4f(0.0f, 0.0f, 0.0f, 1.0f);
    box->visible = false;
    renderer->passLight->scatteringEnabled = true;
    struct Case {
        const char* name;
        std::int32_t type;
        float zNear;
    };
    const Case cases[] = {
        {"sphere, near 0.1", Light::areaType, 0.1f},
        {"sphere, near 0.5", Light::areaType, 0.5f},
        {"spot, near 0.1", Light::spotType, 0.1f},
        {"spot, near 0.5", Light::spotType, 0.5f},
    };
    // Radius 3; the mesh reaches 3.12, and with the near plane's corners up to
    // 3.25 (near 0.1) or 3.77 (near 0.5): steps of a few hundredths across each.
    const float distances[] = {4.5f,  3.9f,  3.8f,  3.76f, 3.6f,  3.3f, 3.27f, 3.23f,
                               3.12f, 3.06f, 3.02f, 3.0f,  2.98f, 2.9f, 2.0f,  1.0f};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* light = new Light(world);
        light->type = c.type;
        light->position = Vector3f(0.0f, 0.0f, 0.0f);  // a spot shines along +z, at the camera
        light->volumeRadius = 3.0f;
        light->spotAngle = 60.0f;
        light->secondAngle = 30.0f;
        light->scatteringEnabled = true;
        camera->zNear = c.zNear;
        float first = -1.0f, previous = -1.0f, previousDistance = 0.0f;
        for (const float distance : distances) {
            SCOPED_TRACE(testing::Message() << "camera at " << distance);
            camera->position = Vector3f(0.0f, 0.0f, distance);
            frame();
            const auto texels =
                readAll(renderer->radianceBuffer->framebufferName(), 0, GlContext::width, GlContext::height);
            float mean = 0.0f;
            for (const Rgba& t : texels) mean += t[1];
            mean /= static_cast<float>(texels.size());
            if (first < 0.0f) {
                first = mean;
                EXPECT_GT(mean, 0.005f) << "seen from outside";
            } else {
                // Walking in, more of the glowing air is in view: it never fades,
                // and over a few hundredths of a unit it barely changes.
                EXPECT_GT(mean, 0.98f * previous) << "from " << previous;
                if (previousDistance - distance < 0.1f)
                    EXPECT_LT(mean, 1.1f * previous) << "from " << previous;
            }
            previous = mean;
            previousDistance = distance;
        }
        delete light;
    }
    camera->position = Vector3f(0.0f, 0.0f, 0.0f);
}

// A white billboard and, as the control, a thin white slab turned like the
// camera, under a sun shining along the view, seen from five sides: the
// billboard is lit as the camera-facing quad it is drawn as.
TEST_F(DeferredGlTest, ABillboardIsLitAsTheQuadItShows) {
    box->visible = false;
    auto* white = new Material(root.get());
    white->linearColor = true;
    white->baseColorFactor = Color4f(1.0f, 1.0f, 1.0f, 1.0f);
    white->roughnessFactor = 1.0f;
    white->metallicFactor = 0.0f;
    auto* billboard = new Entity(world);
    billboard->drawable = new Billboard(root.get());
    billboard->material = white;
    auto* slab = new Entity(world);
    slab->drawable = new ShapeBox(Vector3f(0.5f, 0.5f, 0.01f), root.get());
    slab->material = white;
    auto* sun = new Light(world);
    sun->type = Light::sunType;
    for (const testsupport::ViewSide& side : testsupport::viewSides) {
        SCOPED_TRACE(side.name);
        camera->position = side.position;
        camera->setRotation(side.rotation);
        sun->setRotation(side.rotation);
        slab->setRotation(side.rotation);
        billboard->visible = false;
        slab->visible = true;
        frame();
        const float control = radiance(32, 32)[0];
        ASSERT_GT(control, 0.5f);
        billboard->visible = true;
        slab->visible = false;
        frame();
        EXPECT_NEAR(radiance(32, 32)[0], control, 0.1f * control);
    }
    camera->position = Vector3f(0.0f, 0.0f, 0.0f);
    camera->setRotation(0.0f, 0.0f, 0.0f);
}

// Open ground: a flat floor filling a 810 × 450 view pitched down 60°. No
// texel is occluded, at the edges of the screen no more than in its middle,
// before the denoise pass and after it.
TEST_F(DeferredGlTest, SsaoFindsNothingOverOpenGroundUpToTheScreensEdges) {
    constexpr int width = 810;
    constexpr int height = 450;
    testsupport::SizedHost wide{width, height};
    ostrel::Owner owner(nullptr);  // goes before the host it was made for
    const testsupport::DeferredScene scene(wide, &owner, Color4f(0.0f, 0.0f, 0.0f, 1.0f));
    auto* floor = new Entity(scene.world);
    floor->drawable = new ShapeBox(Vector3f(100.0f, 0.5f, 100.0f), &owner);
    floor->material = material;
    floor->position = Vector3f(0.0f, -0.5f, 0.0f);
    scene.camera->position = Vector3f(0.0f, 2.0f, 0.0f);
    scene.camera->setRotation(-60.0f, 0.0f, 0.0f);
    scene.renderer->setOcclusionEnabled(true);
    scene.renderer->occlusionDenoiseEnabled = true;
    for (std::size_t i = 0; i < scene.world->entities.length(); ++i)
        scene.world->entities[i]->update(Time{0.0, 0.0});
    scene.renderer->update(Time{1.0 / 60.0, 0.0});
    scene.renderer->render();

    struct Buffer {
        const char* name;
        Framebuffer* framebuffer;
    };
    for (const Buffer b : {Buffer{"occlusion", scene.renderer->occlusionBuffer},
                           Buffer{"denoised", scene.renderer->occlusionNoiselessBuffer}}) {
        SCOPED_TRACE(b.name);
        ASSERT_EQ(b.framebuffer->width, std::uint32_t(width));
        const auto texels = readAll(b.framebuffer->framebufferName(), 0, width, height);
        const auto at = [&](int x, int y) { return texels[std::size_t(y) * width + std::size_t(x)][0]; };
        EXPECT_GT(at(width / 2, height / 2), 0.98f) << "middle";
        // The 12 rows or columns nearest each edge, and the corners.
        float worst = 1.0f;
        int worstX = -1, worstY = -1;
        const auto look = [&](int x, int y) {
            if (at(x, y) < worst) {
                worst = at(x, y);
                worstX = x;
                worstY = y;
            }
        };
        for (int d = 0; d < 12; ++d) {
            for (int x = 0; x < width; ++x) {
                look(x, d);
                look(x, height - 1 - d);
            }
            for (int y = 0; y < height; ++y) {
                look(d, y);
                look(width - 1 - d, y);
            }
        }
        EXPECT_GT(worst, 0.98f) << "at (" << worstX << ", " << worstY << ")";
    }
}

}  // namespace
}  // namespace corvale
