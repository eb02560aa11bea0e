#pragma once
// Framebuffer: an off-screen target with one colour texture in one of twelve
// formats and an optional combined depth-stencil texture. Screen-space passes,
// post-processing and the present renderer read and write images through it.
//
// Rules:
// - every texture name changes on resize (the objects are remade): read
//   colorTexture() and depthTexture() again after it;
// - a size of 0 or beyond the driver's maxima, or an unknown format code, is
//   refused with a logged error before anything is made: the framebuffer then
//   holds no objects (names 0) and is not complete;
// - a framebuffer that fails its completeness check is logged and deleted
//   (its name becomes 0) while its textures stay; isComplete() tells the two
//   apart, and bind() then binds the default framebuffer, so nothing raises a
//   GL error;
// - the objects go with release (the destructor's), while the context exists.

#include <corvale/graphics/globject.h>

#include <ostrel/memory/owner.h>

#include <cstdint>

namespace corvale {

// The three values glTexImage2D takes for one colour format.
struct ColorFormat {
    GLenum internalFormat = 0;
    GLenum pixelFormat = 0;
    GLenum pixelType = 0;
};

namespace framebuffer {

// Colour format codes: 0 R8, 1 R16F, 2 R32F, 3 RG8, 4 RG16F, 5 RG32F, 6 RGB8,
// 7 RGB16F, 8 RGB32F, 9 RGBA8, 10 RGBA16F, 11 RGBA32F.
inline constexpr std::uint32_t formatCount = 12;
// The formats of a code; zeros above 11.
ColorFormat colorFormat(std::uint32_t code) noexcept;
// The combined depth-stencil target.
inline constexpr ColorFormat depthStencilFormat{GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8};

// Whether a width × height render target can be made: both sides at least 1
// and within GL_MAX_TEXTURE_SIZE and the framebuffer maxima. Otherwise logs
// "<who> failed: size <w>x<h> refused" and gives false. Needs a context.
bool sizeAllowed(const char* who, std::uint32_t width, std::uint32_t height) noexcept;

// A 2D texture of one level with no data, on GL_TEXTURE0: min and mag filter
// as given, clamp to edge on S and T. The binding goes back to 0.
GlTexture makeTargetTexture(const ColorFormat& format, std::uint32_t width, std::uint32_t height,
                            GLint filter) noexcept;

// glBindFramebuffer outside the render pipeline's draw-binding cache
// (bindDrawFramebuffer), which is told to forget what it bound last unless
// only the read binding changes. Every binding and deletion of a framebuffer
// here goes through it or forgetDrawBinding.
void bindFramebuffer(GLenum target, GLuint name) noexcept;
void forgetDrawBinding() noexcept;

// The framebuffer bound as GL_FRAMEBUFFER is checked; on failure logs
// "<who> failed: framebuffer status = <decimal status>" and gives false.
bool checkStatus(const char* who) noexcept;

}  // namespace framebuffer

class Framebuffer : public ostrel::Owner {
public:
    // Registers with the owner, then init.
    Framebuffer(std::uint32_t width, std::uint32_t height, std::uint32_t format, bool depth,
                ostrel::Owner* owner);
    ~Framebuffer() override;
    Framebuffer(const Framebuffer&) = delete;
    Framebuffer& operator=(const Framebuffer&) = delete;

    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t format = 0;
    bool depth = false;

    // Stores the four values, then createFramebuffer.
    virtual void init(std::uint32_t width, std::uint32_t height, std::uint32_t format, bool depth);
    // Releases the old objects and makes the textures and the framebuffer.
    virtual void createFramebuffer();
    // Deletes the framebuffer and both textures; every name becomes 0.
    virtual void releaseFramebuffer();
    virtual GLuint colorTexture() const { return colorTexture_.name(); }
    // 0 without depth.
    virtual GLuint depthTexture() const { return depthTexture_.name(); }
    // Binds it as GL_DRAW_FRAMEBUFFER (0 when it is not complete).
    virtual void bind();
    // Binds GL_DRAW_FRAMEBUFFER 0.
    virtual void unbind();
    // Stores the size and makes everything again (even at the same size).
    virtual void resize(std::uint32_t width, std::uint32_t height);
    // Copies the colour of (0, 0, width, height) into the bound draw
    // framebuffer at the same place, nearest; read framebuffer 0 afterwards.
    // Nothing when this framebuffer is not complete.
    virtual void blitColorBuffer();
    // The same for depth and stencil; only with the depth flag.
    virtual void blitDepthBuffer();

    GLuint framebufferName() const noexcept { return framebuffer_.name(); }
    // The framebuffer exists and passed its completeness check.
    bool isComplete() const noexcept { return framebuffer_.name() != 0; }

protected:
    // Registers with the owner and makes nothing: for a derived class that
    // calls init itself, once it is fully constructed.
    explicit Framebuffer(ostrel::Owner* owner);

    GlTexture colorTexture_;
    GlTexture depthTexture_;
    GlFramebuffer framebuffer_;

private:
    void blit(GLbitfield mask);
};

}  // namespace corvale
