#pragma once
// Compiling GLSL stages and linking them into programs, with the driver's
// messages in the log. Failures are reported through the log and a 0 result;
// nothing here is fatal. Main thread, with the OpenGL context current.

#include <corvale/core/gl_loader.h>

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace corvale {

// The shader stages as single bits; the member names are the words of the messages.
enum class ShaderStage : std::uint32_t {
    vertex = 1,
    tessControl = 2,
    tessEval = 4,
    geometry = 8,
    fragment = 16,
    compute = 32,
};

namespace shaderloader {

// "vertex", "fragment", ...; empty for a value that is not one stage.
std::string_view stageName(ShaderStage stage) noexcept;
// GL_VERTEX_SHADER, ...; 0 for a value that is not one stage.
GLenum glShaderType(ShaderStage stage) noexcept;

// The driver's log of a shader or a program: its first 1023 characters at most;
// empty when it has none.
std::string shaderInfoLog(GLuint shader);
std::string programInfoLog(GLuint program);

// The shader name, 0 when the source does not compile (the shader object is then
// deleted). The source need not end with a zero byte.
GLuint compileShader(std::string_view source, ShaderStage stage);
// Logs "Failed to compile <stage> shader" when it did not compile, then the
// driver's log (at Warning, up to 1023 characters) whenever it has one.
bool isShaderCompiled(GLuint shader, ShaderStage stage);
// Links the shaders into a new program; 0 when linking fails (the program is then
// deleted). Whatever the result, every shader is detached and deleted.
// `retrievable` asks the driver to keep the program's binary for the cache.
GLuint linkShaders(std::span<const GLuint> shaders, bool retrievable = false);
// Logs "Failed to link shaders" when it did not link, then the driver's log.
bool isProgramLinked(GLuint program);

}  // namespace shaderloader
}  // namespace corvale
