/*
 * Builds a single-stage compute program and loads its source from a file. The constructor compiles
 * and links the source; a failure leaves program 0. loadComputeProgram splices define lines in
 * after the first line before constructing. Caching is a no-op: nothing is saved and nothing is
 * ever found.
 */
#include <corvale/compute/computeprogram.h>

#include <corvale/core/shaderloader.h>
#include <corvale/graphics/shadersource.h>

#include <array>
#include <string>

namespace corvale {

ComputeProgram::ComputeProgram(std::string_view computeSource, ostrel::Owner* owner)
    : BaseShaderProgram(owner) {
    const GLuint stage = shaderloader::compileShader(computeSource, ShaderStage::compute);
    // A failed compile stops here, so program stays 0.
    if (stage == 0) return;
    const std::array<GLuint, 1> stages{stage};
    program = shaderloader::linkShaders(stages);
    // The subroutine uniform locations are read only from a linked program.
    if (program != 0)
        gl.glGetProgramStageiv(program, GL_COMPUTE_SHADER, GL_ACTIVE_SUBROUTINE_UNIFORM_LOCATIONS,
                               &computeSubroutineLocations);
}

void ComputeProgram::bind() {
    gl.glUseProgram(program);
}

void ComputeProgram::unbind() {
    gl.glUseProgram(0);
}

bool ComputeProgram::validate() {
    return validateProgramObject();
}

void ComputeProgram::saveToCache(std::string_view) {}

bool ComputeProgram::loadFromCache(std::string_view) {
    return false;
}

ComputeProgram* loadComputeProgram(std::string_view path, std::string_view defines) {
    const ostrel::String loaded = shader::loadShaderSource(path);
    std::string source(loaded.slice());
    if (!defines.empty()) {
        const std::size_t lineEnd = source.find('\n');
        // Defines go right after the first newline. A source without one, such as "#version 430",
        // first gets a newline, and the defines are appended after it.
        const std::size_t at = lineEnd == std::string::npos ? source.size() : lineEnd + 1;
        if (lineEnd == std::string::npos) source.push_back('\n');
        source.insert(std::min(at, source.size()), defines);
    }
    // Created with no owner; the caller must hand it on, as ComputeShader's constructor does.
    return new ComputeProgram(source, nullptr);
}

}  // namespace corvale
