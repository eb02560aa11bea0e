#pragma once
// The frame of every renderer: RenderPipeline, an ordered list of RenderPass
// objects, and the passes themselves.
//
// Each update the pipeline processes the frame's events and lets every active
// pass refresh its GraphicsState from the view (time, matrices, frustum); each
// frame it lets every active pass draw, in insertion order. A pass owns its
// state, a default material and a FallbackShader (built in every pass, so its
// sources must exist and compile).
//
// What the calls made during a frame may delete: a pass's update and render,
// and the material, shader, drawable and component calls a pass makes for an
// entity, must not delete a pass, the pipeline, the renderer, the world whose
// group a pass walks, the environment, the entity being drawn or its
// material, shader or drawable (deferredpasses.h names the two passes that
// allow more). Delete them from an update instead. A world or environment
// goes only after the renderers that show it have been given another (or
// none): setScene, showWorld.

#include <corvale/core/eventlistener.h>
#include <corvale/core/time.h>
#include <corvale/graphics/shader.h>
#include <corvale/graphics/state.h>

#include <ostrel/container/array.h>
#include <ostrel/math/matrix.h>

namespace corvale {

class Entity;
class EntityGroup;
class Environment;
class Framebuffer;
class Material;
class RenderPass;
class RenderView;

// What the renderers read from the application each time: the window's size,
// its pixel ratio and the event manager. The application implements it; tests
// give a small record of their own.
class RenderHost {
public:
    virtual std::uint32_t windowWidth() const = 0;
    virtual std::uint32_t windowHeight() const = 0;
    virtual float pixelRatio() const = 0;
    virtual EventManager* eventManager() const = 0;

protected:
    ~RenderHost() = default;
};

// The passes' shader of last resort: meshes in plain grey, lit from the viewer.
class FallbackShader : public Shader {
public:
    static constexpr const char* vertexPath = "data/__internal/shaders/Fallback/Fallback.vert.glsl";
    static constexpr const char* fragmentPath = "data/__internal/shaders/Fallback/Fallback.frag.glsl";

    explicit FallbackShader(ostrel::Owner* owner);

    ShaderParameter<ostrel::Matrix4x4f>* modelViewMatrix;
    ShaderParameter<ostrel::Matrix4x4f>* projectionMatrix;
    ShaderParameter<ostrel::Matrix4x4f>* normalMatrix;
    ShaderParameter<ostrel::Matrix4x4f>* viewMatrix;
    ShaderParameter<ostrel::Matrix4x4f>* invViewMatrix;

    void bindParameters(GraphicsState* state) override;
};

class RenderPipeline : public EventListener {
public:
    RenderPipeline(EventManager* eventManager, ostrel::Owner* owner);

    // The passes in insertion order; they are owned through the owner tree.
    ostrel::Array<RenderPass*> passes;
    Environment* environment = nullptr;
    bool pipelineFlag = false;
    Framebuffer* outputBuffer = nullptr;
    // Where the passes read the pixel ratio; 1 without one.
    const RenderHost* host = nullptr;

    virtual void addPass(RenderPass* pass);
    // Removes the first occurrence; false when absent.
    virtual bool removePass(RenderPass* pass);
    // The frame's events, then update of every active pass in order.
    virtual void update(Time t);
    // render of every active pass in order.
    virtual void render();
};

// glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffer) unless this function bound
// the same name last. Whatever binds a draw framebuffer another way calls
// forgetDrawFramebuffer, so that the next call binds again.
void bindDrawFramebuffer(GLuint framebuffer);
void forgetDrawFramebuffer() noexcept;

class RenderPass : public EventListener {
public:
    // Registers with the pipeline (its owner) and appends itself to its passes.
    explicit RenderPass(RenderPipeline* pipeline, EntityGroup* group = nullptr);

    RenderPipeline* pipeline;
    RenderView* view = nullptr;
    EntityGroup* group;
    GraphicsState state;
    Material* defaultMaterial;
    FallbackShader* defaultShader;
    bool active = true;
    bool clear = true;
    // The view matrix of the previous update. The first update with a view,
    // and every update on which the view's camera history was cut (another
    // camera, a teleported camera: RenderView::motionHistoryKey), take the
    // current view matrix instead, so that frame shows no camera motion.
    ostrel::Matrix4x4f prevViewMatrix = ostrel::Matrix4x4f::identity();

    // Events, the time step, localTime (0 towards 1, back to 0 when it reaches 1;
    // the excess is dropped), then updateState.
    virtual void update(Time t);
    // The state's matrices, frustum, resolution and camera values from the view
    // (nothing without a view).
    virtual void updateState();
    // The 3D passes' draw of one entity; the caller has bound the shader.
    virtual void renderEntity(Entity* entity, Shader* shader);
    virtual void render() = 0;

private:
    // The view and its history key at the previous update (none before it).
    const RenderView* historyView_ = nullptr;
    std::uint64_t historyKey_ = 0;
};

}  // namespace corvale
