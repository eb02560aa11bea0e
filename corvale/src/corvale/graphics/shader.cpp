/*
 * Turns shader parameters into GL uniform state and connects a Shader to its program. A Shader
 * owns its parameters in creation order and keeps a name-to-position map; concrete parameters look
 * up their location in prepare and send values in upload. Subroutine parameters do not call GL in
 * upload: they write their index into the shader's per-stage array, and bindParameters then sends
 * each stage's array in one call. Every path checks for program name 0 first, so a shader whose
 * program failed to build makes no GL calls beyond glUseProgram(0) in unbind.
 */
#include <corvale/graphics/shader.h>

#include <corvale/core/crashhandler.h>
#include <corvale/graphics/shaderprogram.h>
#include <corvale/graphics/shadersource.h>

#include <string>

namespace corvale {

namespace {

// Indexed by ShaderStage, so stageTypes[shaderStageFragment] is GL_FRAGMENT_SHADER; callers check
// knownStage before indexing.
constexpr GLenum stageTypes[shaderStageCount] = {GL_VERTEX_SHADER, GL_FRAGMENT_SHADER, GL_COMPUTE_SHADER};

bool knownStage(std::int32_t stage) noexcept {
    return stage >= 0 && stage < shaderStageCount;
}

// Active subroutine uniform locations the program reports for a stage.
GLint subroutineLocationCount(const BaseShaderProgram& program, int stage) noexcept {
    switch (stage) {
        case shaderStageVertex:
            return program.vertexSubroutineLocations;
        case shaderStageFragment:
            return program.fragmentSubroutineLocations;
        default:
            return program.computeSubroutineLocations;
    }
}

}  // namespace

// ---- BaseShaderParameter ----------------------------------------------------

BaseShaderParameter::BaseShaderParameter(Shader* shader, std::string_view name)
    : ostrel::Owner(shader), shader(shader), name(name) {}

GLuint BaseShaderParameter::programName() const noexcept {
    return shader != nullptr ? shader->programName() : 0;
}

void BaseShaderParameter::prepare() {
    const GLuint program = programName();
    // With no program the location stays -1, which every upload treats as "send nothing".
    location = program != 0 ? gl.glGetUniformLocation(program, name.c_str()) : -1;
}

// ---- ShaderSubroutine ---------------------------------------------------------

ShaderSubroutine::ShaderSubroutine(Shader* shader, std::int32_t stage, std::string_view uniformName,
                                   std::string_view subroutineName)
    : BaseShaderParameter(shader, uniformName), stage(stage), subroutineName(subroutineName) {
    prepare();
}

void ShaderSubroutine::prepare() {
    const GLuint program = programName();
    if (!knownStage(stage) || program == 0) {
        location = -1;
        return;
    }
    // stage is known to be 0..2 here, so the stageTypes lookup stays in range.
    location = gl.glGetSubroutineUniformLocation(program, stageTypes[stage], name.c_str());
    // With an empty subroutine name the index keeps its current value; it starts at 0.
    if (!subroutineName.empty())
        index = gl.glGetSubroutineIndex(program, stageTypes[stage], subroutineName.c_str());
}

void ShaderSubroutine::upload() {
    if (!knownStage(stage) || location < 0) return;
    // Only the shared per-stage array is written here; the GL call happens later in
    // Shader::bindParameters.
    std::vector<GLuint>& indices = shader->subroutineIndices_[stage];
    // The array was sized from the program's count; a location beyond it (a
    // program changed since) is not written.
    if (static_cast<std::size_t>(location) >= indices.size()) return;
    indices[static_cast<std::size_t>(location)] = index;
}

GLuint ShaderSubroutine::getIndex(std::string_view subroutine) const {
    const GLuint program = programName();
    if (!knownStage(stage) || program == 0) return 0;
    // A std::string is built because the GL call needs a null-terminated name and a string_view
    // does not guarantee one.
    return gl.glGetSubroutineIndex(program, stageTypes[stage], std::string(subroutine).c_str());
}

BaseShaderProgram* loadShaderProgram(std::string_view vertexPath, std::string_view fragmentPath) {
    const ostrel::String vertex = shader::loadShaderSource(vertexPath);
    const ostrel::String fragment = shader::loadShaderSource(fragmentPath);
    // Owner is null, so the caller owns the program; the three-argument constructor uses the
    // global shader cache.
    return new ShaderProgram(vertex.slice(), fragment.slice(), nullptr);
}

// ---- Shader -------------------------------------------------------------------

Shader::Shader(BaseShaderProgram* program, ostrel::Owner* owner, const char* dottedName)
    : ostrel::Owner(owner), program(program), className_(dottedName) {
    // Only logs; the shader is still usable, and every later GL path checks for name 0.
    if (programName() == 0) logger::logError(className(), ": invalid program");
}

Shader::~Shader() {
    // The parameters reach back into this shader; they go while it is whole.
    clearOwnedObjects();
}

GLuint Shader::programName() const noexcept {
    return program != nullptr ? program->program : 0;
}

BaseShaderParameter* Shader::find(std::string_view name) const {
    const auto it = index_.find(std::string(name));
    // index_ stores the position in parameters_, not the pointer.
    return it == index_.end() ? nullptr : parameters_[it->second];
}

void Shader::add(BaseShaderParameter* parameter) {
    // emplace leaves an existing entry unchanged, so callers call find first to rule out a
    // duplicate name.
    index_.emplace(parameter->name, parameters_.size());
    parameters_.push_back(parameter);
}

void Shader::logTypeMismatch(std::string_view name) const {
    logger::logError(className(), ": type mismatch for shader parameter \"", name, "\"");
}

ShaderSubroutine* Shader::subroutineUniform(std::string_view uniformName, std::int32_t stage) {
    // An existing parameter keeps the subroutine it had selected.
    if (auto* sub = dynamic_cast<ShaderSubroutine*>(find(uniformName)))
        return subroutine(uniformName, stage, sub->subroutineName);
    // An empty subroutine name means prepare does not look up an index.
    return subroutine(uniformName, stage, {});
}

ShaderSubroutine* Shader::subroutine(std::string_view uniformName, std::int32_t stage,
                                     std::string_view subroutineName) {
    if (BaseShaderParameter* existing = find(uniformName)) {
        auto* sub = dynamic_cast<ShaderSubroutine*>(existing);
        if (sub == nullptr) {
            logTypeMismatch(uniformName);
            return nullptr;
        }
        sub->stage = stage;
        // When called from subroutineUniform, the name is the parameter's own string, so matching
        // data pointers skip assigning a string to itself.
        if (sub->subroutineName.data() != subroutineName.data()) sub->subroutineName = subroutineName;
        // Looks the location up again, because the stage may have changed.
        sub->prepare();
        return sub;
    }
    auto* sub = new ShaderSubroutine(this, stage, uniformName, subroutineName);
    add(sub);
    return sub;
}

BaseShaderParameter* Shader::getParameter(std::string_view name) {
    BaseShaderParameter* parameter = find(name);
    if (parameter == nullptr) logger::logError(className(), ": unknown shader parameter\"", name, "\"");
    return parameter;
}

void Shader::validate() {
    if (validateProgram && (program == nullptr || !program->validate()))
        crashhandler::exitWithError(std::string(className()) + ": program validation failed");
}

void Shader::bindParameters(GraphicsState*) {
    if (programName() == 0) return;
    // The arrays are sized once, from the counts the program reported; for example, a vertex count
    // of 3 gives three zero entries. A stage with count 0 keeps an empty array and is skipped
    // below.
    if (!subroutineArraysMade_) {
        subroutineArraysMade_ = true;
        for (int stage = 0; stage < shaderStageCount; ++stage) {
            const GLint count = subroutineLocationCount(*program, stage);
            if (count > 0) subroutineIndices_[stage].assign(static_cast<std::size_t>(count), 0);
        }
    }
    // Parameters are uploaded before the subroutine arrays are sent, so each ShaderSubroutine has
    // written its index before the arrays go to GL.
    for (BaseShaderParameter* parameter : parameters_)
        if (parameter->autoBind) parameter->upload();
    // GL discards subroutine selections whenever the program in use changes, so all of them are
    // sent again on every bind.
    for (int stage = 0; stage < shaderStageCount; ++stage) {
        const std::vector<GLuint>& indices = subroutineIndices_[stage];
        if (!indices.empty())
            gl.glUniformSubroutinesuiv(stageTypes[stage], static_cast<GLsizei>(indices.size()),
                                       indices.data());
    }
}

void Shader::unbindParameters(GraphicsState*) {
    for (BaseShaderParameter* parameter : parameters_)
        if (parameter->autoBind) parameter->unbind();
}

void Shader::bind() {
    if (programName() != 0) program->bind();
}

void Shader::unbind() {
    // Even without a program, program 0 is made current so no earlier program stays in use.
    if (program != nullptr)
        program->unbind();
    else
        gl.glUseProgram(0);
}

}  // namespace corvale
