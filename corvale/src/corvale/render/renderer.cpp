#include <corvale/render/renderer.h>

#include <corvale/graphics/framebuffer.h>

namespace corvale {

Renderer::Renderer(const RenderHost* host, ostrel::Owner* owner)
    : ostrel::Owner(owner),
      view(new RenderView(0, 0, host->windowWidth(), host->windowHeight(), this)),
      pipeline(new RenderPipeline(host->eventManager(), this)),
      host_(host) {
    pipeline->host = host;
}

void Renderer::setActiveCamera(Camera* camera) {
    view->setCamera(camera);
}

Camera* Renderer::activeCamera() const {
    return view->camera;
}

void Renderer::setScene(Scene*) {}

void Renderer::update(Time t) {
    pipeline->update(t);
}

void Renderer::render() {
    // The passes draw into whatever is bound, unless they bind a target of
    // their own; the window is the target again afterwards.
    pipeline->outputBuffer = outputBuffer;
    if (outputBuffer != nullptr) outputBuffer->bind();
    pipeline->render();
    if (outputBuffer != nullptr) outputBuffer->unbind();
}

void Renderer::setViewport(std::int32_t x, std::int32_t y, std::uint32_t width, std::uint32_t height) {
    view->setPosition(x, y);
    view->resize(width, height);
}

}  // namespace corvale
