#pragma once
// Shader: a linked program with its named, typed parameters.
//
// A concrete shader creates its parameters once, in its constructor, by name
// (createParameter<P>), and keeps the pointers. Per draw its bindParameters
// writes the values of the draw into them and calls the base bindParameters,
// which uploads every auto-bound parameter in creation order and then the
// subroutine selections. Uniform locations are looked up once, when a
// parameter is made (or prepared again); nothing per draw looks up a name.
//
// A shader on a program that failed to build (name 0) logs "<class>: invalid
// program" once and then does nothing on the GL side: every location is -1,
// bind, bindParameters and unbindParameters touch no GL state, so a missing
// shader never raises a GL error.
//
// Everything here runs on the main thread with the context current.
// bindParameters and unbindParameters run inside a pass's draw: what they may
// delete there is said in pipeline.h. A shader is deleted only after the
// materials that name it (Material::shader is not owned).

#include <corvale/core/gl_loader.h>
#include <corvale/core/logger.h>

#include <ostrel/image/color.h>
#include <ostrel/math/matrix.h>
#include <ostrel/math/vector.h>
#include <ostrel/memory/owner.h>

#include <corvale/graphics/globject.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <vector>

namespace corvale {

class BaseShaderProgram;
class Shader;
struct GraphicsState;

// Subroutine stages: 0 vertex, 1 fragment, 2 compute.
enum ShaderStage : std::int32_t { shaderStageVertex = 0, shaderStageFragment = 1, shaderStageCompute = 2 };
inline constexpr int shaderStageCount = 3;

class BaseShaderParameter : public ostrel::Owner {
public:
    // Registers with the shader (its owner) and copies the name; the location is
    // looked up by the concrete class.
    BaseShaderParameter(Shader* shader, std::string_view name);

    Shader* shader;
    std::string name;
    GLint location = -1;
    bool autoBind = true;

    // Looks the location up again (-1 when the program has no such uniform or
    // there is no program).
    virtual void prepare();
    virtual void upload() = 0;
    virtual void unbind() {}

protected:
    // The program's GL name, 0 when there is none.
    GLuint programName() const noexcept;
};

// One uniform of type T: Matrix4x4f, Matrix3x3f, Vector2f, Vector3f, Color4f, float or int32.
// upload takes the callback's value when one is set, else the pointed-to value
// when a source is set, else the stored value; a fetched value is stored too.
template <class T>
class ShaderParameter : public BaseShaderParameter {
public:
    ShaderParameter(Shader* shader, std::string_view name) : BaseShaderParameter(shader, name) { prepare(); }

    const T* source = nullptr;
    T value = initialValue();
    std::function<T()> callback;

    // Stores the value and forgets the source.
    virtual void set(const T& v) {
        value = v;
        source = nullptr;
    }
    // The pointer is read at every upload.
    virtual void setSource(const T* pointer) { source = pointer; }

    void upload() override {
        if (callback)
            value = callback();
        else if (source != nullptr)
            value = *source;
        if (location < 0) return;
        if constexpr (std::is_same_v<T, ostrel::Matrix4x4f>)
            gl.glUniformMatrix4fv(location, 1, GL_FALSE, value.data());
        else if constexpr (std::is_same_v<T, ostrel::Matrix3x3f>)
            gl.glUniformMatrix3fv(location, 1, GL_FALSE, value.data());
        else if constexpr (std::is_same_v<T, ostrel::Vector2f>)
            gl.glUniform2fv(location, 1, value.data());
        else if constexpr (std::is_same_v<T, ostrel::Vector3f>)
            gl.glUniform3fv(location, 1, value.data());
        else if constexpr (std::is_same_v<T, ostrel::Color4f>)
            gl.glUniform4fv(location, 1, &value.r);
        else if constexpr (std::is_same_v<T, float>)
            gl.glUniform1f(location, value);
        else
            gl.glUniform1i(location, value);
    }

private:
    static_assert(std::is_same_v<T, ostrel::Matrix4x4f> || std::is_same_v<T, ostrel::Matrix3x3f> ||
                      std::is_same_v<T, ostrel::Vector2f> || std::is_same_v<T, ostrel::Vector3f> ||
                      std::is_same_v<T, ostrel::Color4f> || std::is_same_v<T, float> ||
                      std::is_same_v<T, std::int32_t>,
                  "no upload for this uniform type");
    static T initialValue() noexcept {
        if constexpr (std::is_same_v<T, float>)
            return std::numeric_limits<float>::quiet_NaN();
        else if constexpr (std::is_same_v<T, std::int32_t>)
            return 0;
        else if constexpr (std::is_same_v<T, ostrel::Color4f>) {
            const float nan = std::numeric_limits<float>::quiet_NaN();
            return ostrel::Color4f(nan, nan, nan, nan);
        } else
            return T{};  // the library's vectors and matrices start as NaN
    }
};

// An array of matrices uploaded in one call (Matrix4x4f only); the data is not owned.
template <class T>
class ShaderParameterArray : public BaseShaderParameter {
    static_assert(std::is_same_v<T, ostrel::Matrix4x4f>, "arrays of Matrix4x4f only");

public:
    ShaderParameterArray(Shader* shader, std::string_view name) : BaseShaderParameter(shader, name) {
        prepare();
    }

    std::size_t count = 0;
    const T* data = nullptr;

    virtual void set(const T* pointer, std::size_t n) {
        data = pointer;
        count = n;
    }
    void upload() override {
        if (count == 0 || location < 0 || data == nullptr) return;
        gl.glUniformMatrix4fv(location, static_cast<GLsizei>(count), GL_FALSE, data->data());
    }
};

// A uniform block backed by an owned array of count records and a uniform buffer
// of count × sizeof(Block) bytes, bound to a binding point.
template <class Block>
class UniformBlockParameter : public BaseShaderParameter {
    static_assert(std::is_trivially_copyable_v<Block>);

public:
    UniformBlockParameter(Shader* shader, std::string_view blockName, std::size_t count, GLuint binding)
        : BaseShaderParameter(shader, blockName), data(count), binding(binding) {
        prepare();
    }

    std::vector<Block> data;
    GlBuffer buffer;
    GLuint blockIndex = GL_INVALID_INDEX;
    GLuint binding;

    // A fresh zeroed buffer (the one made before is released), the block index and
    // the binding. Without a program, or when the program has no such block,
    // there is no buffer.
    void prepare() override {
        buffer.release();
        blockIndex = GL_INVALID_INDEX;
        const GLuint program = programName();
        if (program == 0) return;
        blockIndex = gl.glGetUniformBlockIndex(program, name.c_str());
        if (blockIndex == GL_INVALID_INDEX) return;
        std::memset(static_cast<void*>(data.data()), 0, bytes());
        buffer = makeGlBuffer(GL_UNIFORM_BUFFER, data.data(), bytes());
        gl.glBindBuffer(GL_UNIFORM_BUFFER, 0);
        gl.glUniformBlockBinding(program, blockIndex, binding);
    }
    void upload() override {
        if (!buffer) return;
        gl.glBindBuffer(GL_UNIFORM_BUFFER, buffer.name());
        gl.glBufferSubData(GL_UNIFORM_BUFFER, 0, static_cast<GLsizeiptr>(bytes()), data.data());
        gl.glBindBuffer(GL_UNIFORM_BUFFER, 0);
        gl.glBindBufferBase(GL_UNIFORM_BUFFER, binding, buffer.name());
    }

private:
    std::size_t bytes() const noexcept { return data.size() * sizeof(Block); }
};

// A subroutine selection of one stage: its index is written into the shader's
// array for the stage at the uniform's location, and the base bindParameters
// uploads the arrays.
class ShaderSubroutine : public BaseShaderParameter {
public:
    ShaderSubroutine(Shader* shader, std::int32_t stage, std::string_view uniformName,
                     std::string_view subroutineName = {});

    std::int32_t stage;
    GLuint index = 0;
    std::string subroutineName;

    // The subroutine uniform's location and, when a subroutine name is set, its index.
    void prepare() override;
    void upload() override;
    // The index of a subroutine of this stage; 0 for an unknown stage or without a program.
    GLuint getIndex(std::string_view subroutine) const;
};

// A program built from two source files of the data folder (include lines
// expanded), owned by nobody yet: a shader class hands it to its Shader base
// and then takes ownership. A missing file is fatal; a failed build gives a
// program of name 0.
BaseShaderProgram* loadShaderProgram(std::string_view vertexPath, std::string_view fragmentPath);

class Shader : public ostrel::Owner {
public:
    // Logs "<class>: invalid program" when the program is null or has name 0.
    // dottedName is the engine name of the concrete class (a literal), used in
    // every log line of the shader.
    Shader(BaseShaderProgram* program, ostrel::Owner* owner,
           const char* dottedName = "corvale.graphics.shader.Shader");
    ~Shader() override;

    BaseShaderProgram* program;
    bool validateProgram = false;

    const char* className() const noexcept { return className_; }

    // The subroutine parameter of that uniform, made or given the new stage (and
    // prepared again); null after a type-mismatch log when the name is taken by
    // another kind of parameter.
    virtual ShaderSubroutine* subroutineUniform(std::string_view uniformName, std::int32_t stage);
    // The same, also selecting the named subroutine.
    virtual ShaderSubroutine* subroutine(std::string_view uniformName, std::int32_t stage,
                                         std::string_view subroutineName);
    // The parameter of that name; null after "<class>: unknown shader parameter\"name\"".
    virtual BaseShaderParameter* getParameter(std::string_view name);
    // With validateProgram set, a program that fails validation ends the process.
    virtual void validate();
    virtual void bindParameters(GraphicsState* state);
    virtual void unbindParameters(GraphicsState* state);
    // The program in use (nothing without a program).
    virtual void bind();
    // Program 0 in use.
    virtual void unbind();

    // The parameter of class P under that name: the existing one, or a new one
    // (its location looked up at once); null after a type-mismatch log when the
    // name belongs to a parameter of another class. Extra arguments go to P's
    // constructor (count and binding of a uniform block).
    template <class P, class... Args>
    P* createParameter(std::string_view name, Args&&... args) {
        if (BaseShaderParameter* existing = find(name)) {
            P* same = dynamic_cast<P*>(existing);
            if (same == nullptr) logTypeMismatch(name);
            return same;
        }
        P* parameter = new P(this, name, std::forward<Args>(args)...);
        add(parameter);
        return parameter;
    }

    // The parameters in creation order.
    std::span<BaseShaderParameter* const> parameters() const noexcept { return parameters_; }
    // The program's GL name, 0 when there is none.
    GLuint programName() const noexcept;

private:
    friend class ShaderSubroutine;

    BaseShaderParameter* find(std::string_view name) const;
    void add(BaseShaderParameter* parameter);
    void logTypeMismatch(std::string_view name) const;

    const char* className_;
    std::vector<BaseShaderParameter*> parameters_;
    std::unordered_map<std::string, std::size_t> index_;
    // Subroutine indices per stage, made on the first bindParameters.
    std::vector<GLuint> subroutineIndices_[shaderStageCount];
    bool subroutineArraysMade_ = false;
};

}  // namespace corvale
