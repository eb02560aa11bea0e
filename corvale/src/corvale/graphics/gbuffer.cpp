/*
 * Builds a multi-target framebuffer: five owned colour textures plus the radiance buffer's colour
 * texture as colour attachments, and an owned depth-stencil texture. The constructor and resize
 * both go through createFramebuffer, which remakes everything from width and height. clear zeroes
 * every target, and release deletes only what the G-buffer made.
 */
#include <corvale/graphics/gbuffer.h>

#include <corvale/core/logger.h>
#include <corvale/graphics/framebuffer.h>

#include <array>

namespace corvale {

namespace {

constexpr ColorFormat rgba8{GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE};
// Used for both normals and velocity.
constexpr ColorFormat rgb16f{GL_RGB16F, GL_RGB, GL_FLOAT};
// Legal with no data: the pixel format only describes data that is not given.
constexpr ColorFormat emissionFormat{GL_RGB16F, GL_RGBA, GL_FLOAT};

}  // namespace

GBuffer::GBuffer(std::uint32_t w, std::uint32_t h, Framebuffer* radiance, ostrel::Owner* owner)
    : ostrel::Owner(owner), width(w), height(h), radianceBuffer(radiance) {
    GBuffer::createFramebuffer();
}

GBuffer::~GBuffer() {
    GBuffer::releaseFramebuffer();
}

void GBuffer::createFramebuffer() {
    static constexpr const char* who = "GBuffer.createFramebuffer";
    // A refused size leaves nothing, since the old objects are already gone.
    releaseFramebuffer();
    if (!framebuffer::sizeAllowed(who, width, height)) return;

    colorTexture_ = framebuffer::makeTargetTexture(rgba8, width, height, GL_LINEAR);
    depthTexture_ = framebuffer::makeTargetTexture(framebuffer::depthStencilFormat, width, height, GL_LINEAR);
    normalTexture_ = framebuffer::makeTargetTexture(rgb16f, width, height, GL_LINEAR);
    pbrTexture_ = framebuffer::makeTargetTexture(rgba8, width, height, GL_LINEAR);
    emissionTexture_ = framebuffer::makeTargetTexture(emissionFormat, width, height, GL_LINEAR);
    velocityTexture_ = framebuffer::makeTargetTexture(rgb16f, width, height, GL_LINEAR);

    framebuffer_ = GlFramebuffer::generate();
    framebuffer::bindFramebuffer(GL_FRAMEBUFFER, framebuffer_.name());
    // The owned colour textures take attachments from 0 upward in this order; the depth texture
    // goes separately to the depth-stencil point.
    const std::array<GLuint, colorTargets - 1> owned{colorTexture_.name(), normalTexture_.name(),
                                                     pbrTexture_.name(), emissionTexture_.name(),
                                                     velocityTexture_.name()};
    for (std::size_t i = 0; i < owned.size(); ++i)
        gl.glFramebufferTexture2D(GL_FRAMEBUFFER, static_cast<GLenum>(GL_COLOR_ATTACHMENT0 + i),
                                  GL_TEXTURE_2D, owned[i], 0);
    // The radiance texture is borrowed, not owned, and its name is read only here: after that
    // buffer is resized, this G-buffer must be remade to attach the new name.
    const GLuint radiance = radianceBuffer != nullptr ? radianceBuffer->colorTexture() : 0;
    if (radiance != 0)
        gl.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT5, GL_TEXTURE_2D, radiance, 0);
    else
        logger::logError(who, ": no radiance buffer texture, colour target 5 stays empty");
    gl.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_TEXTURE_2D,
                              depthTexture_.name(), 0);
    std::array<GLenum, colorTargets> drawBuffers{};
    // Fragment output i writes attachment i, the radiance texture included.
    for (int i = 0; i < colorTargets; ++i) drawBuffers[i] = static_cast<GLenum>(GL_COLOR_ATTACHMENT0 + i);
    gl.glDrawBuffers(colorTargets, drawBuffers.data());
    const bool complete = framebuffer::checkStatus(who);
    framebuffer::bindFramebuffer(GL_FRAMEBUFFER, 0);
    if (!complete) framebuffer_.release();
}

void GBuffer::releaseFramebuffer() {
    // Forgets the cache only when a framebuffer exists to delete; the radiance texture is left to
    // its own buffer.
    if (framebuffer_) framebuffer::forgetDrawBinding();
    framebuffer_.release();
    colorTexture_.release();
    depthTexture_.release();
    normalTexture_.release();
    pbrTexture_.release();
    emissionTexture_.release();
    velocityTexture_.release();
}

void GBuffer::bind() {
    framebuffer::bindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffer_.name());
}

void GBuffer::unbind() {
    framebuffer::bindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
}

void GBuffer::clear() {
    // Clearing the default framebuffer's colour buffers by index would be a GL error.
    if (!isComplete()) return;
    const auto w = static_cast<GLsizei>(width);
    const auto h = static_cast<GLsizei>(height);
    framebuffer::bindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffer_.name());
    // Scissor and viewport cover the whole target so the clear reaches every pixel; both stay set
    // afterwards.
    gl.glScissor(0, 0, w, h);
    gl.glViewport(0, 0, w, h);
    // Only depth is cleared here, not stencil.
    gl.glClear(GL_DEPTH_BUFFER_BIT);
    const std::array<GLfloat, 4> zero{0.0f, 0.0f, 0.0f, 0.0f};
    // Each draw buffer, the borrowed radiance texture included, is cleared to zero.
    for (GLint i = 0; i < colorTargets; ++i) gl.glClearBufferfv(GL_COLOR, i, zero.data());
    framebuffer::bindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
}

void GBuffer::resize(std::uint32_t w, std::uint32_t h) {
    // Stored even when refused, as in Framebuffer::resize.
    width = w;
    height = h;
    createFramebuffer();
}

}  // namespace corvale
