/*
 * Resets the per-pass state between uses while carrying four camera-side fields across. It also
 * derives each draw's front-face winding from the handedness of the model matrix, combined with
 * the pass's mirror flag.
 */
#include <corvale/graphics/state.h>

namespace corvale {

void GraphicsState::reset() noexcept {
    const ostrel::Matrix4x4f keptCameraViewMatrix = cameraViewMatrix;
    const ostrel::Frustum keptFrustum = frustum;
    const bool keptInsideLightVolume = insideLightVolume;
    const float keptScatteringFade = scatteringFade;
    *this = GraphicsState{};
    cameraViewMatrix = keptCameraViewMatrix;
    frustum = keptFrustum;
    insideLightVolume = keptInsideLightVolume;
    scatteringFade = keptScatteringFade;
}

bool frontFacesClockwise(const GraphicsState& state) noexcept {
    const float* m = state.modelMatrix.data();
    // This is the determinant of the upper-left 3×3, which is the same whether storage runs by
    // rows or columns. A scale of (-1, 1, 1) gives -1, so faces wind clockwise unless the pass
    // mirrors as well.
    const float det = m[0] * (m[5] * m[10] - m[6] * m[9]) - m[4] * (m[1] * m[10] - m[2] * m[9]) +
                      m[8] * (m[1] * m[6] - m[2] * m[5]);
    return (det < 0.0f) != state.mirrored;
}

void applyFrontFace(const GraphicsState& state) noexcept {
    gl.glFrontFace(frontFacesClockwise(state) ? GL_CW : GL_CCW);
}

void restoreFrontFace() noexcept {
    gl.glFrontFace(GL_CCW);
}

}  // namespace corvale
