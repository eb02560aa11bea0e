#include <corvale/graphics/billboard.h>

#include <corvale/graphics/shader.h>
#include <corvale/graphics/state.h>

#include <ostrel/math/transformation.h>
#include <ostrel/math/utils.h>

#include <array>
#include <cstdint>

namespace corvale {

namespace {

// The quad's corners, counter-clockwise seen from +z.
constexpr std::array<float, 12> positions{-0.5f, -0.5f, 0.0f, 0.5f,  -0.5f, 0.0f,
                                          0.5f,  0.5f,  0.0f, -0.5f, 0.5f,  0.0f};
constexpr std::array<float, 12> normals{0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f,
                                        0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f};
constexpr std::array<float, 8> texcoords{0.0f, 0.0f, 1.0f, 0.0f, 1.0f, 1.0f, 0.0f, 1.0f};
constexpr std::array<std::uint32_t, 6> quadIndices{0, 1, 2, 0, 2, 3};

}  // namespace

Billboard::Billboard(ostrel::Owner* owner) : ostrel::Owner(owner) {
    positionBuffer_ = makeGlBuffer(GL_ARRAY_BUFFER, positions.data(), sizeof positions);
    normalBuffer_ = makeGlBuffer(GL_ARRAY_BUFFER, normals.data(), sizeof normals);
    texcoordBuffer_ = makeGlBuffer(GL_ARRAY_BUFFER, texcoords.data(), sizeof texcoords);
    indexBuffer_ = makeGlBuffer(GL_ELEMENT_ARRAY_BUFFER, quadIndices.data(), sizeof quadIndices);
    vao_ = makeVertexArray(
        indexBuffer_.name(),
        {{0, positionBuffer_.name(), 3}, {1, normalBuffer_.name(), 3}, {2, texcoordBuffer_.name(), 2}});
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
    // The quad always turns its front to the camera, even on a mirrored entity.
    facing.modelMatrix = state->invViewMatrix * facing.modelViewMatrix;
    applyFrontFace(facing);
    // Lit as drawn: the entity's own normal matrix would turn the quad's
    // normal away from the camera.
    facing.normalMatrix = facing.modelViewMatrix.inverse().transposed();
    Shader* shader = facing.shader;
    if (shader != nullptr) shader->bindParameters(&facing);
    gl.glBindVertexArray(vao_.name());
    gl.glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(quadIndices.size()), GL_UNSIGNED_INT, nullptr);
    gl.glBindVertexArray(0);
    if (shader != nullptr) shader->unbindParameters(&facing);
    applyFrontFace(*state);
}

}  // namespace corvale
