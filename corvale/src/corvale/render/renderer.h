#pragma once
// Renderer: a RenderView plus a RenderPipeline, updated and drawn by the game
// shells. The base draws whatever passes its pipeline holds; HUDRenderer and
// the 3D renderers add their passes.

#include <corvale/core/time.h>
#include <corvale/render/pipeline.h>
#include <corvale/render/view.h>

#include <ostrel/memory/owner.h>

#include <cstdint>

namespace corvale {

class Camera;
class Framebuffer;
class Scene;

class Renderer : public ostrel::Owner {
public:
    // The view sized to the host's window at (0, 0), and the pipeline on its
    // event manager, both owned by the renderer.
    Renderer(const RenderHost* host, ostrel::Owner* owner);

    RenderView* view;
    RenderPipeline* pipeline;
    Framebuffer* outputBuffer = nullptr;

    virtual void setActiveCamera(Camera* camera);
    virtual Camera* activeCamera() const;
    // Does nothing here; a renderer that draws a scene's groups takes them.
    virtual void setScene(Scene* scene);
    virtual void update(Time t);
    // The pipeline's passes; with an output buffer, bound around them (draw
    // framebuffer 0 afterwards) and handed to the pipeline.
    virtual void render();
    virtual void setViewport(std::int32_t x, std::int32_t y, std::uint32_t width, std::uint32_t height);

protected:
    const RenderHost* host_;
};

}  // namespace corvale
