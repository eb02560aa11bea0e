/*
 * Builds the deferred renderer's framebuffers, G-buffer, shaders and passes, and keeps them in
 * step with the view size, the render scale, the occlusion switch and the world being shown. The
 * constructor creates the passes in pipeline order and gives each one the main view. Only the
 * denoise pass gets its own view, sized like the occlusion buffers. showWorld hands the world's
 * entity groups to the passes, update pushes the public SSAO and denoise settings before the base
 * update runs, and setViewport resizes the view-sized buffers, then the occlusion buffers at the
 * render scale.
 */
#include <corvale/render/deferred.h>

#include <corvale/core/logger.h>
#include <corvale/graphics/camera.h>
#include <corvale/graphics/framebuffer.h>
#include <corvale/graphics/gbuffer.h>
#include <corvale/graphics/texture.h>
#include <corvale/graphics/world.h>
#include <corvale/render/deferredpasses.h>
#include <corvale/render/deferredshaders.h>
#include <corvale/render/postproc.h>
#include <corvale/render/screensurface.h>
#include <corvale/render/view.h>
#include <corvale/resource/dds.h>
#include <corvale/resource/scene.h>

#include <algorithm>
#include <cmath>

namespace corvale {

namespace {

// These format codes go to Framebuffer: one for the radiance and second buffers, the other for the
// three occlusion buffers.
constexpr std::uint32_t radianceFormat = 10;  // RGBA16F
constexpr std::uint32_t occlusionFormat = 0;  // R8

// Floors size × scale and clamps the result to [1, 2^30] before the unsigned cast. For example,
// 1920 × 0.5 gives 960, and 3 × 0.2 gives 0.6, which floors to 0 and is raised to 1.
std::uint32_t scaled(std::uint32_t size, float scale) {
    const double v = std::floor(static_cast<double>(size) * static_cast<double>(scale));
    return static_cast<std::uint32_t>(std::clamp(v, 1.0, 1073741824.0));
}

}  // namespace

DeferredRenderer::DeferredRenderer(const RenderHost* host, ostrel::Owner* owner) : Renderer(host, owner) {
    // A zero-sized view is raised to 1 × 1, so no buffer is made empty.
    const std::uint32_t w = std::max<std::uint32_t>(view->width, 1);
    const std::uint32_t h = std::max<std::uint32_t>(view->height, 1);
    // The fourth argument is true for the two radiance-format buffers (with depth) and false for
    // the occlusion buffers.
    radianceBuffer = new Framebuffer(w, h, radianceFormat, true, this);
    secondBuffer = new Framebuffer(w, h, radianceFormat, true, this);
    // The occlusion buffers start at full view size, which matches the initial render scale of 1.
    occlusionBuffer = new Framebuffer(w, h, occlusionFormat, false, this);
    occlusionTempBuffer = new Framebuffer(w, h, occlusionFormat, false, this);
    occlusionNoiselessBuffer = new Framebuffer(w, h, occlusionFormat, false, this);
    outputBuffer = radianceBuffer;
    // The G-buffer receives the radiance buffer, so that buffer has to exist first.
    gbuffer = new GBuffer(w, h, radianceBuffer, this);
    surface = new ScreenSurface(this);
    // One geometry shader is shared by the static and dynamic geometry passes.
    auto* geometryShader = new GeometryShader(this);

    passShadow = new PassShadow(pipeline, nullptr);
    passBackground = new PassBackground(pipeline, gbuffer);
    passBackground->backgroundShader = new SkyShader(passBackground);
    passTerrain = new PassTerrain(pipeline, gbuffer, surface);
    passStaticGeometry = new PassGeometry(pipeline, gbuffer, geometryShader);
    passDecals = new PassDecal(pipeline, gbuffer);
    passDynamicGeometry = new PassGeometry(pipeline, gbuffer, geometryShader);
    passOcclusion = new PassOcclusion(pipeline, gbuffer, surface, occlusionBuffer);
    denoiseShader = new DenoiseShader(this);
    passOcclusionDenoise = new FilterPass(pipeline, denoiseShader, surface);
    passOcclusionDenoise->inputBuffer = occlusionBuffer;
    passOcclusionDenoise->outputBuffer = occlusionNoiselessBuffer;
    passOcclusionDenoise->secondBuffer = occlusionTempBuffer;
    passEnvironment = new PassEnvironment(pipeline, gbuffer, surface, radianceBuffer);
    passProbes = new PassEnvironmentProbe(pipeline, gbuffer, radianceBuffer);
    passLight = new PassLight(pipeline, gbuffer, surface, radianceBuffer);
    passEmission = new PassEmission(pipeline, gbuffer, surface, radianceBuffer);
    passForward = new PassForward(pipeline, gbuffer, radianceBuffer);
    passParticles = new PassParticles(pipeline, gbuffer, radianceBuffer);
    // Every pass gets the main view first. The denoise pass's view is replaced afterwards, so the
    // occlusionView assignment must come after this loop.
    for (std::size_t i = 0; i < pipeline->passes.length(); ++i) pipeline->passes[i]->view = view;
    occlusionView = new RenderView(0, 0, occlusionBuffer->width, occlusionBuffer->height, this);
    passOcclusionDenoise->view = occlusionView;
    // This comes last because it writes into the occlusion, denoise, environment and light passes,
    // which must already exist.
    setOcclusionEnabled(true);
}

void DeferredRenderer::setOcclusionEnabled(bool enabled) {
    occlusionEnabled_ = enabled;
    passOcclusion->active = enabled;
    passOcclusionDenoise->active = enabled;
    // When occlusion is off, the lighting passes get no occlusion buffer at all.
    Framebuffer* occlusion = enabled ? occlusionNoiselessBuffer : nullptr;
    passEnvironment->occlusion = occlusion;
    passLight->occlusion = occlusion;
}

void DeferredRenderer::setRenderScale(float scale) {
    // !(scale > 0) also rejects NaN, and isfinite rejects infinity. A refused scale leaves the old
    // scale and buffer sizes unchanged.
    if (!(scale > 0.0f) || !std::isfinite(scale)) {
        logger::logError("DeferredRenderer.setRenderScale: scale ", scale, " refused");
        return;
    }
    renderScale_ = scale;
    resizeOcclusionBuffers();
}

void DeferredRenderer::resizeOcclusionBuffers() {
    // For example, a 1280 × 720 view at scale 0.5 gives 640 × 360.
    const std::uint32_t w = scaled(std::max<std::uint32_t>(view->width, 1), renderScale_);
    const std::uint32_t h = scaled(std::max<std::uint32_t>(view->height, 1), renderScale_);
    occlusionBuffer->resize(w, h);
    occlusionTempBuffer->resize(w, h);
    occlusionNoiselessBuffer->resize(w, h);
    // The denoise view is resized with the buffers, so the pass covers the whole of its output.
    occlusionView->resize(w, h);
}

void DeferredRenderer::loadTextureDDS(ostrel::InputStream& stream) {
    // The old texture is deleted before decoding, so a stream that fails to decode leaves
    // ddsTexture null.
    if (ddsTexture != nullptr) {
        deleteOwnedObject(ddsTexture);
        ddsTexture = nullptr;
    }
    TextureBuffer buffer;
    if (!dds::loadDDS(stream, buffer)) return;
    ddsTexture = new Texture(this);
    ddsTexture->createFromBuffer(buffer, false);
    ddsTexture->setMipmapFiltering(false);
    ddsTexture->setRepeat(false);
    freeTextureBufferData(buffer);
}

void DeferredRenderer::showWorld(World* world, Environment* environment) {
    pipeline->environment = environment;
    // Groups are created before they are read. pick gives each pass a null group when there is no
    // world.
    if (world != nullptr) world->createGroups();
    auto pick = [world](auto member) -> EntityGroup* { return world != nullptr ? world->*member : nullptr; };
    passShadow->group = pick(&World::spatial);
    passShadow->lightsGroup = pick(&World::lights);
    passTerrain->group = pick(&World::spatial);
    // Particles draw from the spatial group, the same group the shadow and terrain passes use.
    passParticles->group = pick(&World::spatial);
    passBackground->group = pick(&World::background);
    passStaticGeometry->group = pick(&World::spatialOpaque);
    passDynamicGeometry->group = pick(&World::spatialOpaqueFlagged);
    passDecals->group = pick(&World::decals);
    passProbes->group = pick(&World::probes);
    passLight->sunLights = pick(&World::sunLights);
    passLight->areaLights = pick(&World::areaLights);
    passForward->group = pick(&World::spatialTransparent);
}

void DeferredRenderer::setScene(Scene* scene) {
    if (scene == nullptr)
        showWorld(nullptr, nullptr);
    else
        showWorld(scene->world, scene->environment);
}

// The public settings are copied into the shaders each update, so a change to them takes effect on
// the next frame.
void DeferredRenderer::update(Time t) {
    passShadow->camera = activeCamera();
    passOcclusion->ssaoShader->samples = ssaoSamples;
    passOcclusion->ssaoShader->radius = ssaoRadius;
    passOcclusion->ssaoShader->power = ssaoPower;
    denoiseShader->factor->set(occlusionDenoiseFactor);
    denoiseShader->enabled->set(occlusionDenoiseEnabled ? 1 : 0);
    Renderer::update(t);
}

void DeferredRenderer::setViewport(std::int32_t x, std::int32_t y, std::uint32_t width,
                                   std::uint32_t height) {
    Renderer::setViewport(x, y, width, height);
    // The base has just stored the new view, and its size is clamped to at least 1.
    const std::uint32_t w = std::max<std::uint32_t>(view->width, 1);
    const std::uint32_t h = std::max<std::uint32_t>(view->height, 1);
    // The radiance buffer (the output) first: the G-buffer attaches its new texture.
    radianceBuffer->resize(w, h);
    // If outputBuffer has been pointed elsewhere, that buffer is resized too; the radiance buffer
    // was already resized on the line above.
    if (outputBuffer != nullptr && outputBuffer != radianceBuffer) outputBuffer->resize(w, h);
    secondBuffer->resize(w, h);
    gbuffer->resize(w, h);
    resizeOcclusionBuffers();
    // The terrain and forward passes are told the new view size.
    passTerrain->resize(w, h);
    passForward->resize(w, h);
}

}  // namespace corvale
