/*
 * Builds and draws the translation-axes gizmo. GizmoShader loads its program from the two shader
 * paths, keeps the program among its owned objects and creates two matrix parameters, which
 * bindParameters points at the graphics state's matrices before the base class binds them.
 * TranslationAxes makes its two vertex arrays on its first render through makeColoredVertices,
 * then draws the axis lines and the arrow heads from them on every render.
 */
#include <corvale/ui/gizmo.h>

#include <corvale/graphics/shaderprogram.h>
#include <corvale/graphics/state.h>

#include <array>

namespace corvale {

namespace {

constexpr std::array<float, 18> linePositionData = {0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1};
constexpr std::array<float, 24> lineColorData = {1, 0, 0, 1, 1, 0, 0, 1, 0, 1, 0, 1,
                                                 0, 1, 0, 1, 0, 0, 1, 1, 0, 0, 1, 1};
constexpr std::array<float, 27> arrowPositionData = {1, 0, 0, 0.9f,  0,    0.05f, 0.9f,   0,    -0.05f,
                                                     0, 1, 0, 0,     0.9f, 0.05f, 0,      0.9f, -0.05f,
                                                     0, 0, 1, 0.05f, 0,    0.9f,  -0.05f, 0,    0.9f};
constexpr std::array<float, 36> arrowColorData = {1, 0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 1, 0, 1, 0, 1, 0, 1,
                                                  0, 1, 0, 1, 0, 1, 0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 1, 1};

// A vertex array with positions at attribute 0 and colours at attribute 6.
void makeColoredVertices(GlVertexArray& vao, GlBuffer& positions, GlBuffer& colors, const float* positionData,
                         std::size_t positionBytes, const float* colorData, std::size_t colorBytes) {
    // The vertex array is bound before any buffer or pointer is set, so the enabled attributes and
    // their pointers are recorded in it.
    vao = GlVertexArray::generate();
    gl.glBindVertexArray(vao.name());
    positions = makeGlBuffer(GL_ARRAY_BUFFER, positionData, positionBytes);
    gl.glEnableVertexAttribArray(0);
    // Three tightly packed floats per position; the pointer refers to whatever buffer is bound to
    // GL_ARRAY_BUFFER at this call.
    gl.glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 0, nullptr);
    colors = makeGlBuffer(GL_ARRAY_BUFFER, colorData, colorBytes);
    gl.glEnableVertexAttribArray(6);
    gl.glVertexAttribPointer(6, 4, GL_FLOAT, GL_FALSE, 0, nullptr);
    gl.glBindVertexArray(0);
    gl.glBindBuffer(GL_ARRAY_BUFFER, 0);
}

}  // namespace

GizmoShader::GizmoShader(ostrel::Owner* owner)
    : Shader(loadShaderProgram(vertexPath, fragmentPath), owner, "corvale.ui.gizmo.GizmoShader") {
    addOwnedObject(program);
    modelViewMatrix = createParameter<ShaderParameter<ostrel::Matrix4x4f>>("modelViewMatrix");
    projectionMatrix = createParameter<ShaderParameter<ostrel::Matrix4x4f>>("projectionMatrix");
}

void GizmoShader::bindParameters(GraphicsState* state) {
    // A program that did not load (name 0) gets no parameters bound.
    if (programName() == 0) return;
    modelViewMatrix->setSource(&state->modelViewMatrix);
    projectionMatrix->setSource(&state->projectionMatrix);
    Shader::bindParameters(state);
}

void TranslationAxes::render(GraphicsState*) {
    // Both arrays are made together, so checking lines alone also covers arrowHeads.
    if (!lines) {
        makeColoredVertices(lines, linePositions, lineColors, linePositionData.data(),
                            sizeof linePositionData, lineColorData.data(), sizeof lineColorData);
        makeColoredVertices(arrowHeads, arrowPositions, arrowColors, arrowPositionData.data(),
                            sizeof arrowPositionData, arrowColorData.data(), sizeof arrowColorData);
    }
    gl.glBindVertexArray(lines.name());
    // 18 position floats at 3 per vertex give these 6 vertices, three lines; the 27 arrow floats
    // give the 9 vertices of three triangles below.
    gl.glDrawArrays(GL_LINES, 0, 6);
    gl.glBindVertexArray(arrowHeads.name());
    gl.glDrawArrays(GL_TRIANGLES, 0, 9);
    gl.glBindVertexArray(0);
}

}  // namespace corvale
