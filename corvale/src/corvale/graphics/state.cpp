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

}  // namespace corvale
