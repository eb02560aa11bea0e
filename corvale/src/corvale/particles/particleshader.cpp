#include <corvale/particles/particleshader.h>

#include <corvale/graphics/material.h>
#include <corvale/graphics/shaderprogram.h>
#include <corvale/graphics/state.h>
#include <corvale/graphics/texture.h>

namespace corvale {

using ostrel::Matrix4x4f;

ParticleShader::ParticleShader(ostrel::Owner* owner)
    : Shader(loadShaderProgram(vertexPath, fragmentPath), owner, "corvale.particles.ParticleShader") {
    addOwnedObject(program);
    modelViewMatrix = createParameter<ShaderParameter<Matrix4x4f>>("modelViewMatrix");
    projectionMatrix = createParameter<ShaderParameter<Matrix4x4f>>("projectionMatrix");
    diffuseTexture = createParameter<ShaderParameter<std::int32_t>>("diffuseTexture");
    diffuseFunc = createParameter<ShaderParameter<std::int32_t>>("diffuseFunc");
    diffuseVector = createParameter<ShaderParameter<ostrel::Color4f>>("diffuseVector");
    opacity = createParameter<ShaderParameter<float>>("opacity");
}

void ParticleShader::bindParameters(GraphicsState* state) {
    if (programName() == 0) return;
    modelViewMatrix->setSource(&state->modelViewMatrix);
    projectionMatrix->setSource(&state->projectionMatrix);
    diffuseTexture->set(0);
    const Material* material = state->material;
    gl.glActiveTexture(GL_TEXTURE0);
    if (material != nullptr && material->baseColorTexture != nullptr) {
        material->baseColorTexture->bind();
        diffuseFunc->set(1);
    } else {
        gl.glBindTexture(GL_TEXTURE_2D, 0);
        diffuseFunc->set(0);
    }
    diffuseVector->set(material != nullptr ? material->baseColorFactor
                                           : ostrel::Color4f(1.0f, 1.0f, 1.0f, 1.0f));
    opacity->set((material != nullptr ? material->opacity : 1.0f) * state->opacity);
    Shader::bindParameters(state);
}

void ParticleShader::unbindParameters(GraphicsState* state) {
    Shader::unbindParameters(state);
    gl.glActiveTexture(GL_TEXTURE0);
    gl.glBindTexture(GL_TEXTURE_2D, 0);
}

}  // namespace corvale
