/*
 * Applies a material's blending, culling, winding and write masks to GL state for a draw, and
 * resets them afterwards. unbind resets to fixed defaults, not to what was there before. For that
 * reason PartBinding rebinds the outer material after a part.
 */
#include <corvale/graphics/material.h>

#include <corvale/core/gl_loader.h>
#include <corvale/graphics/state.h>

namespace corvale {

Material::Material(ostrel::Owner* owner) : ostrel::Owner(owner) {}

bool Material::isTransparent() const {
    return blendMode != BlendMode::Opaque;
}

void Material::setTextureOffset(ostrel::Vector2f offset) {
    textureOffset_ = offset;
    textureTransformation[6] = offset.x;
    textureTransformation[7] = offset.y;
}

void Material::setTextureScale(ostrel::Vector2f scale) {
    textureScale_ = scale;
    textureTransformation[0] = scale.x;
    textureTransformation[4] = scale.y;
}

void Material::setTextureTransform(ostrel::Vector2f scale, ostrel::Vector2f offset) {
    setTextureScale(scale);
    setTextureOffset(offset);
}

void Material::bind(GraphicsState* state) {
    if (blendMode == BlendMode::Transparent) {
        // Colour is mixed by source alpha; alpha is written as a + d·(1 − a), which never falls
        // below the source alpha.
        for (GLuint i = 0; i < blendedDrawBuffers; ++i) gl.glEnablei(GL_BLEND, i);
        for (GLuint i = 0; i < blendedDrawBuffers; ++i)
            gl.glBlendFuncSeparatei(i, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    } else if (blendMode == BlendMode::Additive) {
        for (GLuint i = 0; i < blendedDrawBuffers; ++i) gl.glEnablei(GL_BLEND, i);
        for (GLuint i = 0; i < blendedDrawBuffers; ++i) gl.glBlendFunci(i, GL_SRC_ALPHA, GL_ONE);
    } else if (state->blending) {
        blendOver(blendedDrawBuffers);
    }
    if (useCulling && state->culling)
        gl.glEnable(GL_CULL_FACE);
    else
        gl.glDisable(GL_CULL_FACE);
    applyFrontFace(*state);
    // Masks are only turned off here; they stay off until clearBinding turns them on again.
    if (!colorWrite || !state->colorMask) gl.glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    if (!depthWrite || !state->depthMask) gl.glDepthMask(GL_FALSE);
    state->material = this;
}

void Material::unbind(GraphicsState* state) {
    clearBinding(state);
}

void Material::clearBinding(GraphicsState* state) {
    state->material = nullptr;
    gl.glDepthMask(GL_TRUE);
    gl.glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    gl.glDisable(GL_CULL_FACE);
    restoreFrontFace();
    for (GLuint i = 0; i < blendedDrawBuffers; ++i) gl.glDisablei(GL_BLEND, i);
}

void Material::blendOver(unsigned drawBuffers) {
    for (GLuint i = 0; i < drawBuffers; ++i) {
        gl.glEnablei(GL_BLEND, i);
        gl.glBlendFunci(i, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    }
}

PartBinding::PartBinding(Material* material, GraphicsState* state) : material_(material), state_(state) {
    if (material_ == nullptr) return;
    // Read before bind overwrites state->material, so the destructor can restore it.
    outer_ = state_->material;
    material_->bind(state_);
}

PartBinding::~PartBinding() {
    if (material_ == nullptr) return;
    material_->unbind(state_);
    // The outer material gets a full bind again, because unbind left only the defaults; without an
    // outer material the defaults stay.
    if (outer_ != nullptr) outer_->bind(state_);
}

}  // namespace corvale
