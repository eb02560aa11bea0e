#include <corvale/graphics/billboard.h>

#include <corvale/graphics/shader.h>
#include <corvale/graphics/state.h>

#include <ostrel/math/transformation.h>
#include <ostrel/math/utils.h>

#include <array>
#include <cstddef>
#include <cstdint>

namespace corvale {

namespace {

// Position, normal, texture coordinate per corner, interleaved.
struct Corner {
    float position[3];
    float normal[3];
    float texcoord[2];
};

constexpr std::array<Corner, 4> corners{{
    {{-0.5f, -0.5f, 0.0f}, {0.0f, 0.0f, 1.0f}, {0.0f, 0.0f}},
    {{0.5f, -0.5f, 0.0f}, {0.0f, 0.0f, 1.0f}, {1.0f, 0.0f}},
    {{0.5f, 0.5f, 0.0f}, {0.0f, 0.0f, 1.0f}, {1.0f, 1.0f}},
    {{-0.5f, 0.5f, 0.0f}, {0.0f, 0.0f, 1.0f}, {0.0f, 1.0f}},
}};
// Counter-clockwise seen from +z.
constexpr std::array<std::uint32_t, 6> quadIndices{0, 1, 2, 0, 2, 3};

}  // namespace

Billboard::Billboard(ostrel::Owner* owner) : ostrel::Owner(owner) {
    vao_ = GlVertexArray::generate();
    gl.glBindVertexArray(vao_.name());
    vertexBuffer_ = makeGlBuffer(GL_ARRAY_BUFFER, corners.data(), sizeof corners);
    indexBuffer_ = makeGlBuffer(GL_ELEMENT_ARRAY_BUFFER, quadIndices.data(), sizeof quadIndices);
    constexpr auto stride = static_cast<GLsizei>(sizeof(Corner));
    gl.glEnableVertexAttribArray(0);
    gl.glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride,
                             reinterpret_cast<const void*>(offsetof(Corner, position)));
    gl.glEnableVertexAttribArray(1);
    gl.glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, stride,
                             reinterpret_cast<const void*>(offsetof(Corner, normal)));
    gl.glEnableVertexAttribArray(2);
    gl.glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, stride,
                             reinterpret_cast<const void*>(offsetof(Corner, texcoord)));
    gl.glBindVertexArray(0);
    gl.glBindBuffer(GL_ARRAY_BUFFER, 0);
    gl.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
}

ostrel::Matrix4x4f Billboard::modelViewMatrix(const GraphicsState& state, float angleDegrees) {
    using namespace ostrel::transformation;
    const ostrel::Vector3f s = scaling(state.modelMatrix);
    return state.viewMatrix * translationMatrix(translation(state.modelMatrix)) *
           state.invViewRotationMatrix * rotationMatrix(2, ostrel::utils::degToRad(angleDegrees)) *
           scaleMatrix(ostrel::Vector3f(s.x, s.y, 1.0f));
}

void Billboard::render(GraphicsState* state) {
    // A copy on the stack: the pass's own state keeps the entity's matrices.
    GraphicsState facing = *state;
    facing.modelViewMatrix = modelViewMatrix(*state, angle);
    facing.prevModelViewMatrix = facing.modelViewMatrix;
    Shader* shader = facing.shader;
    if (shader != nullptr) shader->bindParameters(&facing);
    gl.glBindVertexArray(vao_.name());
    gl.glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(quadIndices.size()), GL_UNSIGNED_INT, nullptr);
    gl.glBindVertexArray(0);
    if (shader != nullptr) shader->unbindParameters(&facing);
}

}  // namespace corvale
