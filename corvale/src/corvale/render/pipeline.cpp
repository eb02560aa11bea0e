/*
 * Runs the frame machinery that every renderer shares. The pipeline walks its passes list in
 * insertion order for both update and render, skipping inactive passes. Each pass appends itself
 * to that list when it is constructed, and it builds its own fallback shader and default material.
 * A pass's update advances its time values and then copies the camera matrices from its view into
 * its state; renderEntity later adds per-entity matrices to that state and draws through the
 * material and, when asked, the shader. bindDrawFramebuffer keeps one file-wide cache of the last
 * draw framebuffer it bound, which lets repeated binds of the same name skip the GL call.
 */
#include <corvale/render/pipeline.h>

#include <corvale/graphics/drawable.h>
#include <corvale/graphics/entity.h>
#include <corvale/graphics/material.h>
#include <corvale/graphics/shaderprogram.h>
#include <corvale/render/view.h>

namespace corvale {

using ostrel::Matrix4x4f;

// ---- FallbackShader -------------------------------------------------------------

FallbackShader::FallbackShader(ostrel::Owner* owner)
    : Shader(loadShaderProgram(vertexPath, fragmentPath), owner, "corvale.render.pipeline.FallbackShader") {
    // The program is loaded before the base constructor takes it; registering it here ties it to
    // this shader's owner tree.
    addOwnedObject(program);
    modelViewMatrix = createParameter<ShaderParameter<Matrix4x4f>>("modelViewMatrix");
    projectionMatrix = createParameter<ShaderParameter<Matrix4x4f>>("projectionMatrix");
    normalMatrix = createParameter<ShaderParameter<Matrix4x4f>>("normalMatrix");
    viewMatrix = createParameter<ShaderParameter<Matrix4x4f>>("viewMatrix");
    invViewMatrix = createParameter<ShaderParameter<Matrix4x4f>>("invViewMatrix");
}

void FallbackShader::bindParameters(GraphicsState* state) {
    modelViewMatrix->set(state->modelViewMatrix);
    projectionMatrix->set(state->projectionMatrix);
    normalMatrix->set(state->normalMatrix);
    viewMatrix->set(state->viewMatrix);
    invViewMatrix->set(state->invViewMatrix);
    // The five matrices are set before the base call, so whatever the base does with the
    // parameters sees this draw's values.
    Shader::bindParameters(state);
}

// ---- RenderPipeline -------------------------------------------------------------

RenderPipeline::RenderPipeline(EventManager* eventManager, ostrel::Owner* owner)
    : EventListener(eventManager, owner) {}

void RenderPipeline::addPass(RenderPass* pass) {
    passes.append(pass);
}

bool RenderPipeline::removePass(RenderPass* pass) {
    return passes.removeFirst(pass);
}

void RenderPipeline::update(Time t) {
    // Events are handled before any pass updates, so every pass sees the changes those events made
    // in this same frame.
    processEvents(true);
    for (std::size_t i = 0; i < passes.length(); ++i)
        if (passes[i]->active) passes[i]->update(t);
}

void RenderPipeline::render() {
    for (std::size_t i = 0; i < passes.length(); ++i)
        if (passes[i]->active) passes[i]->render();
}

namespace {
// The name bindDrawFramebuffer bound last; ~0 when unknown.
GLuint boundDrawFramebuffer = ~GLuint{0};
}  // namespace

void bindDrawFramebuffer(GLuint framebuffer) {
    // The cache starts at ~0, so the first call after startup or after forgetDrawFramebuffer
    // always reaches glBindFramebuffer.
    if (framebuffer == boundDrawFramebuffer) return;
    gl.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffer);
    boundDrawFramebuffer = framebuffer;
}

void forgetDrawFramebuffer() noexcept {
    // After this, the next bindDrawFramebuffer binds again even when it asks for the name it bound
    // last.
    boundDrawFramebuffer = ~GLuint{0};
}

// ---- RenderPass -----------------------------------------------------------------

RenderPass::RenderPass(RenderPipeline* pipeline, EntityGroup* group)
    : EventListener(pipeline->eventManager(), pipeline), pipeline(pipeline), group(group) {
    // The pass joins the list during construction, so the pipeline's pass order is the order in
    // which the passes were created.
    pipeline->addPass(this);
    state.reset();
    defaultShader = new FallbackShader(this);
    defaultMaterial = new Material(this);
}

void RenderPass::update(Time t) {
    processEvents(true);
    state.time = t;
    state.localTime += static_cast<float>(t.delta);
    // localTime wraps without carrying the excess, e.g. 0.98 + 0.05 = 1.03 becomes 0, not 0.03.
    if (state.localTime >= 1.0f) state.localTime = 0.0f;
    updateState();
}

void RenderPass::updateState() {
    if (view == nullptr) return;
    state.viewMatrix = view->viewMatrix();
    state.invViewMatrix = view->invViewMatrix();
    state.invViewRotationMatrix = state.invViewMatrix.toMatrix3x3().toMatrix4x4();
    const std::uint64_t key = view->motionHistoryKey();
    // On a new view or a changed history key, the previous matrix is replaced by the current one,
    // so state.prevViewMatrix equals viewMatrix for this update.
    if (view != historyView_ || key != historyKey_) prevViewMatrix = state.viewMatrix;
    historyView_ = view;
    historyKey_ = key;
    state.prevViewMatrix = prevViewMatrix;
    // This is stored only after the state has taken the old value, so the next update sees this
    // update's matrix as the previous one.
    prevViewMatrix = state.viewMatrix;
    state.projectionMatrix = view->projectionMatrix();
    state.invProjectionMatrix = state.projectionMatrix.inverse();
    state.cameraViewMatrix = state.viewMatrix;
    // The frustum is built from projection × view, so its planes are in world space.
    state.frustum = ostrel::Frustum(state.projectionMatrix * state.viewMatrix);
    state.resolution = ostrel::Vector2f(static_cast<float>(view->width), static_cast<float>(view->height));
    state.pixelRatio = pipeline->host != nullptr ? pipeline->host->pixelRatio() : 1.0f;
    state.zNear = view->zNear();
    state.zFar = view->zFar();
    state.cameraPosition = view->cameraPosition();
    state.pipelineFlag = pipeline->pipelineFlag;
}

void RenderPass::renderEntity(Entity* entity, Shader* shader) {
    state.layer = entity->layer;
    state.shaderFloatA = entity->shaderFloatA;
    state.shaderFloatB = entity->shaderFloatB;
    state.modelMatrix = entity->absoluteTransformation;
    state.invModelMatrix = entity->invAbsoluteTransformation;
    state.modelViewMatrix = state.viewMatrix * state.modelMatrix;
    // The inverse-transpose keeps transformed normals perpendicular to surfaces even under
    // non-uniform scale.
    state.normalMatrix = state.modelViewMatrix.inverse().transposed();
    // Pairs the last update's view matrix with the entity's previous transform, so the previous
    // and current model-view matrices can be compared.
    state.prevModelViewMatrix = state.prevViewMatrix * entity->prevAbsoluteTransformation;
    state.shader = shader;
    state.opacity = entity->opacity;
    state.entityObject = entity->drawObject;

    // The material is bound and unbound even for an entity without a drawable.
    Material* material = entity->material != nullptr ? entity->material : defaultMaterial;
    material->bind(&state);
    if (entity->drawable != nullptr) {
        // The shader's parameters are bound only when the entity asks for it (value 1) and a
        // shader was given; otherwise the drawable renders with whatever program is current.
        if (entity->bindShaderParameters == 1 && shader != nullptr) {
            shader->bindParameters(&state);
            entity->drawable->render(&state);
            shader->unbindParameters(&state);
        } else {
            entity->drawable->render(&state);
        }
    }
    material->unbind(&state);
}

}  // namespace corvale
