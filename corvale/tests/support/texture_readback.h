#pragma once
// Reading textures back in GL tests: a fixture with a fresh context and the log
// caught in memory, and the bytes of one level of a texture.

#include "support/gl_context.h"
#include "support/logcapture.h"

#include <corvale/graphics/texture.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace corvale::testsupport {

class TextureGlTest : public GlTest {
protected:
    void SetUp() override {
        capture_.emplace();
        GlTest::SetUp();
    }
    void TearDown() override {
        GlTest::TearDown();
        capture_.reset();
    }
    std::string takeLog() { return capture_->take(); }

private:
    std::optional<ScopedLogCapture> capture_;
};

inline GLint glInteger(GLenum name) {
    GLint value = 0;
    gl.glGetIntegerv(name, &value);
    return value;
}

inline GLint glTexInteger(GLenum target, GLenum name) {
    GLint value = 0;
    gl.glGetTexParameteriv(target, name, &value);
    return value;
}

inline GLint levelWidth(GLenum imageTarget, GLint level) {
    GLint value = 0;
    gl.glGetTexLevelParameteriv(imageTarget, level, GL_TEXTURE_WIDTH, &value);
    return value;
}

// The whole level (of the texture bound to its target) as format and type give
// it, rows tight. expected is only a hint for the caller's comparison.
inline std::vector<std::uint8_t> readLevel(Texture& texture, GLenum imageTarget, GLint level, GLenum format,
                                           GLenum type, std::size_t expected) {
    texture.bind();
    GLint w = 0, h = 0, d = 0;
    gl.glGetTexLevelParameteriv(imageTarget, level, GL_TEXTURE_WIDTH, &w);
    gl.glGetTexLevelParameteriv(imageTarget, level, GL_TEXTURE_HEIGHT, &h);
    gl.glGetTexLevelParameteriv(imageTarget, level, GL_TEXTURE_DEPTH, &d);
    const std::size_t components = format == GL_RED                         ? 1
                                   : format == GL_RG                        ? 2
                                   : (format == GL_RGB || format == GL_BGR) ? 3
                                                                            : 4;
    const std::size_t typeSize = type == GL_FLOAT ? 4 : 1;
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(w) * h * d * components * typeSize);
    if (bytes.empty()) return bytes;
    gl.glPixelStorei(GL_PACK_ALIGNMENT, 1);
    gl.glGetTexImage(imageTarget, level, format, type, bytes.data());
    gl.glPixelStorei(GL_PACK_ALIGNMENT, 4);
    EXPECT_EQ(bytes.size(), expected) << "level " << level << " is " << w << "x" << h << "x" << d;
    return bytes;
}

// A 2D texture of w × h texels made from the bytes, owned by owner.
inline Texture* makeTexture2D(ostrel::Owner* owner, std::uint32_t w, std::uint32_t h, GLenum format,
                              GLenum internalFormat, GLenum type, std::span<std::uint8_t> bytes) {
    auto* texture = new Texture(owner);
    TextureBuffer buffer;
    buffer.format = {GL_TEXTURE_2D, format, internalFormat, type, 0, 0};
    buffer.size = {w, h, 1};
    buffer.mipLevels = 1;
    buffer.data = bytes;
    texture->createFromBuffer(buffer, false);
    return texture;
}

// The stored bytes of a compressed level of the bound texture.
inline std::vector<std::uint8_t> compressedLevel(GLenum imageTarget, GLint level) {
    GLint size = 0;
    gl.glGetTexLevelParameteriv(imageTarget, level, GL_TEXTURE_COMPRESSED_IMAGE_SIZE, &size);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    if (!bytes.empty()) gl.glGetCompressedTexImage(imageTarget, level, bytes.data());
    return bytes;
}

}  // namespace corvale::testsupport
