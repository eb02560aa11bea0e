#pragma once
// ParticleShader: draws particle quads in their colour (the material's base
// colour factor, which the particle system sets per particle) times the
// material's base colour texture, with the material's and the state's
// opacity and the material's emission energy. A material with a sun (and not
// shadeless) lights its particles with that sun and the environment's ambient
// light through a normal from its normal texture, or a sphere bulging towards
// the camera (sphericalNormal), or the quad's own. With a depth texture in the
// state (the deferred particle pass gives the scene's) a particle fades where
// it meets a surface; fog covers it with distance.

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
    ShaderParameter<ostrel::Matrix4x4f>* invProjectionMatrix;
    ShaderParameter<ostrel::Matrix4x4f>* viewMatrix;
    ShaderParameter<ostrel::Matrix4x4f>* invViewMatrix;
    ShaderParameter<ostrel::Matrix4x4f>* prevModelViewMatrix;
    ShaderParameter<ostrel::Vector2f>* resolution;
    ShaderParameter<std::int32_t>* diffuseTexture;
    ShaderParameter<std::int32_t>* diffuseFunc;
    ShaderParameter<ostrel::Color4f>* diffuseVector;
    ShaderParameter<ostrel::Color4f>* baseColorFactor;
    ShaderParameter<float>* opacity;
    ShaderParameter<float>* emissionEnergy;
    ShaderParameter<float>* alphaTestThreshold;
    ShaderParameter<ostrel::Vector3f>* particlePosition;
    ShaderParameter<ostrel::Vector3f>* sunDirection;
    ShaderParameter<ostrel::Color4f>* sunColor;
    ShaderParameter<float>* sunEnergy;
    ShaderParameter<float>* shadowStrength;
    ShaderParameter<float>* sunScatteringDensity;
    ShaderParameter<std::int32_t>* sunScattering;
    ShaderParameter<std::int32_t>* shaded;
    ShaderParameter<std::int32_t>* haveDepthTexture;
    ShaderParameter<std::int32_t>* normalMode;
    ShaderParameter<ostrel::Vector3f>* normalFactor;
    ShaderParameter<float>* normalYSign;
    ShaderParameter<ostrel::Color4f>* fogColor;
    ShaderParameter<float>* fogStart;
    ShaderParameter<float>* fogEnd;
    ShaderParameter<float>* ambientEnergy;
    ShaderParameter<ostrel::Color4f>* ambientColor;
    ShaderParameter<std::int32_t>* ambientMode;

    void bindParameters(GraphicsState* state) override;
    // Unbinds the textures of units 0, 1, 2, 4 and 5.
    void unbindParameters(GraphicsState* state) override;
};

}  // namespace corvale
