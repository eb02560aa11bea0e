/*
 * Builds off-screen render targets. Helpers pick a colour format by code, check sizes against
 * driver limits, make empty clamped textures and route framebuffer bindings past the pipeline's
 * draw-binding cache. Framebuffer keeps its size, format and depth flag, and createFramebuffer
 * remakes all objects from them, so init and resize only store values and call it. A refused size
 * or format leaves no objects. A failed completeness check keeps the textures but drops the
 * framebuffer name, which bind and the blits treat as not complete.
 */
#include <corvale/graphics/framebuffer.h>

#include <corvale/core/logger.h>
#include <corvale/render/pipeline.h>

#include <algorithm>
#include <array>

namespace corvale {

namespace {

// Indexed by format code, so the order must match the code list in the header; each entry holds
// what glTexImage2D takes.
constexpr std::array<ColorFormat, framebuffer::formatCount> colorFormats{{
    {GL_R8, GL_RED, GL_UNSIGNED_BYTE},
    {GL_R16F, GL_RED, GL_FLOAT},
    {GL_R32F, GL_RED, GL_FLOAT},
    {GL_RG8, GL_RG, GL_UNSIGNED_BYTE},
    {GL_RG16F, GL_RG, GL_FLOAT},
    {GL_RG32F, GL_RG, GL_FLOAT},
    {GL_RGB8, GL_RGB, GL_UNSIGNED_BYTE},
    {GL_RGB16F, GL_RGB, GL_FLOAT},
    {GL_RGB32F, GL_RGB, GL_FLOAT},
    {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE},
    {GL_RGBA16F, GL_RGBA, GL_FLOAT},
    {GL_RGBA32F, GL_RGBA, GL_FLOAT},
}};

// Reads one integer limit; a negative reading becomes 0, and a limit of 0 makes sizeAllowed refuse
// every size.
std::uint32_t glLimit(GLenum name) noexcept {
    GLint value = 0;
    gl.glGetIntegerv(name, &value);
    return static_cast<std::uint32_t>(std::max(value, 0));
}

}  // namespace

ColorFormat framebuffer::colorFormat(std::uint32_t code) noexcept {
    // An out-of-range code gives all zeros instead of reading past the table; createFramebuffer
    // refuses such a code before reaching this.
    return code < formatCount ? colorFormats[code] : ColorFormat{};
}

bool framebuffer::sizeAllowed(const char* who, std::uint32_t width, std::uint32_t height) noexcept {
    const std::uint32_t textureLimit = glLimit(GL_MAX_TEXTURE_SIZE);
    // Each side is bounded by the smaller of the texture limit and its framebuffer limit: with a
    // texture limit of 8192 and a width limit of 16384, a width of 10000 is refused.
    const std::uint32_t widthLimit = std::min(textureLimit, glLimit(GL_MAX_FRAMEBUFFER_WIDTH));
    const std::uint32_t heightLimit = std::min(textureLimit, glLimit(GL_MAX_FRAMEBUFFER_HEIGHT));
    if (width >= 1 && height >= 1 && width <= widthLimit && height <= heightLimit) return true;
    logger::logError(who, " failed: size ", width, "x", height, " refused (1 to ", widthLimit, "x",
                     heightLimit, ")");
    return false;
}

GlTexture framebuffer::makeTargetTexture(const ColorFormat& format, std::uint32_t width, std::uint32_t height,
                                         GLint filter) noexcept {
    GlTexture texture = GlTexture::generate();
    // Leaves GL_TEXTURE0 as the active unit; the null data pointer allocates storage without
    // uploading pixels.
    gl.glActiveTexture(GL_TEXTURE0);
    gl.glBindTexture(GL_TEXTURE_2D, texture.name());
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    gl.glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(format.internalFormat), static_cast<GLsizei>(width),
                    static_cast<GLsizei>(height), 0, format.pixelFormat, format.pixelType, nullptr);
    gl.glBindTexture(GL_TEXTURE_2D, 0);
    return texture;
}

void framebuffer::bindFramebuffer(GLenum target, GLuint name) noexcept {
    gl.glBindFramebuffer(target, name);
    // GL_FRAMEBUFFER and GL_DRAW_FRAMEBUFFER both change the draw binding, so the cache must
    // forget; a read-only bind leaves it valid.
    if (target != GL_READ_FRAMEBUFFER) forgetDrawFramebuffer();
}

void framebuffer::forgetDrawBinding() noexcept {
    forgetDrawFramebuffer();
}

bool framebuffer::checkStatus(const char* who) noexcept {
    const GLenum status = gl.glCheckFramebufferStatus(GL_FRAMEBUFFER);
    if (status == GL_FRAMEBUFFER_COMPLETE) return true;
    logger::logError(who, " failed: framebuffer status = ", status);
    return false;
}

Framebuffer::Framebuffer(std::uint32_t width, std::uint32_t height, std::uint32_t format, bool depth,
                         ostrel::Owner* owner)
    : ostrel::Owner(owner) {
    // Not virtual here: a derived class's override cannot run before it exists.
    Framebuffer::init(width, height, format, depth);
}

Framebuffer::Framebuffer(ostrel::Owner* owner) : ostrel::Owner(owner) {}

Framebuffer::~Framebuffer() {
    Framebuffer::releaseFramebuffer();
}

void Framebuffer::init(std::uint32_t w, std::uint32_t h, std::uint32_t f, bool d) {
    // createFramebuffer reads only these fields, so they are stored first; called after
    // construction, a derived override runs.
    width = w;
    height = h;
    format = f;
    depth = d;
    createFramebuffer();
}

void Framebuffer::createFramebuffer() {
    static constexpr const char* who = "Framebuffer.createFramebuffer";
    // Releasing first means every early return below leaves no objects at all, never a mix of old
    // and new.
    releaseFramebuffer();
    // An unknown code would hand 0 formats to glTexImage2D, a GL error: refused.
    if (format >= framebuffer::formatCount) {
        logger::logError(who, " failed: unknown colour format code ", format);
        return;
    }
    if (!framebuffer::sizeAllowed(who, width, height)) return;

    colorTexture_ =
        framebuffer::makeTargetTexture(framebuffer::colorFormat(format), width, height, GL_LINEAR);
    if (depth)
        depthTexture_ =
            framebuffer::makeTargetTexture(framebuffer::depthStencilFormat, width, height, GL_NEAREST);

    framebuffer_ = GlFramebuffer::generate();
    // Bound as GL_FRAMEBUFFER because checkStatus inspects that target; the binding returns to 0
    // before the name may be released.
    framebuffer::bindFramebuffer(GL_FRAMEBUFFER, framebuffer_.name());
    gl.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colorTexture_.name(), 0);
    if (depth)
        gl.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_TEXTURE_2D,
                                  depthTexture_.name(), 0);
    const GLenum drawBuffer = GL_COLOR_ATTACHMENT0;
    gl.glDrawBuffers(1, &drawBuffer);
    const bool complete = framebuffer::checkStatus(who);
    framebuffer::bindFramebuffer(GL_FRAMEBUFFER, 0);
    // The textures stay; the name goes to 0 so that no later call reaches a
    // deleted (and perhaps reused) name.
    if (!complete) framebuffer_.release();
}

void Framebuffer::releaseFramebuffer() {
    // A bound framebuffer that is deleted leaves the default one bound.
    if (framebuffer_) framebuffer::forgetDrawBinding();
    framebuffer_.release();
    colorTexture_.release();
    depthTexture_.release();
}

void Framebuffer::bind() {
    framebuffer::bindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffer_.name());
}

void Framebuffer::unbind() {
    framebuffer::bindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
}

void Framebuffer::resize(std::uint32_t w, std::uint32_t h) {
    // The size is stored even when createFramebuffer refuses it, so the fields can differ from
    // what exists; isComplete tells which.
    width = w;
    height = h;
    createFramebuffer();
}

void Framebuffer::blit(GLbitfield mask) {
    if (!isComplete()) return;
    const auto w = static_cast<GLint>(width);
    const auto h = static_cast<GLint>(height);
    // Set directly: the read binding does not affect the draw-binding cache, and the destination
    // is whatever draw framebuffer the caller bound.
    gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer_.name());
    // GL requires nearest filtering when the mask holds depth or stencil bits; the rectangles are
    // equal, so nothing is scaled.
    gl.glBlitFramebuffer(0, 0, w, h, 0, 0, w, h, mask, GL_NEAREST);
    gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
}

void Framebuffer::blitColorBuffer() {
    blit(GL_COLOR_BUFFER_BIT);
}

void Framebuffer::blitDepthBuffer() {
    if (depth) blit(GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
}

}  // namespace corvale
