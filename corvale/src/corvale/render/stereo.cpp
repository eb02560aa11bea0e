/*
 * Gives the renderer two eye views that split its rectangle side by side. Each eye's camera is set
 * and read through its own view, and setViewport keeps both views sized from the renderer's
 * rectangle.
 */
#include <corvale/render/stereo.h>

#include <corvale/render/view.h>

namespace corvale {

StereoRenderer::StereoRenderer(const RenderHost* host, ostrel::Owner* owner)
    : Renderer(host, owner),
      leftView(new RenderView(0, 0, 0, 0, this)),
      rightView(new RenderView(0, 0, 0, 0, this)) {
    // Calls StereoRenderer's own setViewport, since the constructor body runs after the vtable is
    // set for this class. The eye views, built with a zero size, take their halves of the base
    // view's rectangle here.
    setViewport(view->x, view->y, view->width, view->height);
}

void StereoRenderer::setLeftEyeCamera(Camera* camera) {
    leftView->setCamera(camera);
}

Camera* StereoRenderer::leftEyeCamera() const {
    return leftView->camera;
}

void StereoRenderer::setRightEyeCamera(Camera* camera) {
    rightView->setCamera(camera);
}

Camera* StereoRenderer::rightEyeCamera() const {
    return rightView->camera;
}

void StereoRenderer::setViewport(std::int32_t x, std::int32_t y, std::uint32_t width, std::uint32_t height) {
    Renderer::setViewport(x, y, width, height);
    // An odd width gives the extra pixel to the right eye: width 1281 gives the left 640 and the
    // right 641, starting at x + 640.
    const std::uint32_t half = width / 2;
    leftView->setPosition(x, y);
    leftView->resize(half, height);
    rightView->setPosition(x + static_cast<std::int32_t>(half), y);
    rightView->resize(width - half, height);
}

}  // namespace corvale
