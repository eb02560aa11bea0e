// The GL state the render passes leave behind, and the inputs two deferred
// shaders send, read back from their programs.
//
// Every pass of the deferred renderer puts what it changed back to the usual
// state (texture unit 0 active and no texture bound on any unit, no program,
// depth test and writes on, culling and blending off, all colour writes on,
// no polygon offset) and leaves its own target bound for drawing; the overlay
// pass leaves culling on. One deferred frame that reaches every pass and
// every shader of the passes is audited after each pass.

#include <corvale/graphics/camera.h>
#include <corvale/graphics/entity.h>
#include <corvale/graphics/environment.h>
#include <corvale/graphics/framebuffer.h>
#include <corvale/graphics/gbuffer.h>
#include <corvale/graphics/light.h>
#include <corvale/graphics/material.h>
#include <corvale/graphics/shadowmap.h>
#include <corvale/graphics/shapes.h>
#include <corvale/graphics/state.h>
#include <corvale/graphics/texture.h>
#include <corvale/graphics/world.h>
#include <corvale/particles/particles.h>
#include <corvale/render/deferred.h>
#include <corvale/render/deferredpasses.h>
#include <corvale/render/deferredshaders.h>
#include <corvale/render/hud.h>
#include <corvale/render/postproc.h>
#include <corvale/terrain/terrainmaterial.h>

#include "support/data_folder.h"
#include "support/gl_context.h"
#include "support/render_host.h"
#include "support/render_target.h"

#include <array>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace corvale {
namespace {

using ostrel::Color4f;
using ostrel::Vector3f;
using testsupport::GlContext;

// The state a pass may leave behind, as far as the passes touch it.
struct GlState {
    struct BoundTexture {
        GLint unit;
        const char* target;
        GLint name;
    };

    GLint activeUnit = 0;
    std::vector<BoundTexture> textures;  // every non-zero binding
    GLint program = 0;
    GLint drawFramebuffer = 0;
    GLint readFramebuffer = 0;
    GLint vertexArray = 0;
    std::vector<bool> blend;       // per draw buffer
    std::vector<bool> colourMask;  // per draw buffer, all four channels on
    bool cullFace = false;
    GLint cullFaceMode = 0;
    GLint frontFace = 0;
    bool depthTest = false;
    bool depthMask = false;
    bool polygonOffsetFill = false;
    float polygonOffsetFactor = 0.0f;
    float polygonOffsetUnits = 0.0f;

    static GlState capture() {
        GlState s;
        gl.glGetIntegerv(GL_ACTIVE_TEXTURE, &s.activeUnit);
        struct Target {
            GLenum binding;
            const char* name;
        };
        static constexpr Target targets[] = {
            {GL_TEXTURE_BINDING_1D, "1D"},
            {GL_TEXTURE_BINDING_2D, "2D"},
            {GL_TEXTURE_BINDING_3D, "3D"},
            {GL_TEXTURE_BINDING_1D_ARRAY, "1D array"},
            {GL_TEXTURE_BINDING_2D_ARRAY, "2D array"},
            {GL_TEXTURE_BINDING_RECTANGLE, "rectangle"},
            {GL_TEXTURE_BINDING_CUBE_MAP, "cube map"},
            {GL_TEXTURE_BINDING_CUBE_MAP_ARRAY, "cube map array"},
            {GL_TEXTURE_BINDING_BUFFER, "buffer"},
            {GL_TEXTURE_BINDING_2D_MULTISAMPLE, "2D multisample"},
            {GL_TEXTURE_BINDING_2D_MULTISAMPLE_ARRAY, "2D multisample array"},
        };
        GLint units = 0;
        gl.glGetIntegerv(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS, &units);
        for (GLint unit = 0; unit < std::min(units, 16); ++unit) {
            gl.glActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + unit));
            for (const Target& t : targets) {
                GLint name = 0;
                gl.glGetIntegerv(t.binding, &name);
                if (name != 0) s.textures.push_back({unit, t.name, name});
            }
        }
        gl.glActiveTexture(static_cast<GLenum>(s.activeUnit));
        gl.glGetIntegerv(GL_CURRENT_PROGRAM, &s.program);
        gl.glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &s.drawFramebuffer);
        gl.glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &s.readFramebuffer);
        gl.glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &s.vertexArray);
        GLint drawBuffers = 0;
        gl.glGetIntegerv(GL_MAX_DRAW_BUFFERS, &drawBuffers);
        for (GLuint i = 0; i < static_cast<GLuint>(drawBuffers); ++i) {
            s.blend.push_back(gl.glIsEnabledi(GL_BLEND, i) == GL_TRUE);
            GLboolean mask[4] = {};
            gl.glGetBooleani_v(GL_COLOR_WRITEMASK, i, mask);
            s.colourMask.push_back(mask[0] && mask[1] && mask[2] && mask[3]);
        }
        s.cullFace = gl.glIsEnabled(GL_CULL_FACE) == GL_TRUE;
        gl.glGetIntegerv(GL_CULL_FACE_MODE, &s.cullFaceMode);
        gl.glGetIntegerv(GL_FRONT_FACE, &s.frontFace);
        s.depthTest = gl.glIsEnabled(GL_DEPTH_TEST) == GL_TRUE;
        GLboolean depthMask = GL_FALSE;
        gl.glGetBooleanv(GL_DEPTH_WRITEMASK, &depthMask);
        s.depthMask = depthMask == GL_TRUE;
        s.polygonOffsetFill = gl.glIsEnabled(GL_POLYGON_OFFSET_FILL) == GL_TRUE;
        gl.glGetFloatv(GL_POLYGON_OFFSET_FACTOR, &s.polygonOffsetFactor);
        gl.glGetFloatv(GL_POLYGON_OFFSET_UNITS, &s.polygonOffsetUnits);
        return s;
    }
};

// What a pass promises to leave: the usual state with its own draw target,
// and culling off unless said.
struct Promise {
    GLint drawFramebuffer = 0;
    bool culling = false;
    bool polygonOffsetFill = true;  // as the application sets it up
};

// Every way the state differs from the promise, one per line; empty when none.
std::string differences(const GlState& s, const Promise& p) {
    std::ostringstream out;
    if (s.activeUnit != GL_TEXTURE0) out << "active unit " << s.activeUnit - GL_TEXTURE0 << "\n";
    for (const GlState::BoundTexture& t : s.textures)
        out << "texture " << t.name << " left bound to unit " << t.unit << " (" << t.target << ")\n";
    if (s.program != 0) out << "program " << s.program << " in use\n";
    if (s.drawFramebuffer != p.drawFramebuffer)
        out << "draw framebuffer " << s.drawFramebuffer << ", not " << p.drawFramebuffer << "\n";
    if (s.readFramebuffer != 0) out << "read framebuffer " << s.readFramebuffer << "\n";
    if (s.vertexArray != 0) out << "vertex array " << s.vertexArray << " bound\n";
    for (std::size_t i = 0; i < s.blend.size(); ++i)
        if (s.blend[i]) out << "blending on for draw buffer " << i << "\n";
    for (std::size_t i = 0; i < s.colourMask.size(); ++i)
        if (!s.colourMask[i]) out << "colour writes masked on draw buffer " << i << "\n";
    if (s.cullFace != p.culling) out << "culling " << (s.cullFace ? "on" : "off") << "\n";
    if (s.cullFaceMode != GL_BACK) out << "culling front faces\n";
    if (s.frontFace != GL_CCW) out << "front faces wound clockwise\n";
    if (!s.depthTest) out << "depth test off\n";
    if (!s.depthMask) out << "depth writes off\n";
    if (s.polygonOffsetFill != p.polygonOffsetFill || s.polygonOffsetFactor != 0.0f ||
        s.polygonOffsetUnits != 0.0f)
        out << "polygon offset " << s.polygonOffsetFactor << ", " << s.polygonOffsetUnits << "\n";
    return out.str();
}

// A pass that takes a snapshot each time it runs; put after every pass.
class AuditPass : public RenderPass {
public:
    using RenderPass::RenderPass;
    std::vector<GlState> snapshots;
    void render() override { snapshots.push_back(GlState::capture()); }
};

// The application's initial switches that the passes rely on.
void usualStartState() {
    gl.glEnable(GL_DEPTH_TEST);
    gl.glEnable(GL_SCISSOR_TEST);
    gl.glEnable(GL_POLYGON_OFFSET_FILL);
    gl.glCullFace(GL_BACK);
}

class RenderStateGlTest : public testsupport::RenderTargetGlTest {
protected:
    void SetUp() override {
        RenderTargetGlTest::SetUp();
        testsupport::useRepositoryDataFolder();
        usualStartState();
        root = std::make_unique<ostrel::Owner>(nullptr);
    }
    void TearDown() override {
        root.reset();
        RenderTargetGlTest::TearDown();
    }

    Texture* plainTexture(Color4f color) {
        auto* t = new Texture(root.get());
        t->createFromColor(2, 2, 4, 8, color, false);
        return t;
    }
    Texture* cubeTexture() {
        auto* t = new Texture(root.get());
        t->createCubemap({0, GL_RGBA, GL_RGBA8, GL_UNSIGNED_BYTE, 0, 0}, 4);
        return t;
    }
    Texture* volumeTexture() {
        auto* t = new Texture(root.get());
        std::vector<std::uint8_t> bytes(2 * 2 * 2 * 4, 200);
        t->createFromBuffer({{GL_TEXTURE_3D, GL_RGBA, GL_RGBA8, GL_UNSIGNED_BYTE, 0, 0}, {2, 2, 2}, 1, bytes},
                            false);
        return t;
    }

    // Making a volume leaves it bound, as texture creation may: the audit is
    // of what the passes leave, so every unit starts empty.
    static void clearTextureUnits() {
        for (GLenum unit = GL_TEXTURE0; unit < GL_TEXTURE0 + 16; ++unit)
            for (GLenum target : {GL_TEXTURE_2D, GL_TEXTURE_3D, GL_TEXTURE_2D_ARRAY, GL_TEXTURE_CUBE_MAP}) {
                gl.glActiveTexture(unit);
                gl.glBindTexture(target, 0);
            }
        gl.glActiveTexture(GL_TEXTURE0);
    }

    // A deferred renderer on a new world with an environment, its camera at the origin.
    void makeDeferredRenderer() {
        world = new World(root.get());
        environment = new Environment(root.get());
        renderer = new DeferredRenderer(&host, root.get());
        renderer->setActiveCamera(new Camera(world));
        box = new ShapeBox(Vector3f(1.0f, 1.0f, 0.5f), root.get());
    }
    Entity* addBox(Vector3f position, Material* material) {
        auto* entity = new Entity(world);
        entity->drawable = box;
        entity->material = material;
        entity->position = position;
        return entity;
    }
    // A deferred renderer (occlusion off) in front of a background of
    // (0.5, 0.25, 1), without ambient light or fog, under a sun that scatters
    // when its switch is set: energy 2, density 0.5, four samples, no
    // anisotropy, no shadows. The switch is left off.
    Light* makeScatteringSunScene() {
        makeDeferredRenderer();
        renderer->setOcclusionEnabled(false);
        renderer->showWorld(world, environment);
        environment->backgroundColor = Color4f(0.5f, 0.25f, 1.0f, 1.0f);
        environment->ambientColor = Color4f(0.0f, 0.0f, 0.0f, 1.0f);
        environment->fogStart = environment->fogEnd = 0.0f;  // no fog
        auto* sun = new Light(world);
        sun->type = Light::sunType;
        sun->energy = 2.0f;
        sun->shadowParam1 = 0.5f;
        sun->shadowParam2 = 4;
        sun->shadowParam3 = 0.0f;
        environment->sun = sun;
        return sun;
    }
    // A thin pane across the middle of the view, 3 units away, with a
    // shadeless material of its own in linear colour.
    Entity* addPane() {
        auto* glass = new Material(root.get());
        glass->linearColor = true;
        glass->shadeless = true;
        Entity* pane = addBox(Vector3f(0.0f, 0.0f, -3.0f), glass);
        pane->scale = Vector3f(1.0f, 1.0f, 0.1f);
        return pane;
    }
    void deferredFrame() {
        for (std::size_t i = 0; i < world->entities.length(); ++i) world->entities[i]->update(Time{0.0, 0.0});
        renderer->update(Time{1.0 / 60.0, 0.0});
        renderer->render();
    }

    testsupport::SizedHost host{GlContext::width, GlContext::height};
    std::unique_ptr<ostrel::Owner> root;
    World* world = nullptr;
    Environment* environment = nullptr;
    DeferredRenderer* renderer = nullptr;
    ShapeBox* box = nullptr;
};

// A frame that reaches every pass and every shader they draw with: shadows of
// the three kinds, a sky with a cube map, terrain with a layer, textured
// static and dynamic geometry, a decal, occlusion and its denoising, an
// ambient cube map, a probe with a cube map, sun, spot and point lights with
// scattering, emission, a textured transparent pane lit by the shadowed sun,
// particles, and a debug output pass at the end. Two frames are drawn.
TEST_F(RenderStateGlTest, EveryPassOfADeferredFrameLeavesTheUsualState) {
    makeDeferredRenderer();
    renderer->setOcclusionEnabled(true);
    renderer->passLight->scatteringEnabled = true;
    auto* shown = new Framebuffer(GlContext::width, GlContext::height, 9, false, root.get());
    auto* debug = new PassDebugOutput(renderer->pipeline, renderer->gbuffer, renderer->surface, shown);
    debug->view = renderer->view;
    debug->occlusion = renderer->occlusionNoiselessBuffer;

    auto* surface = new Material(root.get());
    surface->baseColorTexture = plainTexture(Color4f(0.8f, 0.4f, 0.2f, 1.0f));
    surface->normalTexture = plainTexture(Color4f(0.5f, 0.5f, 1.0f, 1.0f));
    // Mirrored entities (scale -1 on x) in every pass that draws entities: the
    // winding they turn over stays with their own draws.
    Entity* mirrored = addBox(Vector3f(0.0f, 0.0f, -5.0f), surface);
    mirrored->opaqueGroup = false;
    mirrored->scale = Vector3f(-1.0f, 1.0f, 1.0f);
    addBox(Vector3f(2.0f, 0.0f, -6.0f), surface)->opaqueGroup = true;
    addBox(Vector3f(0.0f, -2.0f, -6.0f), surface)->terrain = 1;
    environment->terrainMaterial->addLayer()->baseColorTexture = plainTexture(Color4f(0, 1, 0, 1));

    auto* sky = new Material(root.get());
    sky->useCulling = false;
    sky->baseColorTexture = cubeTexture();
    Entity* dome = addBox(Vector3f(0.0f, 0.0f, 0.0f), sky);
    dome->layer = Entity::backgroundLayer;
    dome->scale = Vector3f(-50.0f, 50.0f, 50.0f);

    auto* paint = new Material(root.get());
    paint->baseColorTexture = plainTexture(Color4f(0, 1, 0, 1));
    paint->outputNormal = false;
    Entity* decal = addBox(Vector3f(0.0f, 0.0f, -4.5f), paint);
    decal->decal = true;
    decal->scale = Vector3f(-0.3f, 0.3f, 0.3f);

    auto* glow = new Material(root.get());
    glow->emissionTexture = cubeTexture();
    Entity* probe = addBox(Vector3f(0.0f, 0.0f, -4.5f), glow);
    probe->probe = true;

    auto* glass = new Material(root.get());
    glass->blendMode = BlendMode::Transparent;
    glass->baseColorTexture = plainTexture(Color4f(0, 1, 0, 0.5f));
    addBox(Vector3f(-1.5f, 0.0f, -3.0f), glass)->scale = Vector3f(-1.0f, 1.0f, 0.1f);

    environment->ambientMap = cubeTexture();
    environment->secondAmbientMap = plainTexture(Color4f(0.1f, 0.1f, 0.1f, 1.0f));

    // Shadowed lights in this order: the shadow pass ends on the point light's back map.
    auto* sun = new Light(world);
    sun->type = Light::sunType;
    sun->shadowsEnabled = true;
    sun->scatteringEnabled = true;
    sun->setRotation(0.0f, 30.0f, 0.0f);
    environment->sun = sun;
    auto* spot = new Light(world);
    spot->type = Light::spotType;
    spot->position = Vector3f(0.0f, 0.0f, -2.5f);
    spot->volumeRadius = 4.0f;
    spot->shadowsEnabled = true;
    auto* point = new Light(world);
    point->position = Vector3f(1.0f, 0.0f, -3.0f);
    point->volumeRadius = 2.0f;
    point->shadowsEnabled = true;
    point->scatteringEnabled = true;

    auto* smoke = new Material(root.get());
    smoke->baseColorTexture = plainTexture(Color4f(1, 1, 1, 1));
    auto* emitterHost = new Entity(world);
    auto* system = new ParticleSystem(nullptr, emitterHost);
    auto* emitter = new Emitter(nullptr, emitterHost, 1);
    emitter->material = smoke;
    system->addEmitter(emitter);
    system->update(Time{0.0, 0.0});
    Particle& particle = emitter->particles[0];
    particle.position = particle.previousPosition = Vector3f(0.0f, 0.0f, -3.0f);
    particle.lifetime = 10.0;
    system->haveParticlesToDraw = true;

    renderer->showWorld(world, environment);
    clearTextureUnits();

    // An audit after every pass.
    std::vector<RenderPass*> audited(renderer->pipeline->passes.begin(), renderer->pipeline->passes.end());
    auto* audit = new AuditPass(renderer->pipeline);
    renderer->pipeline->passes.resize(0);
    for (RenderPass* pass : audited) {
        renderer->pipeline->passes.append(pass);
        renderer->pipeline->passes.append(audit);
    }

    for (int frame = 0; frame < 2; ++frame) {
        SCOPED_TRACE(testing::Message() << "frame " << frame);
        audit->snapshots.clear();
        deferredFrame();

        auto* pointMap = dynamic_cast<DualParaboloidShadowMap*>(point->cachedShadowMap);
        ASSERT_NE(pointMap, nullptr);
        ASSERT_NE(dynamic_cast<CascadedShadowMap*>(sun->cachedShadowMap), nullptr);
        ASSERT_NE(dynamic_cast<PerspectiveShadowMap*>(spot->cachedShadowMap), nullptr);
        ASSERT_EQ(renderer->passTerrain->terrainEntitiesDrawn, 1u);
        const auto gbuffer = static_cast<GLint>(renderer->gbuffer->framebuffer());
        const auto radiance = static_cast<GLint>(renderer->radianceBuffer->framebufferName());
        struct Expected {
            const RenderPass* pass;
            const char* name;
            Promise promise;
        };
        const Expected expected[] = {
            {renderer->passShadow, "shadow", {static_cast<GLint>(pointMap->backFramebuffer())}},
            {renderer->passBackground, "background", {gbuffer}},
            {renderer->passTerrain, "terrain", {gbuffer}},
            {renderer->passStaticGeometry, "static geometry", {gbuffer}},
            {renderer->passDecals, "decals", {gbuffer}},
            {renderer->passDynamicGeometry, "dynamic geometry", {gbuffer}},
            {renderer->passOcclusion,
             "occlusion",
             {static_cast<GLint>(renderer->occlusionBuffer->framebufferName())}},
            // A filter pass unbinds its output.
            {renderer->passOcclusionDenoise, "occlusion denoise", {0}},
            {renderer->passEnvironment, "environment", {radiance}},
            {renderer->passProbes, "probes", {radiance}},
            {renderer->passLight, "light", {radiance}},
            {renderer->passEmission, "emission", {radiance}},
            {renderer->passForward, "forward", {static_cast<GLint>(renderer->passForward->framebuffer())}},
            {renderer->passParticles, "particles", {radiance}},
            {debug, "debug output", {static_cast<GLint>(shown->framebufferName())}},
        };
        ASSERT_EQ(audited.size(), std::size(expected));
        ASSERT_EQ(audit->snapshots.size(), std::size(expected));
        for (std::size_t i = 0; i < std::size(expected); ++i) {
            ASSERT_EQ(audited[i], expected[i].pass) << expected[i].name;
            EXPECT_EQ(differences(audit->snapshots[i], expected[i].promise), "")
                << "after the " << expected[i].name << " pass";
        }
    }
    const std::string log = takeLog();
    EXPECT_EQ(log.find("[Error]"), std::string::npos) << log;
}

// The overlay shader clears the target its base-colour texture was bound to:
// a cube map or a volume does not stay on unit 0 after the pass.
TEST_F(RenderStateGlTest, TheOverlayShaderLeavesNoTextureOfAnyKindBound) {
    auto* overlay = new World(root.get());
    auto* quad = new ShapeQuad(root.get());
    auto* shader = new HUDShader(root.get());
    auto* hud = new HUDRenderer(&host, root.get());
    hud->passHUD->clear = true;
    hud->showWorld(overlay, nullptr);
    auto* audit = new AuditPass(hud->pipeline);
    struct Case {
        const char* name;
        Texture* texture;
    };
    const Case cases[] = {
        {"2D", plainTexture(Color4f(0, 0, 1, 1))},
        {"cube map", cubeTexture()},
        {"volume", volumeTexture()},
    };
    clearTextureUnits();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* material = new Material(root.get());
        material->shader = shader;
        material->baseColorTexture = c.texture;
        auto* entity = new Entity(overlay);
        entity->layer = Entity::foregroundLayer;
        entity->drawable = quad;
        entity->material = material;
        entity->scale = Vector3f(10.0f, 10.0f, 1.0f);
        entity->updateTransformation();
        audit->snapshots.clear();
        hud->update(Time{1.0 / 60.0, 0.0});
        hud->render();
        ASSERT_EQ(audit->snapshots.size(), 1u);
        EXPECT_EQ(differences(audit->snapshots[0], Promise{0, true}), "");
        delete entity;
    }
    const std::string log = takeLog();
    EXPECT_EQ(log.find("[Error]"), std::string::npos) << log;
}

GLint uniformInt(GLuint program, const char* name) {
    const GLint location = gl.glGetUniformLocation(program, name);
    EXPECT_NE(location, -1) << name << " is not an active uniform";
    GLint value = -12345;
    if (location != -1) gl.glGetUniformiv(program, location, &value);
    return value;
}

std::array<float, 4> uniformFloats(GLuint program, const char* name) {
    const GLint location = gl.glGetUniformLocation(program, name);
    EXPECT_NE(location, -1) << name << " is not an active uniform";
    std::array<float, 4> value{-12345.0f, -12345.0f, -12345.0f, -12345.0f};
    if (location != -1) gl.glGetUniformfv(program, location, value.data());
    return value;
}

// The decal shader sends the material's four output switches as uniforms and
// masks the draw buffers of the outputs that are off, and always those of
// velocity and radiance (4 and 5), which it does not write; its unbind turns
// every mask back on. Without a material all four switches are on.
TEST_F(RenderStateGlTest, TheDecalShaderSendsTheOutputSwitchesAndMasksTheirBuffers) {
    auto* shader = new DecalShader(nullptr, root.get());
    const GLuint program = shader->programName();
    ASSERT_NE(program, 0u);
    struct Case {
        const char* name;
        bool withMaterial;
        std::array<bool, 4> outputs;  // colour, normal, PBR, emission
    };
    const Case cases[] = {
        {"all on", true, {true, true, true, true}},        {"colour off", true, {false, true, true, true}},
        {"normal off", true, {true, false, true, true}},   {"PBR off", true, {true, true, false, true}},
        {"emission off", true, {true, true, true, false}}, {"all off", true, {false, false, false, false}},
        {"no material", false, {true, true, true, true}},
    };
    const char* uniforms[4] = {"outputColor", "outputNormal", "outputPBR", "outputEmission"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Material material(nullptr);
        material.outputColor = c.outputs[0];
        material.outputNormal = c.outputs[1];
        material.outputPBR = c.outputs[2];
        material.outputEmission = c.outputs[3];
        GraphicsState state;
        state.reset();
        state.material = c.withMaterial ? &material : nullptr;
        shader->bind();
        shader->bindParameters(&state);
        for (GLuint i = 0; i < 6; ++i) {
            const bool written = i < 4 && c.outputs[i];
            if (i < 4) EXPECT_EQ(uniformInt(program, uniforms[i]), written ? 1 : 0) << uniforms[i];
            GLboolean mask[4] = {};
            gl.glGetBooleani_v(GL_COLOR_WRITEMASK, i, mask);
            for (GLboolean channel : mask) EXPECT_EQ(channel == GL_TRUE, written) << "draw buffer " << i;
        }
        shader->unbindParameters(&state);
        shader->unbind();
        for (GLuint i = 0; i < 6; ++i) {
            GLboolean mask[4] = {};
            gl.glGetBooleani_v(GL_COLOR_WRITEMASK, i, mask);
            for (GLboolean channel : mask) EXPECT_EQ(channel, GL_TRUE) << "draw buffer " << i << " after";
        }
    }
}

// The forward shader's sun inputs: without a sun their defaults
// (direction (0, 0, 1), white, energy 1, no shadow, scattering density 1,
// scattering off with one sample, no anisotropy, no dithering, no shadow
// map); with a sun (the material's, else the environment's) its values.
TEST_F(RenderStateGlTest, TheForwardShaderSendsTheSunOrItsDefaults) {
    auto* shader = new ForwardShader(root.get());
    const GLuint program = shader->programName();
    ASSERT_NE(program, 0u);
    auto* environmentSun = new Light(root.get());
    environmentSun->type = Light::sunType;
    environmentSun->color = Color4f(1.0f, 0.5f, 0.25f, 1.0f);
    environmentSun->energy = 3.0f;
    environmentSun->shadowParam0 = 0.25f;
    environmentSun->shadowParam1 = 0.75f;
    environmentSun->shadowParam2 = 7;
    environmentSun->shadowParam3 = 0.5f;
    environmentSun->scatteringEnabled = true;
    environmentSun->reservedSwitch = true;
    auto* materialSun = new Light(root.get());
    materialSun->type = Light::sunType;
    materialSun->shadowParam1 = 0.125f;
    auto* sunlit = new Environment(root.get());
    sunlit->sun = environmentSun;

    struct Case {
        const char* name;
        Environment* environment;
        Light* materialSun;
        Color4f color;
        float energy, strength, density;
        std::int32_t scattering, samples;
        float anisotropy;
        std::int32_t dither;
    };
    const Case cases[] = {
        {"no sun", nullptr, nullptr, {1, 1, 1, 1}, 1.0f, 0.0f, 1.0f, 0, 1, 0.0f, 0},
        {"the environment's sun", sunlit, nullptr, {1, 0.5f, 0.25f, 1}, 3.0f, 0.75f, 0.75f, 1, 7, 0.5f, 1},
        {"the material's sun", sunlit, materialSun, {1, 1, 1, 1}, 1.0f, 0.95f, 0.125f, 0, 20, 0.2f, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Material material(nullptr);
        material.sun = c.materialSun;
        GraphicsState state;
        state.reset();
        state.material = &material;
        state.environment = c.environment;
        shader->bind();
        shader->bindParameters(&state);
        const std::array<float, 4> direction = uniformFloats(program, "sunDirection");
        EXPECT_EQ(direction[0], 0.0f);
        EXPECT_EQ(direction[1], 0.0f);
        EXPECT_EQ(direction[2], 1.0f);
        const std::array<float, 4> color = uniformFloats(program, "sunColor");
        EXPECT_EQ(color, (std::array<float, 4>{c.color.r, c.color.g, c.color.b, c.color.a}));
        EXPECT_EQ(uniformFloats(program, "sunEnergy")[0], c.energy);
        EXPECT_FLOAT_EQ(uniformFloats(program, "shadowStrength")[0], c.strength);
        EXPECT_EQ(uniformFloats(program, "sunScatteringDensity")[0], c.density);
        EXPECT_EQ(uniformInt(program, "sunScattering"), c.scattering);
        EXPECT_EQ(uniformInt(program, "sunScatteringSamples"), c.samples);
        EXPECT_EQ(uniformFloats(program, "sunScatteringAnisotropy")[0], c.anisotropy);
        EXPECT_EQ(uniformInt(program, "sunScatteringDither"), c.dither);
        EXPECT_EQ(uniformInt(program, "shadowEnabled"), 0);
        shader->unbindParameters(&state);
        shader->unbind();
    }
}

// The sun's scattering inputs reach the forward shader's picture: a pane of
// half opacity in front of the background, under a sun that scatters (no
// shadows, density 0.5, no anisotropy, energy 2), gains half of the light the
// air scatters in front of it, 2 · 0.5 / 4π; nothing else changes.
TEST_F(RenderStateGlTest, AScatteringSunBrightensATransparentPaneByTheLightInFrontOfIt) {
    Light* sun = makeScatteringSunScene();
    Material* glass = addPane()->material;
    glass->blendMode = BlendMode::Transparent;
    glass->baseColorFactor = Color4f(0.0f, 1.0f, 0.0f, 0.5f);

    const auto radiance = [&](int x, int y) {
        return readColor(renderer->radianceBuffer->framebufferName(), 0, x, y);
    };
    deferredFrame();
    const auto clear = radiance(32, 32);
    const auto beside = radiance(2, 2);
    sun->scatteringEnabled = true;
    deferredFrame();
    const float added = 0.5f * 2.0f * 0.5f / (4.0f * 3.14159265f);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_NEAR(radiance(32, 32)[i], clear[i] + added, 2e-3f) << "channel " << i;
        EXPECT_EQ(radiance(2, 2)[i], beside[i]) << "background channel " << i;
    }
}

// A shadeless pane in front of a wall that fills the right half of the view
// and of the background in the left half, under the scene's sun with its
// scattering on and off. What lies behind the pane already holds the light the
// air scatters in front of the wall (2 · 0.5 / 4π, added by the sun light
// pass) and none in front of the background. So what the pane changes is the
// same with the sun's scattering on as off, but for a pane blended over the
// background, which carries its alpha's share of the scattered light: an
// additive pane adds its own light alone, and a sun that does not shine
// scatters nothing in front of any surface.
TEST_F(RenderStateGlTest, APaneAddsScatteredSunlightOnlyBlendedOverTheBackgroundUnderAShiningSun) {
    Light* sun = makeScatteringSunScene();
    auto* plaster = new Material(root.get());
    plaster->linearColor = true;
    plaster->baseColorFactor = Color4f(0.5f, 0.5f, 0.5f, 1.0f);
    addBox(Vector3f(2.5f, 0.0f, -6.0f), plaster)->scale = Vector3f(2.5f, 4.0f, 0.1f);
    Entity* pane = addPane();
    Material* glass = pane->material;
    const float scattered = 2.0f * 0.5f / (4.0f * 3.14159265f);

    // The radiance at the wall and at the background behind the pane, with
    // the sun's scattering on or off and the pane shown or hidden.
    struct Spot {
        const char* name;
        int x, y;
        bool wall;
    };
    const Spot spots[] = {{"wall", 40, 32, true}, {"background", 24, 32, false}};
    const auto radiance = [&](bool scattering, bool shown, const Spot& at) {
        sun->scatteringEnabled = scattering;
        pane->visible = shown;
        deferredFrame();
        return readColor(renderer->radianceBuffer->framebufferName(), 0, at.x, at.y);
    };

    struct Case {
        const char* name;
        BlendMode blend;
        Color4f color;
        bool shining;
        float scatteredOverBackground;  // the pane's gain in front of the background
    };
    const Case cases[] = {
        {"an additive black pane", BlendMode::Additive, {0, 0, 0, 1}, true, 0.0f},
        {"a half-opacity pane, the sun not shining", BlendMode::Transparent, {0, 1, 0, 0.5f}, false, 0.0f},
        {"a half-opacity pane", BlendMode::Transparent, {0, 1, 0, 0.5f}, true, 0.5f * scattered},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        glass->blendMode = c.blend;
        glass->baseColorFactor = c.color;
        sun->shining = c.shining;
        for (const Spot& at : spots) {
            SCOPED_TRACE(at.name);
            const testsupport::Rgba behind = radiance(false, false, at);
            const testsupport::Rgba scatteredBehind = radiance(true, false, at);
            const testsupport::Rgba through = radiance(false, true, at);
            const testsupport::Rgba scatteredThrough = radiance(true, true, at);
            const float gain = at.wall ? 0.0f : c.scatteredOverBackground;
            for (std::size_t i = 0; i < 3; ++i) {
                EXPECT_NEAR(scatteredBehind[i] - behind[i], at.wall && c.shining ? scattered : 0.0f, 2e-3f)
                    << "the sun light pass's scattering, channel " << i;
                EXPECT_NEAR(scatteredThrough[i] - scatteredBehind[i], through[i] - behind[i] + gain, 2e-3f)
                    << "the pane's change, channel " << i;
            }
        }
    }
}

}  // namespace
}  // namespace corvale
