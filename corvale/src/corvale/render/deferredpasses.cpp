/*
 * Implements the deferred rendering passes: shadow-map rendering, filling the G-buffer
 * (background, terrain, opaque geometry, decals), full-screen and volume passes that read the
 * G-buffer into an output framebuffer (occlusion, environment, probes, lights, emission), and then
 * forward, particle and debug passes. Each pass's render() returns early when a target or input is
 * null, binds its target through bindDrawFramebuffer, sets scissor and viewport, and fills fields
 * of the pass's GraphicsState. It then binds shaders and draws entities or a screen surface, and
 * resets the GL switches it changed. G-buffer textures and the occlusion framebuffer reach the
 * shaders by being copied into that state by gbufferTextures. The later passes therefore read
 * whatever the G-buffer passes last wrote. Helpers in the anonymous namespaces hold the viewport,
 * matrix, draw and light-volume code the passes share.
 */
#include <corvale/render/deferredpasses.h>

#include <corvale/core/logger.h>
#include <corvale/graphics/drawable.h>
#include <corvale/graphics/entity.h>
#include <corvale/graphics/entitycomponent.h>
#include <corvale/graphics/environment.h>
#include <corvale/graphics/framebuffer.h>
#include <corvale/graphics/gbuffer.h>
#include <corvale/graphics/light.h>
#include <corvale/graphics/material.h>
#include <corvale/graphics/mesh.h>
#include <corvale/graphics/shadowmap.h>
#include <corvale/graphics/world.h>
#include <corvale/particles/particles.h>
#include <corvale/particles/particleshader.h>
#include <corvale/render/deferredshaders.h>
#include <corvale/render/screensurface.h>
#include <corvale/render/view.h>
#include <corvale/terrain/terrain.h>
#include <corvale/terrain/terrainmaterial.h>

#include <ostrel/math/utils.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace corvale {

using ostrel::Matrix4x4f;
using ostrel::Vector3f;

namespace {

// Scissor and viewport are set together, both from the origin, so clears and draws are limited to
// the same full-target rectangle.
void viewportAt(std::uint32_t width, std::uint32_t height) {
    const auto w = static_cast<GLsizei>(width);
    const auto h = static_cast<GLsizei>(height);
    gl.glScissor(0, 0, w, h);
    gl.glViewport(0, 0, w, h);
}

// Unlike viewportAt, this keeps the view's own x and y offset, so only the view's part of the
// target is cleared and drawn.
void viewportOf(const RenderView& view) {
    const auto w = static_cast<GLsizei>(view.width);
    const auto h = static_cast<GLsizei>(view.height);
    gl.glScissor(view.x, view.y, w, h);
    gl.glViewport(view.x, view.y, w, h);
}

// The state's G-buffer inputs (emission too when asked) and the occlusion.
void gbufferTextures(GraphicsState& state, const GBuffer& gbuffer, bool emission,
                     const Framebuffer* occlusion) {
    // Emission and occlusion are set to 0 when not asked for, so a texture from an earlier pass is
    // never left in the state.
    state.colorTexture = gbuffer.colorTexture();
    state.depthTexture = gbuffer.depthTexture();
    state.normalTexture = gbuffer.normalTexture();
    state.pbrTexture = gbuffer.pbrTexture();
    state.emissionTexture = emission ? gbuffer.emissionTexture() : 0;
    state.occlusionTexture = occlusion != nullptr ? occlusion->colorTexture() : 0;
}

// Model, model-view and normal matrices of a matrix placed in the world.
void placeModel(GraphicsState& state, const Matrix4x4f& model) {
    state.modelMatrix = model;
    state.invModelMatrix = model.inverse();
    state.modelViewMatrix = state.viewMatrix * model;
    // Normals use the inverse transpose of the model-view matrix, so non-uniform scaling does not
    // skew them.
    state.normalMatrix = state.modelViewMatrix.inverse().transposed();
}

// Unbinding runs in the reverse order of binding: parameters before the shader.
void screenDraw(GraphicsState& state, Shader* shader, ScreenSurface* surface) {
    shader->bind();
    shader->bindParameters(&state);
    surface->render(&state);
    shader->unbindParameters(&state);
    shader->unbind();
}

// Shared by the geometry and forward passes, so terrain entities and entities with a particle
// system are left to their own passes in both.
bool drawsAsGeometry(const Entity& entity) {
    return entity.visible && entity.drawable != nullptr && !terrain::isTerrainEntity(entity) &&
           !particles::hasParticleSystem(entity);
}

// A UV sphere of 16 segments and 8 rings whose facets all lie outside the
// unit sphere: its vertices sit at 1 / cos²(π/16) from the centre.
constexpr int lightVolumeSegments = 16;
constexpr int lightVolumeRings = 8;

// With 16 segments the half angle is π/16. cos(π/16) ≈ 0.9808, squared ≈ 0.9619, so the reach is
// about 1.0396 times the unit radius. The same half angle serves the 8 rings, whose step over π is
// also π/8.
float lightVolumeReach() {
    const float half = std::numbers::pi_v<float> / lightVolumeSegments;
    return 1.0f / (std::cos(half) * std::cos(half));
}

// How far from the eye the near plane reaches: the farthest of its corners.
float nearPlaneReach(const GraphicsState& state) {
    // Stays 0 if every corner has w equal to 0 (or NaN, which the negated test also skips), in
    // which case the near plane adds no margin.
    float reach = 0.0f;
    for (const float x : {-1.0f, 1.0f}) {
        for (const float y : {-1.0f, 1.0f}) {
            const ostrel::Vector4f c =
                state.invProjectionMatrix.transform(ostrel::Vector4f(x, y, -1.0f, 1.0f));
            if (!(c.w != 0.0f)) continue;
            const Vector3f corner(c.x / c.w, c.y / c.w, c.z / c.w);
            reach = std::max(reach, std::sqrt(ostrel::vector::dot(corner, corner)));
        }
    }
    return reach;
}

// Builds a unit-radius light volume scaled by lightVolumeReach, so that after placeModel with a
// light's volume matrix the flat facets still enclose the light's sphere.
Mesh* makeLightVolume(ostrel::Owner* owner) {
    constexpr int segments = lightVolumeSegments;
    constexpr int rings = lightVolumeRings;
    const float radius = lightVolumeReach();
    auto* mesh = new Mesh(owner);
    // Each ring repeats its first vertex at s = segments, so texture u runs from 0 to 1 without
    // wrapping. That gives (8 + 1) × (16 + 1) = 153 vertices.
    for (int r = 0; r <= rings; ++r) {
        const float theta = std::numbers::pi_v<float> * static_cast<float>(r) / rings;
        for (int s = 0; s <= segments; ++s) {
            const float phi = 2.0f * std::numbers::pi_v<float> * static_cast<float>(s) / segments;
            const Vector3f n(std::sin(theta) * std::cos(phi), std::cos(theta),
                             std::sin(theta) * std::sin(phi));
            mesh->vertices.push_back(n * radius);
            mesh->normals.push_back(n);
            mesh->texcoords.emplace_back(static_cast<float>(s) / segments, static_cast<float>(r) / rings);
        }
    }
    // Each quad between ring r and r + 1 becomes two triangles. a is the vertex at (r, s), and b
    // is the vertex at the same s one ring down, since a ring holds segments + 1 vertices. That
    // gives 8 × 16 × 2 = 256 triangles.
    for (std::uint32_t r = 0; r < rings; ++r) {
        for (std::uint32_t s = 0; s < segments; ++s) {
            const std::uint32_t a = r * (segments + 1) + s;
            const std::uint32_t b = a + segments + 1;
            mesh->indices.push_back({a, a + 1, b});
            mesh->indices.push_back({a + 1, b + 1, b});
        }
    }
    mesh->calcBoundingBox();
    mesh->dataReady = true;
    mesh->prepareVAO();
    return mesh;
}

}  // namespace

// ---- PassShadow -------------------------------------------------------------------------

PassShadow::PassShadow(RenderPipeline* pipeline, EntityGroup* casters)
    : RenderPass(pipeline, casters),
      cascadedShadowShader(new CascadedShadowShader(this)),
      perspectiveShadowShader(new PerspectiveShadowShader(this)),
      dualParaboloidShadowShader(new DualParaboloidShadowShader(this)) {}

// Only lights with shadows enabled and an existing shadow map are updated. Nothing happens without
// both a lights group and a camera.
void PassShadow::update(Time t) {
    RenderPass::update(t);
    if (lightsGroup == nullptr || camera == nullptr) return;
    lightsGroup->forEach([&](Entity& entity) {
        auto* light = dynamic_cast<Light*>(&entity);
        if (light == nullptr || !light->shadowsEnabled) return 0;
        ShadowMap* map = light->shadowMap();
        if (map == nullptr) return 0;
        // A cascaded map is handed the pass camera before its update, so the update runs with the
        // current camera.
        if (auto* cascaded = dynamic_cast<CascadedShadowMap*>(map)) cascaded->camera = camera;
        map->update(t);
        return 0;
    });
}

// group holds the casters and lightsGroup the lights. Both are needed: with no casters there is
// nothing to draw into the maps.
void PassShadow::render() {
    if (group == nullptr || lightsGroup == nullptr) return;
    lightsGroup->forEach([&](Entity& entity) {
        auto* light = dynamic_cast<Light*>(&entity);
        if (light == nullptr || !light->shadowsEnabled) return 0;
        ShadowMap* map = light->shadowMap();
        state.light = light;
        // A sun light is only drawn as cascaded and a spot light only as perspective when the map
        // has the matching type. Any other light, or a sun or spot light with another map, falls
        // through to the dual-paraboloid case, and is skipped if the map is not of that type
        // either.
        if (light->type == Light::sunType && dynamic_cast<CascadedShadowMap*>(map) != nullptr)
            renderCascadedShadowMap(*light);
        else if (light->type == Light::spotType && dynamic_cast<PerspectiveShadowMap*>(map) != nullptr)
            renderPerspectiveShadowMap(*light);
        else if (dynamic_cast<DualParaboloidShadowMap*>(map) != nullptr)
            renderDualParaboloidShadowMap(*light);
        return 0;
    });
    // Cleared so later code does not see the last shadow-casting light.
    state.light = nullptr;
}

// Draws every visible, shadow-casting entity with a drawable through the given shader, which the
// caller has already bound. Each entity's material is bound around the draw, with defaultMaterial
// as the fallback.
void PassShadow::renderCasters(Shader* shader) {
    // Casters are seen from both sides: no material's culling holds here, nor
    // that of a material a drawable binds for a part of itself.
    state.culling = false;
    group->forEach([&](Entity& entity) {
        // Entities without a drawable or with castShadow off never reach the shadow maps, even
        // when visible.
        if (!entity.visible || !entity.castShadow || entity.drawable == nullptr) return 0;
        state.modelMatrix = entity.absoluteTransformation;
        state.invModelMatrix = entity.invAbsoluteTransformation;
        state.modelViewMatrix = state.viewMatrix * state.modelMatrix;
        state.normalMatrix = state.modelViewMatrix.inverse().transposed();
        state.shader = shader;
        state.opacity = 1.0f;
        state.environment = pipeline->environment;
        state.entityObject = entity.drawObject;
        // The material is still bound in a depth-only pass, so a drawable that reads it gets one
        // that is never null.
        Material* material = entity.material != nullptr ? entity.material : defaultMaterial;
        material->bind(&state);
        shader->bindParameters(&state);
        entity.drawable->render(&state);
        shader->unbindParameters(&state);
        material->unbind(&state);
        return 0;
    });
    // Culling is restored for the passes that follow, which share this flag.
    state.culling = true;
}

namespace {

// Light-space rendering state shared by the three kinds of map.
void beginShadowTarget(GraphicsState& state, std::uint32_t resolution) {
    // Shadow maps are square: resolution fills both axes of the state and the viewport.
    state.resolution = ostrel::Vector2f(static_cast<float>(resolution), static_cast<float>(resolution));
    viewportAt(resolution, resolution);
    gl.glPolygonOffset(3.0f, 0.0f);
    gl.glDisable(GL_CULL_FACE);
}

// Polygon offset factor and units go back to 0, so the 3.0 slope factor from beginShadowTarget
// does not carry into other passes.
void endShadowTarget() {
    gl.glPolygonOffset(0.0f, 0.0f);
    gl.glDisable(GL_CULL_FACE);
}

}  // namespace

// Renders every cascade of a sun's map with the same bound shader, one framebuffer per cascade.
// The pass's view, projection, near/far and camera position are overwritten with light-space
// values, and updateState is called once all cascades are drawn.
void PassShadow::renderCascadedShadowMap(Light& light) {
    auto* map = dynamic_cast<CascadedShadowMap*>(light.shadowMap());
    if (map == nullptr) return;
    beginShadowTarget(state, map->resolution);
    // Near, far and the camera position come from the first cascade only and stay the same for
    // every cascade. Only the matrices change per cascade.
    const ShadowArea& first = map->areas[0];
    state.zNear = first.zStart;
    state.zFar = first.zEnd;
    state.cameraPosition = first.centre;
    cascadedShadowShader->bind();
    // Each cascade's framebuffer gets its depth cleared before its casters are drawn, so cascades
    // never mix.
    for (int i = 0; i < CascadedShadowMap::cascadeCount; ++i) {
        const ShadowArea& area = map->areas[static_cast<std::size_t>(i)];
        state.viewMatrix = area.viewMatrix;
        state.invViewMatrix = area.invViewMatrix;
        state.projectionMatrix = area.projectionMatrix;
        state.invProjectionMatrix = area.projectionMatrix.inverse();
        bindDrawFramebuffer(map->framebuffer(i));
        gl.glClear(GL_DEPTH_BUFFER_BIT);
        renderCasters(cascadedShadowShader);
    }
    cascadedShadowShader->unbind();
    endShadowTarget();
    updateState();
}

// Renders one depth map from the spot light's view and projection, then calls updateState as the
// cascaded case does.
void PassShadow::renderPerspectiveShadowMap(Light& light) {
    auto* map = dynamic_cast<PerspectiveShadowMap*>(light.shadowMap());
    if (map == nullptr) return;
    beginShadowTarget(state, map->resolution);
    // The light in the state is taken from the map, not from the entity dispatched by render().
    state.light = map->light;
    state.viewMatrix = map->viewMatrix;
    state.invViewMatrix = map->invViewMatrix;
    state.projectionMatrix = map->projectionMatrix;
    state.invProjectionMatrix = map->projectionMatrix.inverse();
    perspectiveShadowShader->bind();
    bindDrawFramebuffer(map->framebuffer());
    gl.glClear(GL_DEPTH_BUFFER_BIT);
    renderCasters(perspectiveShadowShader);
    perspectiveShadowShader->unbind();
    endShadowTarget();
    updateState();
}

// Draws the casters twice into two framebuffers, with the same shader and an identity view.
// direction is +1 for the front hemisphere and -1 for the back one.
void PassShadow::renderDualParaboloidShadowMap(Light& light) {
    auto* map = dynamic_cast<DualParaboloidShadowMap*>(light.shadowMap());
    if (map == nullptr) return;
    beginShadowTarget(state, map->resolution);
    state.light = map->light;
    state.viewMatrix = Matrix4x4f::identity();
    // Both hemispheres put the light's view on screen mirrored: the front one
    // looks down +z with x to the right, the back one flips x.
    state.mirrored = true;
    dualParaboloidShadowShader->bind();
    dualParaboloidShadowShader->direction = 1.0f;
    bindDrawFramebuffer(map->frontFramebuffer());
    gl.glClear(GL_DEPTH_BUFFER_BIT);
    renderCasters(dualParaboloidShadowShader);
    dualParaboloidShadowShader->direction = -1.0f;
    bindDrawFramebuffer(map->backFramebuffer());
    gl.glClear(GL_DEPTH_BUFFER_BIT);
    renderCasters(dualParaboloidShadowShader);
    dualParaboloidShadowShader->unbind();
    state.mirrored = false;
    endShadowTarget();
    updateState();
}

// ---- PassBackground -------------------------------------------------------------------

PassBackground::PassBackground(RenderPipeline* pipeline, GBuffer* gbuffer, EntityGroup* group)
    : RenderPass(pipeline, group), gbuffer(gbuffer) {}

// Clears the G-buffer and draws background entities into it. Draw buffers 0 to 4 are cleared to
// zero and buffer 5 to the environment's background colour. Background entities are then drawn,
// and depth is cleared again at the end.
void PassBackground::render() {
    if (gbuffer == nullptr || !gbuffer->isComplete()) return;
    bindDrawFramebuffer(gbuffer->framebuffer());
    viewportAt(gbuffer->width, gbuffer->height);
    state.environment = pipeline->environment;
    gl.glClear(GL_DEPTH_BUFFER_BIT);
    const float zero[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    // Buffers 0 to 4 are cleared to zero with zero alpha.
    for (GLint i = 0; i < 5; ++i) gl.glClearBufferfv(GL_COLOR, i, zero);
    float background[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    if (const Environment* env = pipeline->environment) {
        // Each channel is raised to the power 2.2, the common approximation that turns an sRGB
        // colour into linear. For example 0.5 becomes about 0.218. Alpha stays 0.
        background[0] = std::pow(env->backgroundColor.r, 2.2f);
        background[1] = std::pow(env->backgroundColor.g, 2.2f);
        background[2] = std::pow(env->backgroundColor.b, 2.2f);
    }
    gl.glClearBufferfv(GL_COLOR, 5, background);
    if (group == nullptr) return;
    group->forEach([&](Entity& entity) {
        if (!entity.visible || entity.drawable == nullptr) return 0;
        Material* material = entity.material != nullptr ? entity.material : defaultMaterial;
        // The material's own shader wins, then the pass's backgroundShader, then defaultShader, so
        // a shader is always found when defaultShader is set.
        Shader* shader = material->shader != nullptr   ? material->shader
                         : backgroundShader != nullptr ? backgroundShader
                                                       : defaultShader;
        state.layer = entity.layer;
        state.shaderFloatA = entity.shaderFloatA;
        state.shaderFloatB = entity.shaderFloatB;
        state.modelMatrix = entity.absoluteTransformation;
        state.invModelMatrix = entity.invAbsoluteTransformation;
        state.modelViewMatrix = state.viewMatrix * state.modelMatrix;
        state.normalMatrix = state.modelViewMatrix.inverse().transposed();
        // The previous frame's model-view matrix is built from the previous view and the entity's
        // previous transform, so shaders can compare positions across frames.
        state.prevModelViewMatrix = state.prevViewMatrix * entity.prevAbsoluteTransformation;
        state.opacity = entity.opacity;
        state.shader = shader;
        material->bind(&state);
        shader->bind();
        shader->bindParameters(&state);
        entity.drawable->render(&state);
        shader->unbindParameters(&state);
        shader->unbind();
        material->unbind(&state);
        return 0;
    });
    // Depth is cleared after the background is drawn, so nothing drawn here can hide the geometry
    // of later passes by depth.
    gl.glClear(GL_DEPTH_BUFFER_BIT);
}

// ---- PassTerrain ------------------------------------------------------------------------

PassTerrain::PassTerrain(RenderPipeline* pipeline, GBuffer* gbuffer, ScreenSurface* surface,
                         EntityGroup* group)
    : RenderPass(pipeline, group),
      gbuffer(gbuffer),
      surface(surface),
      terrainGeometryShader(new TerrainGeometryShader(this)),
      terrainLayerShader(new TerrainTextureLayerShader(this)),
      normalBuffer(new Framebuffer(gbuffer->width, gbuffer->height, 10, false, this)),
      texcoordBuffer(new Framebuffer(gbuffer->width, gbuffer->height, 10, false, this)) {}

// Every place that binds or deletes framebuffer_ directly through gl also calls
// forgetDrawFramebuffer.
PassTerrain::~PassTerrain() {
    if (framebuffer_ != 0 && gl.glIsFramebuffer(framebuffer_) == GL_TRUE) {
        gl.glDeleteFramebuffers(1, &framebuffer_);
        forgetDrawFramebuffer();
    }
}

// Built lazily on first render and after each resize. Colour attachments 0 and 1 are the pass's
// own normal and texcoord buffers. Attachments 2 and 3 are the G-buffer's velocity and emission
// textures, and depth-stencil is the G-buffer's depth texture, so terrain writes straight into the
// shared depth.
bool PassTerrain::prepareFramebuffer() {
    if (framebuffer_ != 0) return true;
    gl.glGenFramebuffers(1, &framebuffer_);
    gl.glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    forgetDrawFramebuffer();
    gl.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D,
                              normalBuffer->colorTexture(), 0);
    gl.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT1, GL_TEXTURE_2D,
                              texcoordBuffer->colorTexture(), 0);
    gl.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT2, GL_TEXTURE_2D, gbuffer->velocityTexture(),
                              0);
    gl.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT3, GL_TEXTURE_2D, gbuffer->emissionTexture(),
                              0);
    gl.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_TEXTURE_2D,
                              gbuffer->depthTexture(), 0);
    const GLenum buffers[4] = {GL_COLOR_ATTACHMENT0, GL_COLOR_ATTACHMENT1, GL_COLOR_ATTACHMENT2,
                               GL_COLOR_ATTACHMENT3};
    gl.glDrawBuffers(4, buffers);
    const bool complete = framebuffer::checkStatus("PassTerrain.prepareFramebuffer");
    gl.glBindFramebuffer(GL_FRAMEBUFFER, 0);
    // On failure the name is deleted and reset to 0, so the next render tries to build the
    // framebuffer again.
    if (!complete) {
        gl.glDeleteFramebuffers(1, &framebuffer_);
        framebuffer_ = 0;
    }
    return complete;
}

// Only the pass's own buffers are resized. The framebuffer is dropped so the next render attaches
// the new textures.
void PassTerrain::resize(std::uint32_t width, std::uint32_t height) {
    normalBuffer->resize(width, height);
    texcoordBuffer->resize(width, height);
    if (framebuffer_ != 0 && gl.glIsFramebuffer(framebuffer_) == GL_TRUE)
        gl.glDeleteFramebuffers(1, &framebuffer_);
    framebuffer_ = 0;
    forgetDrawFramebuffer();
}

// Works in two stages. First, terrain entities are drawn with the geometry shader into the pass's
// framebuffer. Then, if any were drawn and the environment has a terrain material, each material
// layer is drawn full-screen into the G-buffer. The layers read the normal buffer as normalTexture
// and the texcoord buffer as auxTexture.
void PassTerrain::render() {
    terrainEntitiesDrawn = 0;
    if (gbuffer == nullptr || group == nullptr || !gbuffer->isComplete()) return;
    if (!prepareFramebuffer()) return;
    bindDrawFramebuffer(framebuffer_);
    viewportAt(gbuffer->width, gbuffer->height);
    const float zero[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    // Only the pass's own attachments 0 and 1 are cleared. Velocity, emission and depth keep what
    // earlier passes wrote.
    gl.glClearBufferfv(GL_COLOR, 0, zero);
    gl.glClearBufferfv(GL_COLOR, 1, zero);
    state.depthMask = true;
    state.environment = pipeline->environment;
    terrainGeometryShader->bind();
    group->forEach([&](Entity& entity) {
        if (!entity.visible || entity.drawable == nullptr || !terrain::isTerrainEntity(entity)) return 0;
        renderEntity(&entity, terrainGeometryShader);
        ++terrainEntitiesDrawn;
        return 0;
    });
    terrainGeometryShader->unbind();

    const Environment* env = pipeline->environment;
    // terrainEntitiesDrawn was reset at the top, so layers are skipped in any frame where no
    // terrain entity passed the checks.
    if (env == nullptr || env->terrainMaterial == nullptr || terrainEntitiesDrawn == 0) return;
    updateState();
    bindDrawFramebuffer(gbuffer->framebuffer());
    state.normalTexture = normalBuffer->colorTexture();
    state.auxTexture = texcoordBuffer->colorTexture();
    state.depthMask = false;
    viewportAt(gbuffer->width, gbuffer->height);
    // Targets 0 to 3 blend colour by source alpha. For alpha 0.25 the result is 0.25 × layer +
    // 0.75 × existing. Alpha is summed as layer alpha plus existing alpha × (1 − layer alpha).
    for (GLuint i = 0; i < 4; ++i) {
        gl.glEnablei(GL_BLEND, i);
        gl.glBlendFuncSeparatei(i, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    }
    // The layers write surface targets only: velocity and radiance stay as they are.
    gl.glColorMaski(4, GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    gl.glColorMaski(5, GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    gl.glDisable(GL_DEPTH_TEST);
    const auto& layers = env->terrainMaterial->layers;
    // Layers are drawn in list order, so each later layer blends over the earlier ones.
    for (std::size_t i = 0; i < layers.length(); ++i) {
        Material* layer = layers[i];
        state.material = layer;
        // Each layer's output flags choose which of targets 0 to 3 it may change. A layer with
        // outputNormal false leaves normals as the earlier layers left them.
        gl.glColorMaski(0, layer->outputColor, layer->outputColor, layer->outputColor, layer->outputColor);
        gl.glColorMaski(1, layer->outputNormal, layer->outputNormal, layer->outputNormal,
                        layer->outputNormal);
        gl.glColorMaski(2, layer->outputPBR, layer->outputPBR, layer->outputPBR, layer->outputPBR);
        gl.glColorMaski(3, layer->outputEmission, layer->outputEmission, layer->outputEmission,
                        layer->outputEmission);
        // A layer without its own shader uses terrainLayerShader.
        Shader* shader = layer->shader != nullptr ? layer->shader : terrainLayerShader;
        screenDraw(state, shader, surface);
    }
    // The G-buffer is left with depth test, depth writes and a full colour mask on, and blending
    // off on targets 0 to 3.
    state.material = nullptr;
    state.depthMask = true;
    gl.glEnable(GL_DEPTH_TEST);
    for (GLuint i = 0; i < 4; ++i) gl.glDisablei(GL_BLEND, i);
    gl.glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
}

// ---- PassGeometry -------------------------------------------------------------------------

PassGeometry::PassGeometry(RenderPipeline* pipeline, GBuffer* gbuffer, GeometryShader* shader,
                           EntityGroup* group)
    : RenderPass(pipeline, group), gbuffer(gbuffer), geometryShader(shader) {}

// Draws in two walks so the shared geometryShader is bound only once. The first walk draws every
// eligible entity without its own shader and notes whether any has one. The second walk, taken
// only then, binds each entity's own shader around its draw. entitiesDrawn counts both walks.
void PassGeometry::render() {
    entitiesDrawn = 0;
    if (group == nullptr || gbuffer == nullptr || !gbuffer->isComplete()) return;
    bindDrawFramebuffer(gbuffer->framebuffer());
    viewportAt(gbuffer->width, gbuffer->height);
    state.environment = pipeline->environment;
    bool ownShaders = false;
    geometryShader->bind();
    group->forEach([&](Entity& entity) {
        if (!drawsAsGeometry(entity)) return 0;
        if (entity.shader() != nullptr) {
            ownShaders = true;
            return 0;
        }
        renderEntity(&entity, geometryShader);
        ++entitiesDrawn;
        return 0;
    });
    geometryShader->unbind();
    if (!ownShaders) return;
    group->forEach([&](Entity& entity) {
        if (!drawsAsGeometry(entity)) return 0;
        Shader* shader = entity.shader();
        if (shader == nullptr) return 0;
        shader->bind();
        renderEntity(&entity, shader);
        shader->unbind();
        ++entitiesDrawn;
        return 0;
    });
}

// ---- PassDecal --------------------------------------------------------------------------

PassDecal::PassDecal(RenderPipeline* pipeline, GBuffer* gbuffer, EntityGroup* group)
    : RenderPass(pipeline, group), gbuffer(gbuffer), decalShader(new DecalShader(gbuffer, this)) {}

// Decals are drawn into the G-buffer with depth test and depth writes off. The decal shader was
// given the G-buffer at construction.
void PassDecal::render() {
    if (group == nullptr || gbuffer == nullptr || !gbuffer->isComplete()) return;
    bindDrawFramebuffer(gbuffer->framebuffer());
    viewportAt(gbuffer->width, gbuffer->height);
    state.depthMask = false;
    state.environment = pipeline->environment;
    // Depth testing is off for the whole walk and turned back on at the end, together with the
    // depth mask.
    gl.glDisable(GL_DEPTH_TEST);
    decalShader->bind();
    group->forEach([&](Entity& entity) {
        if (entity.visible && entity.drawable != nullptr) renderEntity(&entity, decalShader);
        return 0;
    });
    decalShader->unbind();
    state.depthMask = true;
    gl.glEnable(GL_DEPTH_TEST);
}

// ---- PassOcclusion -------------------------------------------------------------------------

PassOcclusion::PassOcclusion(RenderPipeline* pipeline, GBuffer* gbuffer, ScreenSurface* surface,
                             Framebuffer* output)
    : RenderPass(pipeline),
      gbuffer(gbuffer),
      surface(surface),
      ssaoShader(new SSAOShader(this)),
      output(output) {}

// Needs a view even though it only draws full-screen.
void PassOcclusion::render() {
    if (view == nullptr || gbuffer == nullptr || output == nullptr) return;
    bindDrawFramebuffer(output->framebufferName());
    // No occlusion input here, since this pass produces it. Emission is not passed either.
    gbufferTextures(state, *gbuffer, false, nullptr);
    state.environment = pipeline->environment;
    // The output is the view scaled by the render scale: cover all of it.
    viewportAt(output->width, output->height);
    screenDraw(state, ssaoShader, surface);
}

// ---- PassEnvironment -------------------------------------------------------------------

PassEnvironment::PassEnvironment(RenderPipeline* pipeline, GBuffer* gbuffer, ScreenSurface* surface,
                                 Framebuffer* output)
    : RenderPass(pipeline),
      gbuffer(gbuffer),
      surface(surface),
      environmentShader(new EnvironmentShader(this)),
      output(output) {}

// Unlike the occlusion pass, this one reads emission and the occlusion framebuffer, which may be
// null and then gives texture 0.
void PassEnvironment::render() {
    if (output == nullptr || gbuffer == nullptr) return;
    bindDrawFramebuffer(output->framebufferName());
    gbufferTextures(state, *gbuffer, true, occlusion);
    state.environment = pipeline->environment;
    viewportAt(output->width, output->height);
    screenDraw(state, environmentShader, surface);
}

// ---- PassEnvironmentProbe -------------------------------------------------------------

PassEnvironmentProbe::PassEnvironmentProbe(RenderPipeline* pipeline, GBuffer* gbuffer, Framebuffer* output,
                                           EntityGroup* group)
    : RenderPass(pipeline, group),
      gbuffer(gbuffer),
      probeShader(new EnvironmentProbeShader(this)),
      output(output) {}

// Each probe entity is drawn with blending by source alpha, culling off and depth test off. The
// entity's probe switch, extent and margin are copied into the shader before its draw, so later
// probes blend over earlier ones.
void PassEnvironmentProbe::render() {
    if (group == nullptr || output == nullptr || gbuffer == nullptr) return;
    bindDrawFramebuffer(output->framebufferName());
    gbufferTextures(state, *gbuffer, false, occlusion);
    state.environment = pipeline->environment;
    viewportAt(output->width, output->height);
    state.culling = false;
    gl.glDisable(GL_DEPTH_TEST);
    probeShader->bind();
    group->forEach([&](Entity& entity) {
        if (!entity.visible || entity.drawable == nullptr) return 0;
        probeShader->probeSwitch = entity.probeSwitch;
        probeShader->probeExtent = entity.probeExtent;
        probeShader->probeMargin = entity.probeMargin;
        // A material's unbind turns blending off: set it again for every probe.
        gl.glEnable(GL_BLEND);
        gl.glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        renderEntity(&entity, probeShader);
        return 0;
    });
    probeShader->unbind();
    state.culling = true;
    gl.glEnable(GL_DEPTH_TEST);
    gl.glDisable(GL_BLEND);
}

// ---- PassLight ----------------------------------------------------------------------------

PassLight::PassLight(RenderPipeline* pipeline, GBuffer* gbuffer, ScreenSurface* surface, Framebuffer* output)
    : RenderPass(pipeline),
      gbuffer(gbuffer),
      surface(surface),
      lightVolume(makeLightVolume(this)),
      sunLightShader(new SunLightShader(this)),
      areaLightShader(new AreaLightShader(this)),
      scatteringShader(new VolumetricScatteringShader(this)),
      output(output) {}

// Gives 0 while the eye is inside or on the light's sphere and 1 from twice the squared radius
// outward, rising linearly in the squared distance between them. For r² = 4 and d² = 6: (clamp(6,
// 4, 8) − 4) / 4 = 0.5. A zero, negative or NaN squared radius gives 1.
float PassLight::scatteringFade(float squaredDistance, float squaredRadius) noexcept {
    if (!(squaredRadius > 0.0f)) return 1.0f;
    return (std::clamp(squaredDistance, squaredRadius, 2.0f * squaredRadius) - squaredRadius) / squaredRadius;
}

// Light is added onto the output with blending ONE, ONE, so every light's contribution sums. Sun
// lights are drawn full-screen, then area lights as the sphere mesh placed by each light's volume
// matrix, then, when enabled, volumetric scattering through the same mesh.
void PassLight::render() {
    if (sunLights == nullptr || areaLights == nullptr || output == nullptr || gbuffer == nullptr) return;
    bindDrawFramebuffer(output->framebufferName());
    gbufferTextures(state, *gbuffer, false, occlusion);
    state.environment = pipeline->environment;
    viewportAt(output->width, output->height);
    gl.glEnable(GL_BLEND);
    gl.glBlendFunc(GL_ONE, GL_ONE);

    // Only lights with shining set are drawn. The shader stays bound while the state's light
    // changes per light.
    sunLightShader->bind();
    sunLights->forEach([&](Entity& entity) {
        auto* light = dynamic_cast<Light*>(&entity);
        if (light == nullptr || !light->shining) return 0;
        state.light = light;
        sunLightShader->bindParameters(&state);
        surface->render(&state);
        sunLightShader->unbindParameters(&state);
        return 0;
    });
    sunLightShader->unbind();

    gl.glDisable(GL_DEPTH_TEST);
    gl.glDepthMask(GL_FALSE);
    gl.glEnable(GL_CULL_FACE);
    // With front faces culled, only the back faces of the volume are drawn. They still cover the
    // light's screen area when the eye is inside the volume or the near plane cuts it.
    gl.glCullFace(GL_FRONT);
    areaLightShader->bind();
    areaLights->forEach([&](Entity& entity) {
        auto* light = dynamic_cast<Light*>(&entity);
        if (light == nullptr || !light->shining) return 0;
        state.light = light;
        // updateVolume runs before placeModel reads light->volume. The scattering walk calls it
        // again for the same lights.
        light->updateVolume();
        placeModel(state, light->volume);
        areaLightShader->bindParameters(&state);
        lightVolume->render(&state);
        areaLightShader->unbindParameters(&state);
        return 0;
    });
    areaLightShader->unbind();

    if (scatteringEnabled) {
        // Computed once per render from the current projection and shared by every light.
        const float nearReach = nearPlaneReach(state);
        scatteringShader->bind();
        areaLights->forEach([&](Entity& entity) {
            auto* light = dynamic_cast<Light*>(&entity);
            if (light == nullptr || !light->shining || !light->scatteringEnabled) return 0;
            state.light = light;
            light->updateVolume();
            placeModel(state, light->volume);
            const Vector3f toLight = light->positionAbsolute() - state.cameraPosition;
            const float d = ostrel::vector::dot(toLight, toLight);
            const float r = light->volumeRadius * light->volumeRadius;
            // The mesh is larger than the light's sphere, and the near plane
            // cuts into it before the eye gets there: while either can hide
            // the front faces, only the back faces cover the volume on screen.
            const float hull = light->volumeRadius * lightVolumeReach() + nearReach;
            // For volumeRadius 2 and nearReach 0.15: hull ≈ 2 × 1.0396 + 0.15 ≈ 2.229, and hull² ≈
            // 4.97. A light at squared distance 4.5 gets front faces culled. One at 6 gets back
            // faces culled.
            gl.glCullFace(d < hull * hull ? GL_FRONT : GL_BACK);
            // Inside uses the exact sphere (d² < r²), not the enlarged hull. For r² = 4 the light
            // at 4.5 is outside, with a fade of 0.125.
            state.insideLightVolume = d < r;
            state.scatteringFade = scatteringFade(d, r);
            scatteringShader->bindParameters(&state);
            lightVolume->render(&state);
            scatteringShader->unbindParameters(&state);
            return 0;
        });
        scatteringShader->unbind();
    }
    // Culling goes back to back faces before being disabled, so the next pass that enables culling
    // gets the usual mode.
    state.light = nullptr;
    gl.glCullFace(GL_BACK);
    gl.glDisable(GL_CULL_FACE);
    gl.glDepthMask(GL_TRUE);
    gl.glEnable(GL_DEPTH_TEST);
    gl.glDisable(GL_BLEND);
}

// ---- PassEmission -------------------------------------------------------------------------

PassEmission::PassEmission(RenderPipeline* pipeline, GBuffer* gbuffer, ScreenSurface* surface,
                           Framebuffer* output)
    : RenderPass(pipeline),
      gbuffer(gbuffer),
      surface(surface),
      emissionShader(new EmissionShader(this)),
      output(output) {}

void PassEmission::render() {
    if (output == nullptr || gbuffer == nullptr) return;
    bindDrawFramebuffer(output->framebufferName());
    gbufferTextures(state, *gbuffer, true, occlusion);
    state.environment = pipeline->environment;
    viewportAt(output->width, output->height);
    gl.glEnable(GL_BLEND);
    // The emission is added onto the lit output, weighted by the source alpha.
    gl.glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    screenDraw(state, emissionShader, surface);
    gl.glDisable(GL_BLEND);
}

// ---- PassForward --------------------------------------------------------------------------

PassForward::PassForward(RenderPipeline* pipeline, GBuffer* gbuffer, Framebuffer* output, EntityGroup* group)
    : RenderPass(pipeline, group), forwardShader(new ForwardShader(this)), output(output), gbuffer(gbuffer) {}

PassForward::~PassForward() {
    if (framebuffer_ != 0 && gl.glIsFramebuffer(framebuffer_) == GL_TRUE) {
        gl.glDeleteFramebuffers(1, &framebuffer_);
        forgetDrawFramebuffer();
    }
}

// Unlike PassTerrain, the result is kept in complete_. A failed framebuffer is kept and not
// retried every frame: it is rebuilt only after resize resets framebuffer_ to 0. Output colour
// goes to attachment 0, G-buffer velocity to attachment 1, and the output's depth texture is the
// depth-stencil attachment.
bool PassForward::prepareFramebuffer() {
    if (framebuffer_ != 0) return complete_;
    gl.glGenFramebuffers(1, &framebuffer_);
    gl.glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    forgetDrawFramebuffer();
    gl.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, output->colorTexture(), 0);
    gl.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT1, GL_TEXTURE_2D, gbuffer->velocityTexture(),
                              0);
    gl.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_TEXTURE_2D,
                              output->depthTexture(), 0);
    const GLenum buffers[2] = {GL_COLOR_ATTACHMENT0, GL_COLOR_ATTACHMENT1};
    gl.glDrawBuffers(2, buffers);
    const GLenum status = gl.glCheckFramebufferStatus(GL_FRAMEBUFFER);
    complete_ = status == GL_FRAMEBUFFER_COMPLETE;
    if (!complete_)
        logger::logError("PassForward framebuffer is not complete (status ",
                         static_cast<std::uint32_t>(status), ")");
    gl.glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return complete_;
}

// The arguments are unused. The output and G-buffer are resized elsewhere, and this only drops the
// framebuffer so the next render rebuilds it on their new textures.
void PassForward::resize(std::uint32_t, std::uint32_t) {
    if (framebuffer_ != 0 && gl.glIsFramebuffer(framebuffer_) == GL_TRUE)
        gl.glDeleteFramebuffers(1, &framebuffer_);
    framebuffer_ = 0;
    complete_ = false;
    forgetDrawFramebuffer();
}

// Draws forward-rendered entities and their non-particle components into the output. The deferred
// scene's depth is copied in first, so these draws are depth-tested against it.
void PassForward::render() {
    if (group == nullptr || output == nullptr || gbuffer == nullptr || !gbuffer->isComplete()) return;
    state.environment = pipeline->environment;
    // An incomplete target would make every draw a GL error: the pass waits for a resize.
    if (!prepareFramebuffer()) return;
    bindDrawFramebuffer(framebuffer_);
    gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, gbuffer->framebuffer());
    const auto w = static_cast<GLint>(gbuffer->width);
    const auto h = static_cast<GLint>(gbuffer->height);
    // Depth is copied over the G-buffer's size from its origin into the same rectangle. Depth
    // blits have to use GL_NEAREST.
    gl.glBlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_DEPTH_BUFFER_BIT, GL_NEAREST);
    gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    viewportAt(output->width, output->height);
    // Every material keeps the pass's blending, also those a drawable binds for
    // its parts: an entity faded by its opacity is blended in every part.
    state.blending = true;
    // The blend setup is held in one lambda so it can be applied again after each material unbind.
    auto blend = [] { Material::blendOver(2); };
    blend();
    // An entity that fails drawsAsGeometry, such as terrain, is not drawn itself here, but its
    // active non-particle components still render.
    group->forEach([&](Entity& entity) {
        if (!entity.visible) return 0;
        if (drawsAsGeometry(entity)) {
            Shader* shader = entity.shader() != nullptr ? entity.shader() : forwardShader;
            shader->bind();
            renderEntity(&entity, shader);
            shader->unbind();
            // The material's unbind turned blending off.
            blend();
        }
        // A component's draw may delete components, or the entity.
        ostrel::ListWalk components(entity, entity.components);
        while (EntityComponent* component = components.next()) {
            // Particle systems are the particle pass's.
            if (component->active && dynamic_cast<ParticleSystem*>(component) == nullptr)
                component->render(&state);
        }
        return 0;
    });
    // Blending is turned off on both draw buffers, the colour output and velocity.
    state.blending = false;
    for (GLuint i = 0; i < 2; ++i) gl.glDisablei(GL_BLEND, i);
}

// ---- PassParticles -----------------------------------------------------------------------

PassParticles::PassParticles(RenderPipeline* pipeline, GBuffer* gbuffer, Framebuffer* output,
                             EntityGroup* group)
    : RenderPass(pipeline, group),
      gbuffer(gbuffer),
      particleShader(new ParticleShader(this)),
      output(output) {}

// The entity's layer and opacity are copied into the state for each system, so systems on
// different entities do not share them.
void PassParticles::renderParticleSystem(Entity& entity, ParticleSystem& system, Shader* shader) {
    state.layer = entity.layer;
    state.shader = shader;
    state.opacity = entity.opacity;
    system.render(&state);
}

void PassParticles::render() {
    if (group == nullptr || output == nullptr || gbuffer == nullptr) return;
    bindDrawFramebuffer(output->framebufferName());
    // The G-buffer depth texture is given to the particle shader. The output's own depth target is
    // not used for testing here.
    state.depthTexture = gbuffer->depthTexture();
    state.environment = pipeline->environment;
    viewportAt(output->width, output->height);
    // The particle system keeps the blending in force when it starts for every particle.
    gl.glEnable(GL_BLEND);
    // Particles are added onto the output weighted by their alpha, so overlapping particles
    // brighten and their order does not matter.
    gl.glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    particleShader->bind();
    group->forEach([&](Entity& entity) {
        if (!entity.visible) return 0;
        // The binds made for the particles may delete the entity and its components.
        ostrel::ListWalk components(entity, entity.components);
        while (EntityComponent* component = components.next())
            if (auto* system = dynamic_cast<ParticleSystem*>(component))
                renderParticleSystem(entity, *system, particleShader);
        return 0;
    });
    particleShader->unbind();
    gl.glDisable(GL_BLEND);
    // The depth texture is reset so later passes do not inherit the G-buffer depth.
    state.depthTexture = 0;
}

// ---- PassDebugOutput ----------------------------------------------------------------------

PassDebugOutput::PassDebugOutput(RenderPipeline* pipeline, GBuffer* gbuffer, ScreenSurface* surface,
                                 Framebuffer* output)
    : RenderPass(pipeline),
      gbuffer(gbuffer),
      surface(surface),
      debugShader(new DebugOutputShader(this)),
      output(output) {}

// Draws to the output when one is set and otherwise to the default framebuffer 0. In both cases
// the view's own rectangle is used.
void PassDebugOutput::render() {
    if (view == nullptr || gbuffer == nullptr) return;
    if (output != nullptr)
        bindDrawFramebuffer(output->framebufferName());
    else
        bindDrawFramebuffer(0);
    gbufferTextures(state, *gbuffer, false, occlusion);
    viewportOf(*view);
    const Environment* env = pipeline->environment;
    // Unlike PassBackground, the colour is used as stored, without the 2.2 power. Black with alpha
    // 1 is the fallback when there is no environment.
    const ostrel::Color4f clearColor =
        env != nullptr ? env->backgroundColor : ostrel::Color4f(0.0f, 0.0f, 0.0f, 1.0f);
    gl.glClearColor(clearColor.r, clearColor.g, clearColor.b, clearColor.a);
    gl.glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    debugShader->outputMode = outputMode;
    screenDraw(state, debugShader, surface);
}

}  // namespace corvale
