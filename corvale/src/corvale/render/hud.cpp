/*
 * Draws a world's foreground entities as a flat overlay measured in window pixels. HUDRenderer
 * sets a pixel orthographic view over the whole window and hands PassHUD the scene's foreground
 * group and environment. PassHUD::render sets scissor and viewport, may clear, turns depth test
 * and culling off, and draws each entity through renderHUDEntity. renderHUDEntity snaps the
 * entity's translation to whole pixels and binds the material, then its shader, around the
 * drawable's render. HUDShader samples at most one base-colour texture on unit 0 and remembers
 * that texture's target, so its unbind can clear it whatever kind it was.
 */
#include <corvale/render/hud.h>

#include <corvale/graphics/entity.h>
#include <corvale/graphics/environment.h>
#include <corvale/graphics/material.h>
#include <corvale/graphics/shaderprogram.h>
#include <corvale/graphics/mesh.h>
#include <corvale/graphics/shapes.h>
#include <corvale/graphics/texture.h>
#include <corvale/graphics/world.h>
#include <corvale/render/view.h>
#include <corvale/resource/scene.h>

#include <cmath>

namespace corvale {

using ostrel::Matrix4x4f;

// ---- HUDShader --------------------------------------------------------------------

HUDShader::HUDShader(ostrel::Owner* owner)
    : Shader(loadShaderProgram(vertexPath, fragmentPath), owner, "corvale.render.hud.HUDShader") {
    addOwnedObject(program);
    modelViewMatrix = createParameter<ShaderParameter<Matrix4x4f>>("modelViewMatrix");
    normalMatrix = createParameter<ShaderParameter<Matrix4x4f>>("normalMatrix");
    viewMatrix = createParameter<ShaderParameter<Matrix4x4f>>("viewMatrix");
    invViewMatrix = createParameter<ShaderParameter<Matrix4x4f>>("invViewMatrix");
    projectionMatrix = createParameter<ShaderParameter<Matrix4x4f>>("projectionMatrix");
    textureMatrix = createParameter<ShaderParameter<ostrel::Matrix3x3f>>("textureMatrix");
    opacity = createParameter<ShaderParameter<float>>("opacity");
    diffuseTexture = createParameter<ShaderParameter<std::int32_t>>("diffuseTexture");
    diffuseVector = createParameter<ShaderParameter<ostrel::Color4f>>("diffuseVector");
    diffuseFunc = createParameter<ShaderParameter<std::int32_t>>("diffuseFunc");
}

void HUDShader::bindParameters(GraphicsState* state) {
    // With no linked program (name 0), no parameter is pointed at the state and no texture is
    // bound.
    if (programName() == 0) return;
    modelViewMatrix->setSource(&state->modelViewMatrix);
    normalMatrix->setSource(&state->normalMatrix);
    viewMatrix->setSource(&state->viewMatrix);
    invViewMatrix->setSource(&state->invViewMatrix);
    projectionMatrix->setSource(&state->projectionMatrix);
    const Material* material = state->material;
    // The sampler always reads unit 0, so unit 0 is made active before the texture bind below
    // lands on it.
    gl.glActiveTexture(GL_TEXTURE0);
    diffuseTexture->set(0);
    if (material != nullptr) {
        textureMatrix->setSource(&material->textureTransformation);
        // The two opacities multiply: a material of 0.5 on an entity of 0.8 gives 0.4.
        opacity->set(material->opacity * state->opacity);
        diffuseVector->set(material->baseColorFactor);
    } else {
        // Drawn without a material: white, untransformed, the entity's opacity.
        textureMatrix->set(ostrel::Matrix3x3f::identity());
        opacity->set(state->opacity);
        diffuseVector->set(ostrel::Color4f(1.0f, 1.0f, 1.0f, 1.0f));
    }
    if (material != nullptr && material->baseColorTexture != nullptr) {
        Texture* texture = material->baseColorTexture;
        texture->bind();
        // The target is recorded only for a valid texture; otherwise boundTarget_ keeps its last
        // value, which is GL_TEXTURE_2D after any unbind.
        if (texture->valid()) boundTarget_ = texture->bindTarget();
        diffuseFunc->set(1);
    } else {
        // Clears unit 0's 2D binding so a texture from an earlier draw is not left there.
        gl.glBindTexture(GL_TEXTURE_2D, 0);
        diffuseFunc->set(0);
    }
    Shader::bindParameters(state);
}

void HUDShader::unbindParameters(GraphicsState* state) {
    Shader::unbindParameters(state);
    gl.glActiveTexture(GL_TEXTURE0);
    gl.glBindTexture(GL_TEXTURE_2D, 0);
    // A cube map or a volume would otherwise stay on unit 0.
    if (boundTarget_ != GL_TEXTURE_2D) gl.glBindTexture(boundTarget_, 0);
    // Reset so the next bind starts from the 2D target.
    boundTarget_ = GL_TEXTURE_2D;
}

// ---- PassHUD ----------------------------------------------------------------------

void PassHUD::render() {
    // With no view or no group (as after showWorld with no world), the pass draws nothing.
    if (view == nullptr || group == nullptr) return;
    const auto width = static_cast<GLsizei>(view->width);
    const auto height = static_cast<GLsizei>(view->height);
    gl.glScissor(view->x, view->y, width, height);
    gl.glViewport(view->x, view->y, width, height);
    state.environment = pipeline->environment;
    if (clear) {
        // Without an environment, the clear is opaque black.
        const ostrel::Color4f background = state.environment != nullptr
                                               ? state.environment->backgroundColor
                                               : ostrel::Color4f(0.0f, 0.0f, 0.0f, 1.0f);
        gl.glClearColor(background.r, background.g, background.b, background.a);
        gl.glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
    gl.glDisable(GL_DEPTH_TEST);
    gl.glDisable(GL_CULL_FACE);
    // The pixel projection reverses the winding: no material may cull here.
    state.culling = false;
    // With y growing downwards the pixel projection turns every sprite over.
    state.mirrored = view->projectionMode == RenderView::orthographicPixels;
    group->forEach([this](Entity& entity) {
        renderHUDEntity(&entity);
        return 0;
    });
    // Culling and depth test are switched back on unconditionally, not restored to whatever they
    // were before the pass.
    state.culling = true;
    gl.glEnable(GL_CULL_FACE);
    gl.glEnable(GL_DEPTH_TEST);
}

void PassHUD::renderHUDEntity(Entity* entity) {
    Drawable* drawable = entity->drawable;
    // Invisible entities and entities with nothing to draw are skipped.
    if (!entity->visible || drawable == nullptr) return;
    Material* material = entity->material;
    Shader* shader = material != nullptr ? material->shader : nullptr;
    // A quad or mesh has no program of its own.
    if (shader == nullptr &&
        (dynamic_cast<ShapeQuad*>(drawable) != nullptr || dynamic_cast<Mesh*>(drawable) != nullptr))
        return;

    state.layer = entity->layer;
    Matrix4x4f model = entity->absoluteTransformation;
    // Rounds the translation up to whole pixels: x 10.3 becomes 11, and y −2.7 becomes −2. The w
    // term is forced to 1 below.
    model[12] = std::ceil(model[12]);
    model[13] = std::ceil(model[13]);
    model[14] = std::ceil(model[14]);
    model[15] = 1.0f;
    state.modelMatrix = model;
    state.modelViewMatrix = state.viewMatrix * model;
    // The normal matrix is the inverse transpose of the model-view, computed for each entity.
    state.normalMatrix = state.modelViewMatrix.inverse().transposed();
    state.opacity = entity->opacity;
    state.shader = shader;

    if (material != nullptr) {
        // The material binds before its shader, and the two are unwound in reverse after the draw.
        // With no material, the drawable renders with whatever is bound and state.shader is null.
        material->bind(&state);
        if (shader != nullptr) {
            shader->bind();
            shader->bindParameters(&state);
        }
    }
    drawable->render(&state);
    if (material != nullptr) {
        if (shader != nullptr) {
            shader->unbindParameters(&state);
            shader->unbind();
        }
        material->unbind(&state);
    }
}

// ---- HUDRenderer ------------------------------------------------------------------

HUDRenderer::HUDRenderer(const RenderHost* host, ostrel::Owner* owner) : Renderer(host, owner) {
    // Covers the whole window with a pixel orthographic projection, so entity coordinates are
    // window pixels.
    setViewport(0, 0, host->windowWidth(), host->windowHeight());
    view->projectionMode = RenderView::orthographicPixels;
    passHUD = new PassHUD(pipeline);
    // With no clear, the HUD is drawn over whatever the framebuffer already holds.
    passHUD->clear = false;
    passHUD->defaultMaterial->depthWrite = false;
    passHUD->defaultMaterial->useCulling = false;
    passHUD->view = view;
}

void HUDRenderer::showWorld(World* world, Environment* environment) {
    // Only the world's foreground group is drawn; with no world, the group is null and render
    // returns at once.
    passHUD->group = world != nullptr ? world->foreground : nullptr;
    pipeline->environment = environment;
}

void HUDRenderer::setScene(Scene* scene) {
    // A null scene empties both the group and the environment.
    if (scene == nullptr) {
        showWorld(nullptr, nullptr);
        return;
    }
    showWorld(scene->world, scene->environment);
}

}  // namespace corvale
