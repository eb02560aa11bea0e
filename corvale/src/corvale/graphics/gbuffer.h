#pragma once
// GBuffer: the deferred renderer's geometry buffer — one framebuffer with six
// colour targets and a depth-stencil texture. The geometry, terrain and decal
// passes write surface attributes into it; the lighting passes read them.
//
// Targets: 0 base colour (RGBA8), 1 normal (RGB16F), 2 material terms
// (RGBA8), 3 emission (RGB16F), 4 screen-space velocity (RGB16F), 5 the colour
// texture of the radiance buffer handed in at construction (not owned: it
// belongs to that framebuffer and is never deleted here); depth-stencil
// DEPTH24_STENCIL8. All of them linear, clamped to the edge, one level.
//
// Like Framebuffer: every name changes on resize; a refused size makes nothing;
// a failed completeness check deletes the framebuffer (name 0, isComplete()
// false) and keeps the textures. The radiance buffer's texture is attached as
// it is when the G-buffer is made or resized, so whoever resizes both resizes
// the radiance buffer first. Without a radiance buffer target 5 stays empty
// (logged).

#include <corvale/graphics/globject.h>

#include <ostrel/memory/owner.h>

#include <cstdint>

namespace corvale {

class Framebuffer;

class GBuffer : public ostrel::Owner {
public:
    static constexpr int colorTargets = 6;

    // Registers with the owner, keeps the size and the radiance buffer, then
    // createFramebuffer.
    GBuffer(std::uint32_t width, std::uint32_t height, Framebuffer* radianceBuffer, ostrel::Owner* owner);
    ~GBuffer() override;
    GBuffer(const GBuffer&) = delete;
    GBuffer& operator=(const GBuffer&) = delete;

    std::uint32_t width = 0;
    std::uint32_t height = 0;
    Framebuffer* radianceBuffer = nullptr;

    // Releases the old objects and makes the six textures and the framebuffer.
    virtual void createFramebuffer();
    // Deletes the framebuffer and the six owned textures; names become 0.
    virtual void releaseFramebuffer();
    // Binds it (0 when not complete), or 0, as GL_DRAW_FRAMEBUFFER.
    virtual void bind();
    virtual void unbind();
    // Depth and the six colour targets (radiance included) to 0; the stencil
    // is kept. Binds draw framebuffer 0 afterwards; the scissor box and the
    // viewport are left covering the G-buffer.
    virtual void clear();
    // Stores the size and makes everything again.
    virtual void resize(std::uint32_t width, std::uint32_t height);

    GLuint framebuffer() const noexcept { return framebuffer_.name(); }
    GLuint colorTexture() const noexcept { return colorTexture_.name(); }
    GLuint depthTexture() const noexcept { return depthTexture_.name(); }
    GLuint normalTexture() const noexcept { return normalTexture_.name(); }
    GLuint pbrTexture() const noexcept { return pbrTexture_.name(); }
    GLuint emissionTexture() const noexcept { return emissionTexture_.name(); }
    GLuint velocityTexture() const noexcept { return velocityTexture_.name(); }
    bool isComplete() const noexcept { return framebuffer_.name() != 0; }

private:
    GlFramebuffer framebuffer_;
    GlTexture colorTexture_;
    GlTexture depthTexture_;
    GlTexture normalTexture_;
    GlTexture pbrTexture_;
    GlTexture emissionTexture_;
    GlTexture velocityTexture_;
};

}  // namespace corvale
