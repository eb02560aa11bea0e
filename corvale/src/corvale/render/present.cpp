/*
 * Copies an input framebuffer's colour to the current target in one full-screen draw, with its
 * depth bound alongside. PresentRenderer::render writes its nearestFiltering and presentValue into
 * the shader's fields and then runs the base render. During the pipeline, PresentPass binds the
 * shader, and bindParameters uploads those fields and binds both textures before ScreenSurface
 * draws the quad. setInputBuffer keeps the renderer's pointer and the pass's pointer in step.
 */
#include <corvale/render/present.h>

#include <corvale/graphics/framebuffer.h>
#include <corvale/graphics/state.h>
#include <corvale/render/screensurface.h>
#include <corvale/render/view.h>

namespace corvale {

// ---- PresentShader --------------------------------------------------------------

PresentShader::PresentShader(ostrel::Owner* owner)
    : ScreenShader(fragmentPath, owner, "corvale.render.present.PresentShader") {
    nearestParameter = intParameter("nearest", 0);
    valueParameter = floatParameter("presentValue", 1.0f);
    // Unit 1 here must match the unit that bindParameters binds the depth texture to.
    depthBuffer = sampler("depthBuffer", 1);
}

void PresentShader::bindParameters(GraphicsState* state) {
    // Without a linked program there are no uniforms to set, so no textures are bound either.
    if (programName() == 0) return;
    nearestParameter->set(nearest ? 1 : 0);
    valueParameter->set(value);
    // Colour is sampled with the filters PresentRenderer::render chose, so nearest mode changes
    // the texture sampling as well as the shader flag.
    bindUnitFiltered(0, state->colorTexture, minFilter, magFilter);
    bindUnit(1, GL_TEXTURE_2D, state->depthTexture);
    ScreenShader::bindParameters(state);
}

// ---- PresentPass ----------------------------------------------------------------

PresentPass::PresentPass(RenderPipeline* pipeline, ScreenSurface* surface)
    : RenderPass(pipeline), surface(surface), shader(new PresentShader(this)) {}

void PresentPass::render() {
    if (inputBuffer == nullptr || view == nullptr || surface == nullptr) return;
    // Renderer::render copies the renderer's outputBuffer into pipeline->outputBuffer just before
    // the passes run.
    Framebuffer* target = pipeline->outputBuffer;
    if (target != nullptr) target->bind();
    state.colorTexture = inputBuffer->colorTexture();
    state.depthTexture = inputBuffer->depthTexture();
    const auto w = static_cast<GLsizei>(view->width);
    const auto h = static_cast<GLsizei>(view->height);
    gl.glScissor(view->x, view->y, w, h);
    gl.glViewport(view->x, view->y, w, h);
    shader->bind();
    shader->bindParameters(&state);
    surface->render(&state);
    shader->unbindParameters(&state);
    shader->unbind();
    if (target != nullptr) target->unbind();
}

// ---- PresentRenderer ------------------------------------------------------------

PresentRenderer::PresentRenderer(const RenderHost* host, ostrel::Owner* owner)
    : Renderer(host, owner), surface(new ScreenSurface(this)) {
    presentPass = new PresentPass(pipeline, surface);
    // The pass shares the renderer's view object, so Renderer::setViewport also moves this pass's
    // scissor and viewport.
    presentPass->view = view;
}

void PresentRenderer::setInputBuffer(Framebuffer* buffer) {
    inputBuffer_ = buffer;
    // PresentPass reads only its own pointer, so both copies have to be set together.
    presentPass->inputBuffer = buffer;
}

void PresentRenderer::render() {
    PresentShader& shader = *presentPass->shader;
    shader.nearest = nearestFiltering;
    shader.value = presentValue;
    // Linear again once nearest filtering is turned off.
    const GLint filter = nearestFiltering ? GL_NEAREST : GL_LINEAR;
    shader.minFilter = filter;
    shader.magFilter = filter;
    Renderer::render();
}

}  // namespace corvale
