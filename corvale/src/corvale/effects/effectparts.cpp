/*
 * Provides the shared pieces that effect shaders combine: the choice of sun, the wave phases, and
 * the matrix, fog and ambient parameter groups, plus texture-unit helpers. Each parameter group is
 * set up once per shader with create, which looks up its parameters by name, and is then applied
 * on every draw with bind. Matrices hands over the addresses of the state's matrices, while
 * FogAndAmbient sets plain values and binds the ambient map on one of two texture units that
 * unbind later clears.
 */
#include <corvale/effects/effectparts.h>

#include <corvale/graphics/environment.h>
#include <corvale/graphics/light.h>
#include <corvale/graphics/material.h>
#include <corvale/graphics/state.h>
#include <corvale/graphics/texture.h>

#include <cmath>

namespace corvale::effects {

using ostrel::Color4f;
using ostrel::Matrix4x4f;

Light* sunOf(const GraphicsState& state) noexcept {
    // The material's override wins even when the environment also has a sun.
    if (state.material != nullptr && state.material->sun != nullptr) return state.material->sun;
    if (state.environment != nullptr) return state.environment->sun;
    return nullptr;
}

namespace {

// trunc rather than floor keeps the sign: x = 2 gives 3.2 → 0.2, while x = −1 gives −1.6 → −0.6.
float fract16(double x) noexcept {
    const double y = 1.6 * x;
    return static_cast<float>(y - std::trunc(y));
}

}  // namespace

Color4f wavePhases(double t) noexcept {
    // At t = 0 the phases are (0, 0.32, 0.72, 0.12), the last being 1.12 with its integer part
    // dropped.
    return Color4f(fract16(t), fract16(0.85 * t + 0.2), fract16(0.93 * t + 0.45), fract16(1.13 * t + 0.7));
}

void Matrices::create(Shader* shader, bool withInvProjection) {
    modelView = shader->createParameter<Param<Matrix4x4f>>("modelViewMatrix");
    projection = shader->createParameter<Param<Matrix4x4f>>("projectionMatrix");
    normal = shader->createParameter<Param<Matrix4x4f>>("normalMatrix");
    view = shader->createParameter<Param<Matrix4x4f>>("viewMatrix");
    invView = shader->createParameter<Param<Matrix4x4f>>("invViewMatrix");
    prevModelView = shader->createParameter<Param<Matrix4x4f>>("prevModelViewMatrix");
    // Left null otherwise, which is what bind tests before using it.
    if (withInvProjection) invProjection = shader->createParameter<Param<Matrix4x4f>>("invProjectionMatrix");
}

void Matrices::bind(const GraphicsState& state) const {
    // Passes addresses of the state's matrices rather than their values, unlike
    // FogAndAmbient::bind.
    modelView->setSource(&state.modelViewMatrix);
    projection->setSource(&state.projectionMatrix);
    normal->setSource(&state.normalMatrix);
    view->setSource(&state.viewMatrix);
    invView->setSource(&state.invViewMatrix);
    prevModelView->setSource(&state.prevModelViewMatrix);
    if (invProjection != nullptr) invProjection->setSource(&state.invProjectionMatrix);
}

void FogAndAmbient::create(Shader* shader, std::int32_t unit2DIndex, std::int32_t unitCubeIndex) {
    fogColor = shader->createParameter<Param<Color4f>>("fogColor");
    fogStart = shader->createParameter<Param<float>>("fogStart");
    fogEnd = shader->createParameter<Param<float>>("fogEnd");
    ambientColor = shader->createParameter<Param<Color4f>>("ambientColor");
    ambientEnergy = shader->createParameter<Param<float>>("ambientEnergy");
    ambientMode = shader->createParameter<Param<std::int32_t>>("ambientMode");
    // The sampler parameters are only set here to the unit indices and are not kept, since they
    // never change.
    shader->createParameter<Param<std::int32_t>>("ambientTexture")->set(unit2DIndex);
    shader->createParameter<Param<std::int32_t>>("ambientCubemap")->set(unitCubeIndex);
    // For example, index 3 becomes GL_TEXTURE0 + 3, the form glActiveTexture takes.
    unit2D = GL_TEXTURE0 + static_cast<GLenum>(unit2DIndex);
    unitCube = GL_TEXTURE0 + static_cast<GLenum>(unitCubeIndex);
}

void FogAndAmbient::bind(const GraphicsState& state) const {
    const Environment* env = state.environment;
    const Color4f grey(0.5f, 0.5f, 0.5f, 1.0f);
    fogColor->set(env != nullptr ? env->fogColor : grey);
    fogStart->set(env != nullptr ? env->fogStart : 0.0f);
    fogEnd->set(env != nullptr ? env->fogEnd : 1000.0f);
    ambientEnergy->set(env != nullptr ? env->ambientEnergy : 1.0f);
    ambientColor->set(env != nullptr ? env->ambientColor : grey);
    const Texture* map = env != nullptr ? env->ambientMap : nullptr;
    std::int32_t mode = 0;
    // A map whose GL name is 0 counts as absent, so mode stays 0 and the ambient colour is used.
    if (map != nullptr && map->texture != 0) {
        if (map->isCubemap()) {
            bindUnit(unitCube, GL_TEXTURE_CUBE_MAP, map->texture);
            mode = 2;
        } else {
            bindUnit(unit2D, GL_TEXTURE_2D, map->texture);
            mode = 1;
        }
    }
    // Set on every bind, so mode 0 replaces a mode left by an earlier draw.
    ambientMode->set(mode);
}

void FogAndAmbient::unbind() const {
    // Clears both units whichever one bind used.
    bindUnit(unit2D, GL_TEXTURE_2D, 0);
    bindUnit(unitCube, GL_TEXTURE_CUBE_MAP, 0);
}

void bindUnit(GLenum unit, GLenum target, GLuint name) noexcept {
    gl.glActiveTexture(unit);
    gl.glBindTexture(target, name);
    // Restoring unit 0 means a later glBindTexture call that does not select a unit lands on unit
    // 0.
    gl.glActiveTexture(GL_TEXTURE0);
}

std::int32_t bindTexture(GLenum unit, const Texture* texture) noexcept {
    // Anything but a 2-dimensional texture, a cube map for example, clears the unit and reports 0.
    const GLuint name = texture != nullptr && texture->dimensions() == 2 ? texture->texture : 0;
    bindUnit(unit, GL_TEXTURE_2D, name);
    return name != 0 ? 1 : 0;
}

}  // namespace corvale::effects
