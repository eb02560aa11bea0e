/*
 * Holds a viewport rectangle and an optional camera, and derives the view and projection matrices
 * from them. When no camera is set, it falls back to identity matrices and the default clip planes
 * and field of view. setCamera links the view to the camera through the Listed machinery, so
 * forgetListed can clear the camera when it is deleted. Camera changes and the ancestors' history
 * cuts feed motionHistoryKey.
 */
#include <corvale/render/view.h>

#include <corvale/graphics/camera.h>

#include <ostrel/math/transformation.h>

namespace corvale {

using ostrel::Matrix4x4f;

RenderView::RenderView(std::int32_t x, std::int32_t y, std::uint32_t width, std::uint32_t height,
                       ostrel::Owner* owner)
    : ostrel::Owner(owner), x(x), y(y) {
    // Sets aspectRatio from the initial size. A height of 0, as the stereo eye views start with,
    // leaves it at 1.
    resize(width, height);
}

void RenderView::setCamera(Camera* newCamera) {
    // Setting the same camera again does not count as a change, so it does not cut the motion
    // history.
    if (newCamera != camera) ++cameraChanges_;
    camera = newCamera;
    // The link is made on the Entity base, matching followedEntity_. The camera it was made for is
    // stored separately, so forgetListed can tell whether `camera` still names it.
    follow(followedEntity_, static_cast<Entity*>(newCamera));
    followedCamera_ = newCamera;
}

void RenderView::forgetListed(ostrel::Listed& object) {
    // Only the deletion of the followed camera matters here. The camera field is cleared only if
    // nothing has replaced it since setCamera.
    if (!isListed(followedEntity_, object)) return;
    if (camera == followedCamera_) {
        camera = nullptr;
        ++cameraChanges_;
    }
    followedEntity_ = nullptr;
    followedCamera_ = nullptr;
}

std::uint64_t RenderView::motionHistoryKey() const noexcept {
    // Every count only grows, so their sum changes whenever one of them does.
    std::uint32_t cuts = 0;
    for (const Entity* e = camera; e != nullptr; e = e->parent) cuts += e->historyCuts();
    // The camera-change count goes in the upper 32 bits and the summed cuts in the lower 32. For
    // example, 2 changes and 5 cuts give 0x0000000200000005.
    return (std::uint64_t{cameraChanges_} << 32) | cuts;
}

Matrix4x4f RenderView::viewMatrix() const {
    return camera != nullptr ? camera->viewMatrix() : Matrix4x4f::identity();
}

Matrix4x4f RenderView::invViewMatrix() const {
    return camera != nullptr ? camera->invViewMatrix() : Matrix4x4f::identity();
}

float RenderView::zNear() const {
    return camera != nullptr ? camera->zNear : defaultZNear;
}

float RenderView::zFar() const {
    return camera != nullptr ? camera->zFar : defaultZFar;
}

ostrel::Vector3f RenderView::cameraPosition() const {
    return camera != nullptr ? camera->positionAbsolute() : ostrel::Vector3f(0.0f, 0.0f, 0.0f);
}

Matrix4x4f RenderView::projectionMatrix() const {
    const float fov = camera != nullptr ? camera->fov : defaultFov;
    const float near = zNear();
    const float far = zFar();
    switch (projectionMode) {
        case perspective:
            return ostrel::transformation::perspectiveMatrix(fov, aspectRatio, near, far);
        case orthographicCentred:
            // The depth range is centred at zero, from -far/2 to far/2. With orthoScale 1 and
            // aspectRatio 1.5, x spans -1.5..1.5 and y spans -1..1.
            return ostrel::transformation::orthoMatrix(-orthoScale * aspectRatio, orthoScale * aspectRatio,
                                                       -orthoScale, orthoScale, -far / 2.0f, far / 2.0f);
        case orthographicPixels:
            // Top is 0 and bottom is height, which flips y so it grows downwards in pixels. Depth
            // runs from 0 to far.
            return ostrel::transformation::orthoMatrix(0.0f, static_cast<float>(width),
                                                       static_cast<float>(height), 0.0f, 0.0f, far);
        default:
            return Matrix4x4f::identity();
    }
}

void RenderView::setPosition(std::int32_t newX, std::int32_t newY) {
    x = newX;
    y = newY;
}

void RenderView::resize(std::uint32_t newWidth, std::uint32_t newHeight) {
    width = newWidth;
    height = newHeight;
    if (newHeight != 0) aspectRatio = static_cast<float>(newWidth) / static_cast<float>(newHeight);
}

}  // namespace corvale
