/*
 * Turns GLSL source into OpenGL shader and program objects through the loaded gl function table.
 * compileShader creates, compiles and checks one shader; linkShaders attaches the given shaders to
 * a new program, links it, and then detaches and deletes every one of those shaders whatever the
 * outcome. Both give a 0 name on failure after deleting the object they made. The check functions
 * log the error and pass the driver's info log, cut down by the shared infoLog helper, to the log
 * as a warning.
 */
#include <corvale/core/shaderloader.h>

#include <corvale/core/logger.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <string>

namespace corvale::shaderloader {

namespace {

// The driver's log through its length and text queries: the first
// min(length - 1, 1023) characters; empty when it holds no more than its terminator.
template <class GetLength, class GetLog>
std::string infoLog(GetLength getLength, GetLog getLog) {
    GLint length = 0;
    getLength(&length);
    // A length of 0 or 1 means no text (1 is the terminator alone), so the driver is not asked for
    // the log at all.
    if (length <= 1) return {};
    std::array<char, 1024> text{};
    // The size counts the terminator: up to 1023 characters.
    getLog(GLsizei(text.size()), text.data());
    // Example: a log length of 40 keeps 39 characters; a length of 5000 keeps 1023, the buffer
    // less its terminator. strnlen stops earlier if the driver wrote fewer.
    const std::size_t shown = std::min<std::size_t>(std::size_t(length) - 1, text.size() - 1);
    return std::string(text.data(), strnlen(text.data(), shown));
}

void logWarningIfAny(const std::string& text) {
    if (!text.empty()) logger::logWarning(text);
}

}  // namespace

std::string_view stageName(ShaderStage stage) noexcept {
    switch (stage) {
        case ShaderStage::vertex:
            return "vertex";
        case ShaderStage::tessControl:
            return "tessControl";
        case ShaderStage::tessEval:
            return "tessEval";
        case ShaderStage::geometry:
            return "geometry";
        case ShaderStage::fragment:
            return "fragment";
        case ShaderStage::compute:
            return "compute";
    }
    // Reached for a value that is not a single stage bit, such as vertex|fragment cast from 17.
    return {};
}

GLenum glShaderType(ShaderStage stage) noexcept {
    switch (stage) {
        case ShaderStage::vertex:
            return GL_VERTEX_SHADER;
        case ShaderStage::tessControl:
            return GL_TESS_CONTROL_SHADER;
        case ShaderStage::tessEval:
            return GL_TESS_EVALUATION_SHADER;
        case ShaderStage::geometry:
            return GL_GEOMETRY_SHADER;
        case ShaderStage::fragment:
            return GL_FRAGMENT_SHADER;
        case ShaderStage::compute:
            return GL_COMPUTE_SHADER;
    }
    return 0;
}

std::string shaderInfoLog(GLuint shader) {
    return infoLog(
        [shader](GLint* length) { gl.glGetShaderiv(shader, GL_INFO_LOG_LENGTH, length); },
        [shader](GLsizei size, char* text) { gl.glGetShaderInfoLog(shader, size, nullptr, text); });
}

std::string programInfoLog(GLuint program) {
    return infoLog(
        [program](GLint* length) { gl.glGetProgramiv(program, GL_INFO_LOG_LENGTH, length); },
        [program](GLsizei size, char* text) { gl.glGetProgramInfoLog(program, size, nullptr, text); });
}

GLuint compileShader(std::string_view source, ShaderStage stage) {
    const GLenum type = glShaderType(stage);
    // The length goes to glShaderSource as a GLint, so a longer source cannot be described and is
    // refused like an unknown stage.
    if (type == 0 || source.size() > std::size_t(std::numeric_limits<GLint>::max())) {
        logger::logError("Failed to compile ", stageName(stage), " shader");
        return 0;
    }
    const GLuint shader = gl.glCreateShader(type);
    if (shader == 0) return 0;
    const GLchar* text = source.data();
    const GLint length = GLint(source.size());
    // One string with an explicit length, so the view needs no terminating zero byte.
    gl.glShaderSource(shader, 1, &text, &length);
    gl.glCompileShader(shader);
    if (!isShaderCompiled(shader, stage)) {
        gl.glDeleteShader(shader);
        return 0;
    }
    return shader;
}

bool isShaderCompiled(GLuint shader, ShaderStage stage) {
    GLint status = GL_FALSE;
    gl.glGetShaderiv(shader, GL_COMPILE_STATUS, &status);
    if (status == GL_FALSE) logger::logError("Failed to compile ", stageName(stage), " shader");
    // The info log is logged on success as well, so a compiled shader's warnings still appear.
    logWarningIfAny(shaderInfoLog(shader));
    return status != GL_FALSE;
}

GLuint linkShaders(std::span<const GLuint> shaders, bool retrievable) {
    const GLuint program = gl.glCreateProgram();
    if (program == 0) {
        logger::logError("Failed to link shaders");
        // The shaders are deleted on this path too, so the caller never keeps ownership of shaders
        // it passed in.
        for (GLuint shader : shaders) gl.glDeleteShader(shader);
        return 0;
    }
    for (GLuint shader : shaders) gl.glAttachShader(program, shader);
    // The hint has to be set before glLinkProgram to apply to the binary that this link produces.
    if (retrievable) gl.glProgramParameteri(program, GL_PROGRAM_BINARY_RETRIEVABLE_HINT, GL_TRUE);
    gl.glLinkProgram(program);
    const bool linked = isProgramLinked(program);
    // Detaching after the link lets the deleted shaders be freed at once; the linked program no
    // longer needs them.
    for (GLuint shader : shaders) {
        gl.glDetachShader(program, shader);
        gl.glDeleteShader(shader);
    }
    if (!linked) {
        gl.glDeleteProgram(program);
        return 0;
    }
    return program;
}

bool isProgramLinked(GLuint program) {
    GLint status = GL_FALSE;
    gl.glGetProgramiv(program, GL_LINK_STATUS, &status);
    if (status == GL_FALSE) logger::logError("Failed to link shaders");
    logWarningIfAny(programInfoLog(program));
    return status != GL_FALSE;
}

}  // namespace corvale::shaderloader
