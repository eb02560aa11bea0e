/*
 * Tests, against a live OpenGL context, how a Shader built on a ShaderProgram creates typed
 * parameters by uniform name and uploads their values when bindParameters runs after bind. The
 * upload tests compile the GLSL below, which has matrix, vector, colour and scalar uniforms, a
 * std140 block and a fragment subroutine. They set values through the parameters and then read the
 * uniforms back with glGetUniform* to compare. Those tests call bind, then bindParameters, then
 * unbind, and read back before unbind. Other cases cover a name reused with another type, uniforms
 * the program lacks, a program of name 0, validation, and matrix arrays uploaded from a pointer
 * and a count.
 */
#include <corvale/graphics/shader.h>
#include <corvale/graphics/shaderprogram.h>
#include <corvale/graphics/state.h>

#include "support/gl_context.h"
#include "support/logcapture.h"

#include <array>
#include <string>

namespace corvale {
namespace {

using ostrel::Color4f;
using ostrel::Matrix3x3f;
using ostrel::Matrix4x4f;
using ostrel::Vector3f;
using testsupport::GlTest;
using testsupport::ScopedLogCapture;

// Each of m4, m3 and v3 feeds gl_Position, so the linker keeps all three active; a uniform that
// nothing reads may be dropped and then have location -1.
constexpr const char* vertexSource = R"(#version 430 core
layout(location = 0) in vec3 position;
uniform mat4 m4;
uniform mat3 m3;
uniform vec3 v3;
void main() { gl_Position = m4 * vec4(m3 * position + v3, 1.0); }
)";

// Every uniform here feeds color, so each stays active. The one subroutine uniform gives the
// fragment stage exactly one subroutine location, which the subroutine test asserts.
constexpr const char* fragmentSource = R"(#version 430 core
uniform vec4 c4;
uniform float f;
uniform int i;
layout(std140) uniform Block { vec4 a; vec4 b; } block;
subroutine vec4 Shade();
subroutine(Shade) vec4 red() { return vec4(1.0, 0.0, 0.0, 1.0); }
subroutine(Shade) vec4 green() { return vec4(0.0, 1.0, 0.0, 1.0); }
subroutine uniform Shade shade;
out vec4 color;
void main() { color = shade() * c4 * f * float(i) + block.a + block.b; }
)";

// Under std140 each vec4 takes 16 bytes with no padding, so these eight floats match the block
// byte for byte: b[3] sits at byte 28.
struct BlockRecord {
    float a[4];
    float b[4];
};

class ShaderParametersGlTest : public GlTest {
protected:
    // The buffer is zeroed and sized for a mat4. Smaller uniforms fill only the leading elements,
    // so index 6 of a column-major mat3 is column 2, row 0.
    static std::array<float, 16> uniformFloats(GLuint program, GLint location) {
        std::array<float, 16> values{};
        gl.glGetUniformfv(program, location, values.data());
        return values;
    }
};

// Elements 0 to 15 hold 1 to 16. A transposed or shifted upload would then read back a different
// number, for example 5.0 instead of 2.0 at element 1.
Matrix4x4f numbered4() {
    Matrix4x4f m;
    for (std::size_t k = 0; k < 16; ++k) m[k] = static_cast<float>(k + 1);
    return m;
}

TEST_F(ShaderParametersGlTest, ParametersUploadValuesSourcesAndCallbacks) {
    ShaderProgram program(vertexSource, fragmentSource, nullptr, nullptr);
    ASSERT_NE(program.program, 0u);
    Shader shader(&program, nullptr);
    auto* m4 = shader.createParameter<ShaderParameter<Matrix4x4f>>("m4");
    auto* m3 = shader.createParameter<ShaderParameter<Matrix3x3f>>("m3");
    auto* v3 = shader.createParameter<ShaderParameter<Vector3f>>("v3");
    auto* c4 = shader.createParameter<ShaderParameter<Color4f>>("c4");
    auto* f = shader.createParameter<ShaderParameter<float>>("f");
    auto* i = shader.createParameter<ShaderParameter<std::int32_t>>("i");
    // Every name given above is an active uniform, so each should resolve to a location of at
    // least 0; the name is printed if one does not.
    for (BaseShaderParameter* p : shader.parameters()) EXPECT_GE(p->location, 0) << p->name;

    // Column-major, uploaded without a transpose: element k reads back at k.
    const Matrix4x4f stored = numbered4();
    m4->set(stored);
    Matrix3x3f pointed = Matrix3x3f::identity();
    // Only the address is kept. The matrix is read when parameters are uploaded, not now.
    m3->setSource(&pointed);
    // The callback's result is what gets uploaded and what value ends up holding, as the checks
    // after the upload show.
    v3->callback = [] { return Vector3f(7.0f, 8.0f, 9.0f); };
    v3->set(Vector3f(1.0f, 1.0f, 1.0f));  // the callback still wins
    c4->set(Color4f(0.25f, 0.5f, 0.75f, 1.0f));
    f->set(2.5f);
    i->set(3);

    shader.bind();
    // Identity holds 0.0 at index 6, so reading 4.0 back proves the upload read pointed after this
    // write.
    pointed[6] = 4.0f;  // read at upload time
    GraphicsState state;
    shader.bindParameters(&state);

    EXPECT_EQ(uniformFloats(program.program, m4->location), stored.elements);
    EXPECT_EQ(uniformFloats(program.program, m3->location)[6], 4.0f);
    // value records what was sent, including a value taken from a source.
    EXPECT_EQ(m3->value[6], 4.0f);
    EXPECT_EQ(uniformFloats(program.program, v3->location)[2], 9.0f);
    EXPECT_EQ(v3->value, Vector3f(7.0f, 8.0f, 9.0f));
    EXPECT_EQ(uniformFloats(program.program, c4->location)[1], 0.5f);
    EXPECT_EQ(uniformFloats(program.program, f->location)[0], 2.5f);
    // An int uniform is read with the integer query so that the check compares 3 exactly.
    GLint readInt = 0;
    gl.glGetUniformiv(program.program, i->location, &readInt);
    EXPECT_EQ(readInt, 3);

    // A later set forgets the source.
    m3->set(Matrix3x3f::identity());
    // set has replaced the source, so this 5.0 must not reach the uniform; identity's 0.0 is
    // expected instead.
    pointed[6] = 5.0f;
    shader.bindParameters(&state);
    EXPECT_EQ(uniformFloats(program.program, m3->location)[6], 0.0f);
    shader.unbindParameters(&state);
    shader.unbind();
    GLint current = -1;
    // After unbind no program is current.
    gl.glGetIntegerv(GL_CURRENT_PROGRAM, &current);
    EXPECT_EQ(current, 0);
}

TEST_F(ShaderParametersGlTest, NamesAreUniquePerShaderAndTyped) {
    ShaderProgram program(vertexSource, fragmentSource, nullptr, nullptr);
    Shader shader(&program, nullptr);
    ScopedLogCapture log;
    // The same name with the same type returns the parameter already made.
    auto* first = shader.createParameter<ShaderParameter<Matrix4x4f>>("m4");
    EXPECT_EQ(shader.createParameter<ShaderParameter<Matrix4x4f>>("m4"), first);
    // The same name with another type returns nullptr and logs a type mismatch. The subroutine
    // lookup on the next line does the same, which is why the log holds two mismatch lines.
    EXPECT_EQ(shader.createParameter<ShaderParameter<float>>("m4"), nullptr);
    EXPECT_EQ(shader.subroutineUniform("m4", shaderStageFragment), nullptr);
    EXPECT_EQ(shader.getParameter("m4"), first);
    EXPECT_EQ(shader.getParameter("nothing"), nullptr);
    EXPECT_EQ(log.take(),
              "[Error] corvale.graphics.shader.Shader: type mismatch for shader parameter \"m4\"\n"
              "[Error] corvale.graphics.shader.Shader: type mismatch for shader parameter \"m4\"\n"
              "[Error] corvale.graphics.shader.Shader: unknown shader parameter\"nothing\"\n");
    // A uniform the program lacks uploads nothing, and raises nothing.
    auto* missing = shader.createParameter<ShaderParameter<float>>("absent");
    EXPECT_EQ(missing->location, -1);
    shader.bind();
    GraphicsState state;
    shader.bindParameters(&state);
    shader.unbind();
    // Only m4 and absent were stored. The lookups that returned nullptr added nothing.
    EXPECT_EQ(shader.parameters().size(), 2u);
}

TEST_F(ShaderParametersGlTest, SubroutinesAreSelectedAfterTheProgramIsBound) {
    ShaderProgram program(vertexSource, fragmentSource, nullptr, nullptr);
    // One subroutine uniform in the fragment stage gives a count of 1.
    ASSERT_EQ(program.fragmentSubroutineLocations, 1);
    Shader shader(&program, nullptr);
    // Creates the subroutine parameter and selects green by name at once.
    ShaderSubroutine* shade = shader.subroutine("shade", shaderStageFragment, "green");
    ASSERT_NE(shade, nullptr);
    EXPECT_EQ(shade->location, 0);
    const GLuint green = shade->getIndex("green");
    const GLuint red = shade->getIndex("red");
    EXPECT_EQ(shade->index, green);
    // An unknown name still yields a parameter, which is dereferenced here, with location -1.
    ShaderSubroutine* absent = shader.subroutineUniform("absent", shaderStageFragment);
    EXPECT_EQ(absent->location, -1);
    // 7 is not a stage this code knows. The parameter gets location -1, and getIndex on it returns
    // 0.
    ShaderSubroutine* badStage = shader.subroutineUniform("shade2", 7);
    EXPECT_EQ(badStage->location, -1);
    EXPECT_EQ(badStage->getIndex("red"), 0u);

    shader.bind();
    GraphicsState state;
    shader.bindParameters(&state);
    GLuint selected = 99;
    // Subroutine selections are reset when a program is made current, so a selection only holds if
    // it is sent after bind, as bindParameters does here.
    gl.glGetUniformSubroutineuiv(GL_FRAGMENT_SHADER, 0, &selected);
    EXPECT_EQ(selected, green);

    // The same name again: the existing parameter, with the new subroutine.
    EXPECT_EQ(shader.subroutine("shade", shaderStageFragment, "red"), shade);
    EXPECT_EQ(shade->index, red);
    shader.bindParameters(&state);
    gl.glGetUniformSubroutineuiv(GL_FRAGMENT_SHADER, 0, &selected);
    EXPECT_EQ(selected, red);
    shader.unbind();
}

TEST_F(ShaderParametersGlTest, UniformBlocksUploadTheirRecords) {
    ShaderProgram program(vertexSource, fragmentSource, nullptr, nullptr);
    Shader shader(&program, nullptr);
    // The last argument is the binding point that both the block and its buffer end up on, 3 as
    // checked below.
    auto* block = shader.createParameter<UniformBlockParameter<BlockRecord>>("Block", 1, 3u);
    ASSERT_NE(block, nullptr);
    // The buffer converts to true once it has been created.
    ASSERT_TRUE(block->buffer);
    const GLuint firstBuffer = block->buffer.name();
    // The driver may hand back the same name after a delete, so the old name is checked only if it
    // changed.
    block->prepare();  // again: the first buffer is released
    if (block->buffer.name() != firstBuffer) {
        EXPECT_FALSE(gl.glIsBuffer(firstBuffer));
    }
    // Written to the parameter's own record; the copy into the buffer happens in bindParameters.
    block->data[0] = BlockRecord{{1, 2, 3, 4}, {5, 6, 7, 8}};
    shader.bind();
    GraphicsState state;
    shader.bindParameters(&state);
    BlockRecord read{};
    gl.glBindBuffer(GL_UNIFORM_BUFFER, block->buffer.name());
    // Reads the uploaded record back from the buffer to check that bindParameters copied it.
    gl.glGetBufferSubData(GL_UNIFORM_BUFFER, 0, sizeof read, &read);
    gl.glBindBuffer(GL_UNIFORM_BUFFER, 0);
    EXPECT_EQ(read.b[3], 8.0f);
    GLint bound = 0;
    // The buffer must be attached to indexed binding 3.
    gl.glGetIntegeri_v(GL_UNIFORM_BUFFER_BINDING, 3, &bound);
    EXPECT_EQ(static_cast<GLuint>(bound), block->buffer.name());
    GLint binding = -1;
    // The program's block must also point at binding 3, or it would read another buffer.
    gl.glGetActiveUniformBlockiv(program.program, block->blockIndex, GL_UNIFORM_BLOCK_BINDING, &binding);
    EXPECT_EQ(binding, 3);
    shader.unbind();
}

// What a program whose build failed looks like: name 0.
struct FailedProgram : BaseShaderProgram {
    // bind and unbind use program directly, so binding this makes no program current; validation
    // fails and the cache calls do nothing.
    FailedProgram() : BaseShaderProgram(nullptr) {}
    void bind() override { gl.glUseProgram(program); }
    void unbind() override { gl.glUseProgram(0); }
    bool validate() override { return false; }
    void saveToCache(std::string_view) override {}
    bool loadFromCache(std::string_view) override { return false; }
};

TEST_F(ShaderParametersGlTest, AShaderWithoutAProgramLogsOnceAndTouchesNothing) {
    ScopedLogCapture log;
    FailedProgram broken;
    // The invalid program is reported once, at construction, under the logger name given here.
    Shader shader(&broken, nullptr, "corvale.tests.BrokenShader");
    EXPECT_EQ(log.take(), "[Error] corvale.tests.BrokenShader: invalid program\n");
    // With no program, each kind of parameter is still created, but with location -1 or no buffer.
    auto* p = shader.createParameter<ShaderParameter<float>>("f");
    EXPECT_EQ(p->location, -1);
    EXPECT_EQ(shader.subroutine("shade", shaderStageFragment, "red")->location, -1);
    EXPECT_FALSE(shader.createParameter<UniformBlockParameter<BlockRecord>>("Block", 1, 0u)->buffer);
    GraphicsState state;
    shader.bind();
    // The full bind sequence must run on this shader without aborting.
    shader.bindParameters(&state);
    shader.unbindParameters(&state);
    shader.unbind();
}

TEST_F(ShaderParametersGlTest, FailedValidationIsFatalWhenAsked) {
    ShaderProgram program(vertexSource, fragmentSource, nullptr, nullptr);
    Shader shader(&program, nullptr);
    // The program is checked only when validateProgram is true.
    shader.validate();  // validateProgram is off: nothing happens
    shader.validateProgram = true;
    shader.validate();  // a valid program passes
    Shader noProgram(nullptr, nullptr, "corvale.tests.Empty");
    noProgram.validateProgram = true;
    // fatalLogOf runs the lambda on its fatal path and returns its log, which must name this
    // shader's logger.
    const std::string log = testsupport::fatalLogOf([&] { noProgram.validate(); });
    EXPECT_NE(log.find("corvale.tests.Empty: program validation failed"), std::string::npos) << log;
}

// An array of matrices uploads `count` of them from where its pointer points
// at upload time, in one call; the elements beyond the count, and every
// element while the count is 0, keep what they held.
TEST_F(ShaderParametersGlTest, MatrixArraysUploadTheirCountFromTheirPointer) {
    // bone indexes bones at run time, so the whole array stays active rather than only the
    // elements a constant index would reach.
    ShaderProgram program(R"(#version 430 core
layout(location = 0) in vec3 position;
uniform mat4 bones[4];
uniform int bone;
void main() { gl_Position = bones[bone] * vec4(position, 1.0); }
)",
                          "#version 430 core\nout vec4 color;\nvoid main() { color = vec4(1.0); }\n", nullptr,
                          nullptr);
    ASSERT_NE(program.program, 0u);
    Shader shader(&program, nullptr);
    auto* bones = shader.createParameter<ShaderParameterArray<Matrix4x4f>>("bones");
    ASSERT_NE(bones, nullptr);
    // The array parameter takes the location of its element 0.
    EXPECT_EQ(bones->location, gl.glGetUniformLocation(program.program, "bones[0]"));
    EXPECT_EQ(shader.createParameter<ShaderParameterArray<Matrix4x4f>>("bones"), bones);
    GLint elements[4];
    // Each element's location is looked up by name, so the reads do not depend on how the driver
    // lays out array locations.
    for (int k = 0; k < 4; ++k) {
        const std::string name = "bones[" + std::to_string(k) + "]";
        elements[k] = gl.glGetUniformLocation(program.program, name.c_str());
        ASSERT_GE(elements[k], 0) << name;
    }
    const auto element = [&](int k) {
        Matrix4x4f m;
        gl.glGetUniformfv(program.program, elements[k], m.elements.data());
        return m;
    };

    shader.bind();
    // Every element starts as a marker the uploads must leave where they do not reach.
    Matrix4x4f marker = Matrix4x4f::identity();
    // In column-major order index 12 is column 3, row 0. -7 is a value the test matrices never put
    // there.
    marker[12] = -7.0f;
    // glUniform* writes to the current program, which is why this comes after bind.
    for (GLint location : elements) gl.glUniformMatrix4fv(location, 1, GL_FALSE, marker.data());
    Matrix4x4f matrices[3] = {numbered4(), numbered4(), numbered4()};
    // Element 0 becomes 100, 200 and 300, so an upload that starts at the wrong matrix shows up.
    for (int k = 0; k < 3; ++k) matrices[k][0] = static_cast<float>(100 * (k + 1));
    // Stores the pointer and a count of 3. Element 3 lies beyond the count and must keep the
    // marker.
    bones->set(matrices, 3);
    matrices[1][15] = 42.0f;  // read at upload time, not when set
    GraphicsState state;
    shader.bindParameters(&state);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(element(k).elements, matrices[k].elements) << "element " << k;
    EXPECT_EQ(element(1)[15], 42.0f);
    EXPECT_EQ(element(3).elements, marker.elements);

    // A count of 0 sends nothing, wherever the pointer points.
    bones->set(&marker, 0);
    shader.bindParameters(&state);
    EXPECT_EQ(element(0).elements, matrices[0].elements);
    // From another place with a shorter count.
    bones->set(&marker, 1);
    shader.bindParameters(&state);
    EXPECT_EQ(element(0).elements, marker.elements);
    EXPECT_EQ(element(1).elements, matrices[1].elements);
    shader.unbind();
}

}  // namespace
}  // namespace corvale
