#pragma once
// Drawing into and reading back render targets in GL tests.

#include "support/texture_readback.h"

#include <corvale/graphics/shaderprogram.h>

#include <array>
#include <memory>
#include <string_view>

namespace corvale::testsupport {

// One triangle that covers the viewport at depth z, in one colour.
constexpr std::string_view fillVertex = R"(#version 430 core
uniform float z;
void main() {
    vec2 p = vec2(float((gl_VertexID & 1) << 2) - 1.0, float((gl_VertexID & 2) << 1) - 1.0);
    gl_Position = vec4(p, z, 1.0);
}
)";
constexpr std::string_view fillFragment = R"(#version 430 core
uniform vec4 color;
layout(location = 0) out vec4 out0;
void main() { out0 = color; }
)";

using Rgba = std::array<float, 4>;

// Drawing into and reading back render targets: a fixture with a fresh
// context, the log caught, and a program that fills the viewport.
class RenderTargetGlTest : public TextureGlTest {
protected:
    void SetUp() override {
        TextureGlTest::SetUp();
        program_ = std::make_unique<ShaderProgram>(fillVertex, fillFragment, nullptr, nullptr);
        ASSERT_NE(program_->program, 0u);
        gl.glGenVertexArrays(1, &vao_);
    }
    void TearDown() override {
        if (vao_ != 0) gl.glDeleteVertexArrays(1, &vao_);
        program_.reset();
        TextureGlTest::TearDown();
    }

public:
    // Fills the bound draw framebuffer's (0, 0, w, h) with color at depth z (NDC).
    void fill(int w, int h, const Rgba& color, float z = 0.0f) {
        gl.glViewport(0, 0, w, h);
        program_->bind();
        gl.glUniform4fv(gl.glGetUniformLocation(program_->program, "color"), 1, color.data());
        gl.glUniform1f(gl.glGetUniformLocation(program_->program, "z"), z);
        gl.glBindVertexArray(vao_);
        gl.glDrawArrays(GL_TRIANGLES, 0, 3);
        gl.glBindVertexArray(0);
        program_->unbind();
    }

    // One texel of a colour attachment of a framebuffer, as RGBA floats (absent
    // channels read 0, alpha 1).
    static Rgba readColor(GLuint framebuffer, int attachment, int x, int y) {
        Rgba pixel{-1.0f, -1.0f, -1.0f, -1.0f};
        gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
        gl.glReadBuffer(static_cast<GLenum>(GL_COLOR_ATTACHMENT0 + attachment));
        gl.glReadPixels(x, y, 1, 1, GL_RGBA, GL_FLOAT, pixel.data());
        gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        return pixel;
    }

    static float readDepth(GLuint framebuffer, int x, int y) {
        float depth = -1.0f;
        gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
        gl.glReadPixels(x, y, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
        gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        return depth;
    }

    static GLint textureLevelInteger(GLuint texture, GLenum name, GLenum target = GL_TEXTURE_2D) {
        GLint value = 0;
        gl.glBindTexture(target, texture);
        gl.glGetTexLevelParameteriv(target, 0, name, &value);
        gl.glBindTexture(target, 0);
        return value;
    }

    static GLint textureInteger(GLuint texture, GLenum name, GLenum target = GL_TEXTURE_2D) {
        GLint value = 0;
        gl.glBindTexture(target, texture);
        gl.glGetTexParameteriv(target, name, &value);
        gl.glBindTexture(target, 0);
        return value;
    }

protected:
    std::unique_ptr<ShaderProgram> program_;
    GLuint vao_ = 0;
};

}  // namespace corvale::testsupport
