/*
 * Builds a background entity and a bar entity that share one unit quad and one overlay shader but
 * each have their own material, lays them out in drawable pixels and draws them straight to the
 * window's framebuffer. update sets each entity's scale and position from the progress, the
 * drawable size and the background picture, then updates the entity. render clears the area and
 * draws the background first, then the bar, so the bar lands on top. renderEntity builds a fresh
 * orthographic state for each entity from the absolute transformation that the entity's update
 * left behind.
 */
#include <corvale/game/loadingscreen.h>

#include <corvale/graphics/entity.h>
#include <corvale/graphics/material.h>
#include <corvale/graphics/shapes.h>
#include <corvale/graphics/texture.h>
#include <corvale/render/hud.h>
#include <corvale/render/pipeline.h>

#include <ostrel/core/numeric.h>
#include <ostrel/math/transformation.h>

#include <algorithm>
#include <cmath>

namespace corvale {

namespace {

// Both materials come from here: blended as transparent, drawn from both sides and leaving the
// depth buffer untouched.
Material* overlayMaterial(HUDShader* shader, ostrel::Owner* owner) {
    auto* material = new Material(owner);
    material->shader = shader;
    material->blendMode = BlendMode::Transparent;
    material->useCulling = false;
    material->depthWrite = false;
    return material;
}

}  // namespace

LoadingScreen::LoadingScreen(const RenderHost* host, ostrel::Owner* owner)
    : EventListener(host->eventManager(), owner),
      background(new Entity(this)),
      bar(new Entity(this)),
      host_(host),
      quad_(new ShapeQuad(this)),
      shader_(new HUDShader(this)) {
    // The background starts as opaque black; the bar's colour is left as the material makes it.
    backgroundMaterial = overlayMaterial(shader_, this);
    backgroundMaterial->baseColorFactor = ostrel::Color4f(0.0f, 0.0f, 0.0f, 1.0f);
    barMaterial = overlayMaterial(shader_, this);
    // One quad serves both entities; the scale each gets in update is its size in pixels.
    for (Entity* entity : {background, bar}) entity->drawable = quad_;
    background->material = backgroundMaterial;
    bar->material = barMaterial;
}

std::uint32_t LoadingScreen::drawableWidth() const {
    return ostrel::saturatingCast<std::uint32_t>(std::round(host_->windowWidth() * host_->pixelRatio()));
}

std::uint32_t LoadingScreen::drawableHeight() const {
    return ostrel::saturatingCast<std::uint32_t>(std::round(host_->windowHeight() * host_->pixelRatio()));
}

void LoadingScreen::setBackgroundColor(const ostrel::Color4f& colour) {
    backgroundTexture = nullptr;
    backgroundMaterial->baseColorFactor = colour;
    backgroundMaterial->baseColorTexture = nullptr;
}

void LoadingScreen::setBackgroundTexture(Texture* texture) {
    backgroundTexture = texture;
    // A zero-height texture keeps the previous aspect ratio instead of dividing by zero; a null
    // texture also leaves the ratio alone, and update then falls back to a full-drawable
    // background because it checks backgroundTexture.
    if (texture != nullptr && texture->height() > 0)
        backgroundAspectRatio = static_cast<float>(texture->width()) / static_cast<float>(texture->height());
    backgroundMaterial->baseColorTexture = texture;
    // A white factor lets the picture's texels come through untinted.
    backgroundMaterial->baseColorFactor = ostrel::Color4f(1.0f, 1.0f, 1.0f, 1.0f);
}

void LoadingScreen::update(Time t, float progress) {
    // NaN never equals itself, so the first call (lastProgress starts as NaN) and any NaN progress
    // take the reported value directly; a NaN then ends up as 0 after the clamp below.
    if (std::isnan(progress) || progress != lastProgress) {
        lastProgress = progress;
        shownProgress = progress;
    } else {
        // The same progress as last time creeps at 0.1 per second: 0.5 held over 2 seconds of
        // updates shows 0.7.
        shownProgress += static_cast<float>(t.delta) * 0.1f;
    }
    // Creeping must not carry the bar past its full width (nor a NaN into it).
    shownProgress = std::isnan(shownProgress) ? 0.0f : std::clamp(shownProgress, 0.0f, 1.0f);

    const auto w = static_cast<float>(drawableWidth());
    const auto h = static_cast<float>(drawableHeight());
    // The x scale is the filled width in pixels: a progress of 0.25 on a 400-pixel bar gives 100.
    bar->scale = ostrel::Vector3f(shownProgress * barWidth, barHeight, 1.0f);
    // The slot is centred for the full bar width whatever the fill: on 1920×1080 it sits at (760,
    // 536). With centreBar off, the position the game set stays.
    if (centreBar) bar->position = ostrel::Vector3f((w - barWidth) * 0.5f, (h - barHeight) * 0.5f, 0.0f);
    bar->update(t);

    float bw = w, bh = h;
    // A picture wider than tall fills the drawable's width, otherwise its height: a 2:1 texture on
    // 1920×1080 becomes 1920×960, placed at y 60.
    if (backgroundTexture != nullptr && backgroundAspectRatio > 0.0f) {
        if (backgroundAspectRatio > 1.0f) {
            bw = w;
            bh = bw / backgroundAspectRatio;
        } else {
            bh = h;
            bw = backgroundAspectRatio * bh;
        }
    }
    background->scale = ostrel::Vector3f(bw, bh, 1.0f);
    background->position = ostrel::Vector3f((w - bw) * 0.5f, (h - bh) * 0.5f, 0.0f);
    background->update(t);
}

void LoadingScreen::render() {
    const auto w = static_cast<GLsizei>(drawableWidth());
    const auto h = static_cast<GLsizei>(drawableHeight());
    // The whole drawable of the window's framebuffer, whatever viewport and scissor a renderer
    // left behind.
    bindDrawFramebuffer(0);
    gl.glScissor(0, 0, w, h);
    gl.glViewport(0, 0, w, h);
    gl.glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    gl.glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    renderEntity(background);
    renderEntity(bar);
}

void LoadingScreen::renderEntity(Entity* entity) {
    if (entity == nullptr || entity->drawable == nullptr) return;
    // Reset for each entity so nothing from the previous draw carries over.
    state_.reset();
    const auto w = static_cast<float>(drawableWidth());
    const auto h = static_cast<float>(drawableHeight());
    // The top edge maps to 0 and the bottom to h, so entity positions are window pixels from the
    // top left.
    state_.projectionMatrix = ostrel::transformation::orthoMatrix(0.0f, w, h, 0.0f, 0.0f, 1000.0f);
    state_.resolution = ostrel::Vector2f(w, h);
    state_.mirrored = true;  // y grows downwards
    state_.modelMatrix = entity->absoluteTransformation;
    state_.modelViewMatrix = entity->absoluteTransformation;
    state_.normalMatrix = state_.modelViewMatrix.inverse().transposed();
    state_.opacity = entity->opacity;
    Material* material = entity->material;
    Shader* shader = material != nullptr ? material->shader : nullptr;
    // Without a shader there is no program to draw the quad with.
    if (shader == nullptr) return;
    // Bound as material, shader, parameters, and undone in the reverse order.
    material->bind(&state_);
    shader->bind();
    shader->bindParameters(&state_);
    entity->drawable->render(&state_);
    shader->unbindParameters(&state_);
    shader->unbind();
    material->unbind(&state_);
}

}  // namespace corvale
