#pragma once
// ParticleShader: draws particle quads unlit in their colour (the material's
// base colour factor, which the particle system sets per particle) times the
// material's base colour texture, with the material's and the state's opacity.

#include <corvale/graphics/shader.h>

namespace corvale {

class ParticleShader : public Shader {
public:
    static constexpr const char* vertexPath = "data/__internal/shaders/Particle/Particle.vert.glsl";
    static constexpr const char* fragmentPath = "data/__internal/shaders/Particle/Particle.frag.glsl";

    // Loads both sources, builds the program (owned by the shader) and creates the parameters.
    explicit ParticleShader(ostrel::Owner* owner);

    ShaderParameter<ostrel::Matrix4x4f>* modelViewMatrix;
    ShaderParameter<ostrel::Matrix4x4f>* projectionMatrix;
    ShaderParameter<std::int32_t>* diffuseTexture;
    ShaderParameter<std::int32_t>* diffuseFunc;
    ShaderParameter<ostrel::Color4f>* diffuseVector;
    ShaderParameter<float>* opacity;

    void bindParameters(GraphicsState* state) override;
    // Unbinds the texture of unit 0.
    void unbindParameters(GraphicsState* state) override;
};

}  // namespace corvale
