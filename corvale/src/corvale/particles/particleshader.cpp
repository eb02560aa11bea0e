/*
 * Builds the particle shader program from its two source files and, before each draw, fills its
 * uniforms and texture units from the graphics state, the state's material, that material's sun
 * and the state's environment. The constructor creates every parameter once and fixes the sampler
 * units: 0 base colour, 1 depth, 2 normal, 4 a 2D ambient map, 5 an ambient cubemap.
 * bindParameters binds textures to those same units, using defaults wherever material, sun or
 * environment is null, and then runs the base Shader's bind. unbindParameters runs the base's
 * unbind first and then clears those units.
 */
#include <corvale/particles/particleshader.h>

#include <corvale/graphics/environment.h>
#include <corvale/graphics/light.h>
#include <corvale/graphics/material.h>
#include <corvale/graphics/shaderprogram.h>
#include <corvale/graphics/state.h>
#include <corvale/graphics/texture.h>

namespace corvale {

using ostrel::Color4f;
using ostrel::Matrix4x4f;
using ostrel::Vector3f;

namespace {

// Creates the parameter of type T for the named uniform on the given shader.
template <class T>
ShaderParameter<T>* make(Shader* shader, const char* name) {
    return shader->createParameter<ShaderParameter<T>>(name);
}

// Activates the unit and then binds name to target on it (0 unbinds), so the unit stays active
// afterwards.
void bindUnit(GLenum unit, GLenum target, GLuint name) {
    gl.glActiveTexture(unit);
    gl.glBindTexture(target, name);
}

}  // namespace

// The program comes from loadShaderProgram and is handed to the base; addOwnedObject makes this
// shader its owner. The sampler uniforms get their unit numbers here, once, and must match the
// units bindParameters binds to.
ParticleShader::ParticleShader(ostrel::Owner* owner)
    : Shader(loadShaderProgram(vertexPath, fragmentPath), owner, "corvale.particles.ParticleShader") {
    addOwnedObject(program);
    modelViewMatrix = make<Matrix4x4f>(this, "modelViewMatrix");
    projectionMatrix = make<Matrix4x4f>(this, "projectionMatrix");
    invProjectionMatrix = make<Matrix4x4f>(this, "invProjectionMatrix");
    viewMatrix = make<Matrix4x4f>(this, "viewMatrix");
    invViewMatrix = make<Matrix4x4f>(this, "invViewMatrix");
    prevModelViewMatrix = make<Matrix4x4f>(this, "prevModelViewMatrix");
    resolution = make<ostrel::Vector2f>(this, "resolution");
    diffuseTexture = make<std::int32_t>(this, "diffuseTexture");
    diffuseTexture->set(0);
    make<std::int32_t>(this, "depthTexture")->set(1);
    make<std::int32_t>(this, "normalTexture")->set(2);
    make<std::int32_t>(this, "ambientTexture")->set(4);
    make<std::int32_t>(this, "ambientCubemap")->set(5);
    diffuseFunc = make<std::int32_t>(this, "diffuseFunc");
    diffuseVector = make<Color4f>(this, "diffuseVector");
    baseColorFactor = make<Color4f>(this, "baseColorFactor");
    opacity = make<float>(this, "opacity");
    emissionEnergy = make<float>(this, "emissionEnergy");
    alphaTestThreshold = make<float>(this, "alphaTestThreshold");
    particlePosition = make<Vector3f>(this, "particlePosition");
    sunDirection = make<Vector3f>(this, "sunDirection");
    sunColor = make<Color4f>(this, "sunColor");
    sunEnergy = make<float>(this, "sunEnergy");
    shadowStrength = make<float>(this, "shadowStrength");
    sunScatteringDensity = make<float>(this, "sunScatteringDensity");
    sunScattering = make<std::int32_t>(this, "sunScattering");
    shaded = make<std::int32_t>(this, "shaded");
    haveDepthTexture = make<std::int32_t>(this, "haveDepthTexture");
    normalMode = make<std::int32_t>(this, "normalMode");
    normalFactor = make<Vector3f>(this, "normalFactor");
    normalYSign = make<float>(this, "normalYSign");
    fogColor = make<Color4f>(this, "fogColor");
    fogStart = make<float>(this, "fogStart");
    fogEnd = make<float>(this, "fogEnd");
    ambientEnergy = make<float>(this, "ambientEnergy");
    ambientColor = make<Color4f>(this, "ambientColor");
    ambientMode = make<std::int32_t>(this, "ambientMode");
}

void ParticleShader::bindParameters(GraphicsState* state) {
    // A program name of 0 means there is no program, so nothing is bound or set.
    if (programName() == 0) return;
    // These matrices take the state's matrices as their sources instead of copying a value now.
    modelViewMatrix->setSource(&state->modelViewMatrix);
    projectionMatrix->setSource(&state->projectionMatrix);
    invProjectionMatrix->setSource(&state->invProjectionMatrix);
    viewMatrix->setSource(&state->viewMatrix);
    invViewMatrix->setSource(&state->invViewMatrix);
    prevModelViewMatrix->setSource(&state->prevModelViewMatrix);
    resolution->set(state->resolution);
    const Material* material = state->material;

    // diffuseFunc tells the shader whether unit 0 holds a base colour texture (1) or nothing (0).
    gl.glActiveTexture(GL_TEXTURE0);
    if (material != nullptr && material->baseColorTexture != nullptr) {
        material->baseColorTexture->bind();
        diffuseFunc->set(1);
    } else {
        gl.glBindTexture(GL_TEXTURE_2D, 0);
        diffuseFunc->set(0);
    }
    // The particle system sets the material's base colour factor to the particle's colour, so both
    // uniforms carry that colour. With no material they are white.
    const Color4f base = material != nullptr ? material->baseColorFactor : Color4f(1.0f, 1.0f, 1.0f, 1.0f);
    diffuseVector->set(base);
    baseColorFactor->set(base);
    // The material and state opacities multiply: 0.5 and 0.8 give 0.4.
    opacity->set((material != nullptr ? material->opacity : 1.0f) * state->opacity);
    emissionEnergy->set(material != nullptr ? material->emissionEnergy : 1.0f);
    alphaTestThreshold->set(material != nullptr ? material->alphaTestThreshold : 0.5f);
    // Elements 12 to 14 of the model-view matrix are its translation, which is where the quad's
    // centre lies in view space.
    particlePosition->set(
        Vector3f(state->modelViewMatrix[12], state->modelViewMatrix[13], state->modelViewMatrix[14]));

    // The depth texture is used only if its name is nonzero and GL still knows it as a texture.
    // Otherwise unit 1 is cleared and haveDepthTexture is 0.
    const bool haveDepth = state->depthTexture != 0 && gl.glIsTexture(state->depthTexture) == GL_TRUE;
    bindUnit(GL_TEXTURE1, GL_TEXTURE_2D, haveDepth ? state->depthTexture : 0);
    haveDepthTexture->set(haveDepth ? 1 : 0);

    const bool haveNormal = material != nullptr && material->normalTexture != nullptr;
    gl.glActiveTexture(GL_TEXTURE2);
    if (haveNormal)
        material->normalTexture->bind();
    else
        gl.glBindTexture(GL_TEXTURE_2D, 0);
    // A normal texture wins (1); without one, sphericalNormal gives 2; anything else gives 0, the
    // quad's own normal.
    normalMode->set(haveNormal ? 1 : material != nullptr && material->sphericalNormal ? 2 : 0);
    normalFactor->set(material != nullptr ? material->normalFactor : Vector3f(0.0f, 0.0f, 1.0f));
    normalYSign->set(material != nullptr && material->invertNormalY ? -1.0f : 1.0f);

    const Light* sun = material != nullptr ? material->sun : nullptr;
    // The sun's world direction is turned into view space. With no sun, +Z is used.
    const Vector3f axis = sun != nullptr ? sun->directionAbsolute() : Vector3f(0.0f, 0.0f, 1.0f);
    sunDirection->set(state->viewMatrix.transformDirection(axis));
    sunColor->set(sun != nullptr ? sun->color : Color4f(1.0f, 1.0f, 1.0f, 1.0f));
    sunEnergy->set(sun != nullptr ? sun->energy : 1.0f);
    // shadowParam0 of 0.25 gives a strength of 0.75.
    shadowStrength->set(sun != nullptr ? 1.0f - sun->shadowParam0 : 0.0f);
    sunScatteringDensity->set(sun != nullptr ? sun->shadowParam1 : 1.0f);
    sunScattering->set(sun != nullptr && sun->scatteringEnabled ? 1 : 0);
    // sun can only be non-null when material is non-null, so material is always set whenever
    // shadeless is read.
    shaded->set(sun != nullptr && !material->shadeless ? 1 : 0);

    const Environment* env = state->environment;
    fogColor->set(env != nullptr ? env->fogColor : Color4f(0.5f, 0.5f, 0.5f, 1.0f));
    fogStart->set(env != nullptr ? env->fogStart : 0.0f);
    fogEnd->set(env != nullptr ? env->fogEnd : 1000.0f);
    ambientEnergy->set(env != nullptr ? env->ambientEnergy : 1.0f);
    ambientColor->set(env != nullptr ? env->ambientColor : Color4f(0.5f, 0.5f, 0.5f, 1.0f));
    // Both ambient units are cleared first, so a map bound for an earlier draw cannot stay on the
    // unit this draw leaves unused.
    bindUnit(GL_TEXTURE4, GL_TEXTURE_2D, 0);
    bindUnit(GL_TEXTURE5, GL_TEXTURE_CUBE_MAP, 0);
    Texture* map = env != nullptr ? env->ambientMap : nullptr;
    // Only a valid cubemap (unit 5, mode 2) or a valid 2D map (unit 4, mode 1) is accepted. Any
    // other map gives mode 0.
    if (map != nullptr && map->valid() && (map->isCubemap() || map->dimensions() == 2)) {
        gl.glActiveTexture(map->isCubemap() ? GL_TEXTURE5 : GL_TEXTURE4);
        map->bind();
        ambientMode->set(map->isCubemap() ? 2 : 1);
    } else {
        ambientMode->set(0);
    }
    // Unit 0 is made active again, so the base bind and anything bound after it acts on unit 0.
    gl.glActiveTexture(GL_TEXTURE0);
    Shader::bindParameters(state);
}

void ParticleShader::unbindParameters(GraphicsState* state) {
    // The base unbinds first. Unit 0 is cleared last, so it ends up as the active unit.
    Shader::unbindParameters(state);
    if (programName() == 0) return;
    for (GLenum unit : {GL_TEXTURE1, GL_TEXTURE2, GL_TEXTURE4}) bindUnit(unit, GL_TEXTURE_2D, 0);
    bindUnit(GL_TEXTURE5, GL_TEXTURE_CUBE_MAP, 0);
    bindUnit(GL_TEXTURE0, GL_TEXTURE_2D, 0);
}

}  // namespace corvale
