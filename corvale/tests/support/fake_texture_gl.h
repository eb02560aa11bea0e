#pragma once
// The OpenGL calls a font makes for its glyph textures (names, parameters, the
// unpack alignment, uploads, deletion), answered without a context. Each live
// texture keeps a copy of its texels, as a driver holds them, until it is
// deleted, so that the heap a font holds counts its textures too. Lets fonts
// load glyphs (loadGlyph, preloadASCII, glyphFor) where there is no OpenGL: in
// headless tests and in the fuzz programs. Installs itself in the process's
// table while it lives (the table before is restored after); one at a time.

#include <corvale/core/gl_loader.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <vector>

namespace corvale::testsupport {

class FakeTextureGl {
public:
    struct Texture {
        std::uint32_t width = 0, height = 0;
        std::vector<std::uint8_t> texels;  // GL_RG8 rows, tightly packed
    };

    FakeTextureGl() : saved_(gl) {
        current_ = this;
        gl = GlFunctions{};
        gl.glGetError = [] { return GLenum{GL_NO_ERROR}; };  // the context is alive
        gl.glGenTextures = [](GLsizei n, GLuint* names) {
            for (GLsizei i = 0; i < n; ++i) {
                names[i] = current_->next_++;
                current_->textures[names[i]];
            }
        };
        gl.glDeleteTextures = [](GLsizei n, const GLuint* names) {
            for (GLsizei i = 0; i < n; ++i) current_->textures.erase(names[i]);
        };
        gl.glBindTexture = [](GLenum, GLuint name) { current_->bound_ = name; };
        gl.glTexParameteri = [](GLenum, GLenum, GLint) {};
        gl.glGetIntegerv = [](GLenum name, GLint* value) {
            if (name == GL_UNPACK_ALIGNMENT) *value = current_->alignment_;
        };
        gl.glPixelStorei = [](GLenum name, GLint value) {
            if (name == GL_UNPACK_ALIGNMENT) current_->alignment_ = value;
        };
        gl.glTexImage2D = [](GLenum, GLint, GLint, GLsizei width, GLsizei height, GLint, GLenum, GLenum,
                             const void* data) {
            Texture& texture = current_->textures[current_->bound_];
            texture.width = static_cast<std::uint32_t>(width);
            texture.height = static_cast<std::uint32_t>(height);
            // Rows of 2 × width bytes, padded to the unpack alignment.
            const std::size_t row = std::size_t{texture.width} * 2;
            const std::size_t a = static_cast<std::size_t>(current_->alignment_);
            const std::size_t stride = (row + a - 1) / a * a;
            texture.texels.assign(row * texture.height, 0);
            for (std::uint32_t i = 0; i < texture.height && data != nullptr; ++i)
                std::memcpy(texture.texels.data() + i * row,
                            static_cast<const std::uint8_t*>(data) + i * stride, row);
        };
    }
    ~FakeTextureGl() {
        gl = saved_;
        current_ = nullptr;
    }
    FakeTextureGl(const FakeTextureGl&) = delete;
    FakeTextureGl& operator=(const FakeTextureGl&) = delete;

    // The live textures by name.
    std::map<GLuint, Texture> textures;

private:
    GlFunctions saved_;
    GLuint next_ = 1;
    GLuint bound_ = 0;
    GLint alignment_ = 4;
    static inline FakeTextureGl* current_ = nullptr;
};

}  // namespace corvale::testsupport
