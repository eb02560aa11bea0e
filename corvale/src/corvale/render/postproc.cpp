/*
 * Builds and runs the post-processing chain. Because every pass appends itself to the pipeline
 * when it is created, the order of the constructor's `new` calls fixes the order of the chain.
 * update copies the renderer's public settings onto the shaders and passes. render walks the
 * pipeline itself: it gives each filter pass the frame's texture filter and swaps the double
 * buffer after every pass whose output is that buffer. The glow passes and LuminancePass work on
 * buffers of their own, and the luminance reading reaches the tonemap shader through a pointer.
 * setViewport resizes everything whose size follows the view.
 */
#include <corvale/render/postproc.h>

#include <corvale/graphics/texture.h>
#include <corvale/render/screensurface.h>
#include <corvale/render/view.h>
#include <corvale/resource/asset.h>
#include <corvale/resource/textureasset.h>

#include <ostrel/core/numeric.h>

#include <algorithm>
#include <cmath>

namespace corvale {

namespace {

// Framebuffer sizes are at least 1: a minimised window or a small glow scale
// would otherwise ask for an empty target.
std::uint32_t atLeastOne(std::uint32_t size) noexcept {
    return std::max<std::uint32_t>(size, 1);
}

std::uint32_t scaled(std::uint32_t size, float factor) noexcept {
    // Small sizes end at 1, e.g. a 3-pixel side at glowScale 0.33 gives 0.99, which atLeastOne
    // turns into 1.
    return atLeastOne(ostrel::saturatingCast<std::uint32_t>(static_cast<float>(size) * factor));
}

// Scissor and viewport to the view's rectangle, depth test off.
void beginScreenDraw(const RenderView& view) {
    const auto w = static_cast<GLsizei>(view.width);
    const auto h = static_cast<GLsizei>(view.height);
    gl.glScissor(view.x, view.y, w, h);
    gl.glViewport(view.x, view.y, w, h);
    // With depth testing off, the full-screen surface is never rejected by a leftover depth
    // buffer; the callers turn it back on after drawing.
    gl.glDisable(GL_DEPTH_TEST);
}

// One draw of the surface with the shader and the pass's state.
void drawSurface(Shader& shader, GraphicsState& state, ScreenSurface& surface) {
    // Parameters stay bound for exactly the one surface draw and are unbound right after it.
    shader.bindParameters(&state);
    surface.render(&state);
    shader.unbindParameters(&state);
}

}  // namespace

// ---- DoubleBuffer ---------------------------------------------------------------

GLuint DoubleBuffer::depthTexture() const {
    if (depthSource != nullptr) return depthSource->depthTexture();
    // Returns 0 when there is neither a depth source nor a read buffer.
    return readBuffer != nullptr ? readBuffer->depthTexture() : 0;
}

void DoubleBuffer::bind() {
    // Without a write buffer nothing is bound, and the draw goes to whatever framebuffer is
    // current.
    if (writeBuffer != nullptr) writeBuffer->bind();
}

void DoubleBuffer::unbind() {
    if (writeBuffer != nullptr) writeBuffer->unbind();
}

// ---- FilterPass -----------------------------------------------------------------

FilterPass::FilterPass(RenderPipeline* pipeline, Shader* shader, ScreenSurface* surface)
    : RenderPass(pipeline), surface(surface), shader(shader) {}

void FilterPass::render() {
    if (inputBuffer == nullptr || outputBuffer == nullptr || view == nullptr || shader == nullptr ||
        surface == nullptr)
        return;
    // On the double buffer this bind reaches writeBuffer, while the texture reads below reach
    // readBuffer, so a pass never samples the buffer it writes to.
    outputBuffer->bind();
    state.colorTexture = inputBuffer->colorTexture();
    state.depthTexture = inputBuffer->depthTexture();
    state.colorTextureMinFilter = minFilter;
    state.colorTextureMagFilter = magFilter;
    beginScreenDraw(*view);
    shader->bind();
    drawSurface(*shader, state, *surface);
    shader->unbind();
    // Restores the depth test that beginScreenDraw turned off.
    gl.glEnable(GL_DEPTH_TEST);
    outputBuffer->unbind();
}

// ---- BlurPass -------------------------------------------------------------------

BlurPass::BlurPass(RenderPipeline* pipeline, ScreenSurface* surface)
    : FilterPass(pipeline, nullptr, surface), blurShader(new BlurShader(this)) {
    // The base was given nullptr because blurShader did not exist yet; it is set here so
    // FilterPass code sees the same shader.
    shader = blurShader;
}

void BlurPass::render() {
    // There is no shader check, since blurShader always comes from the constructor.
    if (inputBuffer == nullptr || outputBuffer == nullptr || secondBuffer == nullptr || view == nullptr ||
        surface == nullptr)
        return;
    beginScreenDraw(*view);
    blurShader->bind();
    // With iterations 2: input →H r1→ second →V r1→ output, then output →H r2→ second →V r2→
    // output. At 0 or below, nothing is drawn and the output keeps its old content.
    for (std::int32_t i = 1; i <= iterations; ++i) {
        secondBuffer->bind();
        // Only the first horizontal draw reads the input; each later one reads the vertical result
        // of the previous iteration.
        state.colorTexture = (i == 1 ? inputBuffer : outputBuffer)->colorTexture();
        blurShader->radius = static_cast<float>(i);
        blurShader->direction = ostrel::Vector2f(1.0f, 0.0f);
        drawSurface(*blurShader, state, *surface);
        secondBuffer->unbind();

        outputBuffer->bind();
        state.colorTexture = secondBuffer->colorTexture();
        blurShader->direction = ostrel::Vector2f(0.0f, 1.0f);
        drawSurface(*blurShader, state, *surface);
        outputBuffer->unbind();
    }
    blurShader->unbind();
    gl.glEnable(GL_DEPTH_TEST);
}

// ---- LuminancePass --------------------------------------------------------------

LuminancePass::LuminancePass(RenderPipeline* pipeline, ScreenSurface* surface)
    : RenderPass(pipeline), surface(surface), shader(new LuminanceShader(this)) {}

void LuminancePass::render() {
    if (framebuffer == nullptr) {
        // The target is made once, from width and height at the first render; changing them
        // afterwards does not resize it.
        framebuffer = new Framebuffer(atLeastOne(width), atLeastOne(height), 1, false, this);
        maxLevel = static_cast<std::int32_t>(
            std::floor(std::log2(static_cast<double>(std::max(atLeastOne(width), atLeastOne(height))))));
    }
    // An incomplete target draws nothing, and averageLuminance keeps its previous value.
    if (inputBuffer == nullptr || surface == nullptr || !framebuffer->isComplete()) return;
    framebuffer->bind();
    // The resolution is the small target's size, not the view's, because the shader draws into
    // that target.
    state.resolution =
        ostrel::Vector2f(static_cast<float>(framebuffer->width), static_cast<float>(framebuffer->height));
    state.colorTexture = inputBuffer->colorTexture();
    state.depthTexture = inputBuffer->depthTexture();
    state.colorTextureMinFilter = minFilter;
    state.colorTextureMagFilter = magFilter;
    const auto w = static_cast<GLsizei>(framebuffer->width);
    const auto h = static_cast<GLsizei>(framebuffer->height);
    // The scissor and viewport are set directly rather than through beginScreenDraw, because the
    // target is not the size of the view.
    gl.glScissor(0, 0, w, h);
    gl.glViewport(0, 0, w, h);
    gl.glDisable(GL_DEPTH_TEST);
    shader->bind();
    drawSurface(*shader, state, *surface);
    shader->unbind();
    gl.glEnable(GL_DEPTH_TEST);
    framebuffer->unbind();

    gl.glActiveTexture(GL_TEXTURE0);
    gl.glBindTexture(GL_TEXTURE_2D, framebuffer->colorTexture());
    // Building the mipmap chain averages the image down level by level, so the single texel of
    // maxLevel holds the average.
    gl.glGenerateMipmap(GL_TEXTURE_2D);
    // Starting at NaN means a read that writes nothing leaves NaN instead of a number from an
    // earlier frame.
    float value = std::numeric_limits<float>::quiet_NaN();
    gl.glGetTexImage(GL_TEXTURE_2D, maxLevel, GL_RED, GL_FLOAT, &value);
    averageLuminance = value;
    gl.glBindTexture(GL_TEXTURE_2D, 0);
}

// ---- PostProcRenderer -----------------------------------------------------------

namespace {
// The colour format of the chain's buffers: RGBA16F, so that HDR values survive
// until tone mapping.
constexpr std::uint32_t chainFormat = 10;
}  // namespace

PostProcRenderer::PostProcRenderer(const RenderHost* host, ostrel::Owner* owner) : Renderer(host, owner) {
    // Both sizes are at least 1, so a zero-sized window still yields framebuffers that can be
    // created.
    const std::uint32_t w = atLeastOne(view->width);
    const std::uint32_t h = atLeastOne(view->height);
    surface = new ScreenSurface(this);
    doubleBuffer = new DoubleBuffer(this);
    workBuffer = new Framebuffer(w, h, chainFormat, false, this);
    scaledBuffer = new Framebuffer(scaled(w, glowScale), scaled(h, glowScale), chainFormat, false, this);
    // The glow buffers copy scaledBuffer's size after its rounding, so all three match exactly.
    glowBufferA = new Framebuffer(scaledBuffer->width, scaledBuffer->height, chainFormat, false, this);
    glowBufferB = new Framebuffer(scaledBuffer->width, scaledBuffer->height, chainFormat, false, this);
    // The glow passes draw with this view, so their viewport matches the scaled buffers rather
    // than the window.
    glowView = new RenderView(0, 0, scaledBuffer->width, scaledBuffer->height, this);

    dofShader = new DepthOfFieldShader(this);
    brightPassShader = new BrightPassShader(this);
    glowShader = new GlowShader(this);
    motionBlurShader = new MotionBlurShader(this);
    lensDistortionShader = new LensDistortionShader(this);
    switchShader = new FXAAShader(this);
    tonemapShader = new TonemapShader(this);
    extraShader = new FilmGrainShader(this);
    sharpeningShader = new SharpeningShader(this);
    colorGradingShader = new ColorGradingShader(this);

    // Every call appends a pass to the pipeline, so the order of these calls is the order of the
    // chain.
    const auto chainPass = [this](Shader* shader, bool active) {
        FilterPass* pass = addFilterPass(shader);
        pass->active = active;
        return pass;
    };
    filterPass1 = chainPass(dofShader, false);
    filterPass2 = chainPass(motionBlurShader, false);
    filterPass3 = chainPass(lensDistortionShader, false);

    // The bright pass writes into scaledBuffer rather than the double buffer, so render does not
    // swap after it.
    brightPass = new FilterPass(pipeline, brightPassShader, surface);
    brightPass->view = glowView;
    brightPass->inputBuffer = doubleBuffer;
    brightPass->outputBuffer = scaledBuffer;
    blurPass = new BlurPass(pipeline, surface);
    blurPass->view = glowView;
    blurPass->inputBuffer = scaledBuffer;
    blurPass->secondBuffer = glowBufferB;
    blurPass->outputBuffer = glowBufferA;
    // The glow pass reads and writes the double buffer and adds glowBufferA, the blur's result,
    // through its shader.
    glowPass = new FilterPass(pipeline, glowShader, surface);
    glowPass->view = view;
    glowPass->inputBuffer = doubleBuffer;
    glowPass->outputBuffer = doubleBuffer;
    glowShader->blurredBuffer = glowBufferA;
    // This deactivates all three glow passes together and records the flag that glowEnabled
    // returns.
    setGlowEnabled(false);

    luminancePass = new LuminancePass(pipeline, surface);
    luminancePass->view = view;
    luminancePass->inputBuffer = doubleBuffer;
    luminancePass->active = false;
    // The luminance pass sits before tone mapping in the pipeline, so the value the tonemap shader
    // reads comes from the same frame's image.
    tonemapShader->luminanceSource = &luminancePass->averageLuminance;

    filterPass4 = chainPass(tonemapShader, true);
    filterPass5 = chainPass(colorGradingShader, true);
    filterPass6 = chainPass(sharpeningShader, false);
    filterPass7 = chainPass(switchShader, false);
}

// Every pass made here writes into the double buffer, so render swaps after each of them.
FilterPass* PostProcRenderer::addFilterPass(Shader* shader) {
    auto* pass = new FilterPass(pipeline, shader, surface);
    pass->view = view;
    pass->inputBuffer = doubleBuffer;
    pass->outputBuffer = doubleBuffer;
    return pass;
}

void PostProcRenderer::setFilterPass1Enabled(bool enabled) {
    filterPass1Enabled_ = enabled;
    filterPass1->active = enabled;
}

void PostProcRenderer::setFilterPass2Enabled(bool enabled) {
    filterPass2Enabled_ = enabled;
    filterPass2->active = enabled;
}

void PostProcRenderer::setGlowEnabled(bool enabled) {
    glowEnabled_ = enabled;
    brightPass->active = enabled;
    blurPass->active = enabled;
    glowPass->active = enabled;
}

bool PostProcRenderer::loadColorLookupTable(AssetManager* assetManager, std::string_view fileName) {
    // Without a manager, the result is false and the current table stays unchanged.
    if (assetManager == nullptr) return false;
    // The previous table belongs to its asset (and so to the asset manager):
    // it is only forgotten here, never deleted.
    auto* asset = dynamic_cast<TextureAsset*>(assetManager->getAsset(fileName));
    if (asset == nullptr) {
        asset = new TextureAsset(assetManager);
        asset->generateMipmaps = false;
        asset->kind = TextureAssetKind::lookUpTable;
        asset->size3D = 64;
        assetManager->addAndLoadAssetNow(asset, fileName);
    }
    Texture* texture = asset->texture;
    // A missing or invalid texture returns false before colorLookupTable is touched, so the
    // previous table stays in use.
    if (texture == nullptr || !texture->valid()) return false;
    texture->useMipmaps = false;
    texture->minFilter = GL_LINEAR;
    texture->magFilter = GL_LINEAR;
    texture->wrapS = GL_CLAMP_TO_EDGE;
    texture->wrapT = GL_CLAMP_TO_EDGE;
    texture->wrapR = GL_CLAMP_TO_EDGE;
    lutTexture = texture;
    // The colour grading shader receives this table at the next update, not immediately.
    colorLookupTable = texture;
    return true;
}

void PostProcRenderer::update(Time t) {
    // The base update runs first; the settings copied below take effect in the frame's render.
    Renderer::update(t);
    brightPassShader->setThreshold(glowThreshold);
    glowShader->intensity->set(glowIntensity);
    blurPass->iterations = glowRadius;
    // Each update resets the luminance pass's active flag from autoExposure, overriding any direct
    // change to it.
    luminancePass->active = autoExposure;
    tonemapShader->autoExposure = autoExposure;
    tonemapShader->mode->set(tonemapper);
    // While automatic exposure is on the shader's own exposure keeps adapting.
    if (!autoExposure) tonemapShader->exposure = exposure;
    tonemapShader->keyValue = keyValue;
    tonemapShader->adaptationSpeed = exposureAdaptationSpeed;
    tonemapShader->tonemapSwitch->set(tonemapSwitch ? 1 : 0);
    tonemapShader->tonemapFactor->set(tonemapFactor);
    tonemapShader->tonemapVector->set(
        ostrel::Color4f(tonemapVector.x, tonemapVector.y, tonemapVector.z, tonemapVector.w));
    motionBlurShader->sampleCount = motionBlurSamples;
    motionBlurShader->currentFramerate = 60.0f;
    motionBlurShader->targetFramerate = static_cast<float>(motionBlurFramerate);
    motionBlurShader->values =
        ostrel::Color4f(motionBlurValues.x, motionBlurValues.y, motionBlurValues.z, motionBlurValues.w);
    lensDistortionShader->values = lensDistortionValues;
    dofShader->settings = dofSettings;
    switchShader->enabled->set(switchShaderFlag ? 1 : 0);
    colorGradingShader->lookupTable = colorLookupTable;
    // Each update forces the table back to no mipmaps, even if something else changed it.
    if (colorLookupTable != nullptr) colorLookupTable->useMipmaps = false;
    sharpeningShader->setStrength(sharpeningStrength);
}

void PostProcRenderer::render() {
    // Without an input nothing happens, and the output buffer is not bound.
    if (inputBuffer == nullptr) return;
    if (outputBuffer != nullptr) outputBuffer->bind();
    doubleBuffer->readBuffer = inputBuffer;
    doubleBuffer->writeBuffer = workBuffer;
    // These are reset every frame. With two chain passes: input → work, swap (read work); work →
    // input, swap (read input).
    doubleBuffer->depthSource = inputBuffer;
    const GLint filter = linearFiltering ? GL_LINEAR : GL_NEAREST;
    // The pipeline's own render is not used here, because the filters have to be set and the
    // double buffer swapped between passes.
    for (std::size_t i = 0; i < pipeline->passes.length(); ++i) {
        RenderPass* pass = pipeline->passes[i];
        if (!pass->active) continue;
        // BlurPass also passes this cast and gets the filters, but its output is glowBufferA, so
        // no swap follows it; LuminancePass is drawn plainly.
        auto* filterPass = dynamic_cast<FilterPass*>(pass);
        if (filterPass == nullptr) {
            pass->render();
            continue;
        }
        filterPass->minFilter = filter;
        filterPass->magFilter = filter;
        filterPass->render();
        // The swap depends only on where the pass writes, so the next pass reads this one's
        // result.
        if (filterPass->outputBuffer == doubleBuffer) doubleBuffer->swap();
    }
    if (outputBuffer != nullptr) outputBuffer->unbind();
}

void PostProcRenderer::setViewport(std::int32_t x, std::int32_t y, std::uint32_t width,
                                   std::uint32_t height) {
    Renderer::setViewport(x, y, width, height);
    scaledBuffer->resize(scaled(width, glowScale), scaled(height, glowScale));
    glowBufferA->resize(scaledBuffer->width, scaledBuffer->height);
    glowBufferB->resize(scaledBuffer->width, scaledBuffer->height);
    glowView->resize(scaledBuffer->width, scaledBuffer->height);
    // The view's size is read after the base call has applied the new rectangle.
    workBuffer->resize(atLeastOne(view->width), atLeastOne(view->height));
}

}  // namespace corvale
