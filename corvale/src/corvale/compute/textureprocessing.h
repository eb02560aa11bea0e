#pragma once
// Texture processing on the GPU: fragment shaders drawn on the ScreenSurface
// into a texture.
//
// - TextureCombinerShader: output channel k (red, green, blue, alpha) is the
//   red channel of source k, or 0 when source k is absent;
// - CubemapGeneratorShader: one face of a cube map from an equirectangular
//   (longitude/latitude) picture, by the same mapping as
//   Texture::createFromEquirectangularMap (face rotation texture::cubeFaceMatrix);
// - CubemapPrefilterShader: one face of a cube map prefiltered for a roughness
//   (GGX importance sampling of the source cube map, 2^sampleCountLog2 samples,
//   alpha = roughness^roughnessExponent, source level from the sample's solid
//   angle plus lodBias); at roughness 0 the source is copied.
//
// The functions below do the drawing: each renders into a texture through a
// framebuffer of its own and afterwards restores the draw framebuffer, the
// viewport and the scissor box it found (the scissor test stays as it was).
// The source textures named by the shaders are not owned: they outlive the
// draws that name them.

#include <corvale/graphics/shader.h>

#include <array>
#include <cstdint>
#include <string_view>

namespace corvale {

class ScreenSurface;
class Texture;

class TextureCombinerShader : public Shader {
public:
    static constexpr std::string_view fragmentPath = "data/__internal/shaders/Combiner/Combiner.frag.glsl";

    explicit TextureCombinerShader(ostrel::Owner* owner);

    // One optional 2D source per output channel.
    std::array<Texture*, 4> sources{};

    // Units 0 to 3 hold the sources (texture 0 for an absent one).
    void bindParameters(GraphicsState* state) override;
    // Clears units 0 to 3; unit 0 is active afterwards.
    void unbindParameters(GraphicsState* state) override;

private:
    std::array<ShaderParameter<std::int32_t>*, 4> samplers_{};
    std::array<ShaderParameter<float>*, 4> defaults_{};
    std::array<ShaderParameter<std::int32_t>*, 4> present_{};
};

class CubemapGeneratorShader : public Shader {
public:
    static constexpr std::string_view fragmentPath =
        "data/__internal/shaders/CubemapGenerator/CubemapGenerator.frag.glsl";

    explicit CubemapGeneratorShader(ostrel::Owner* owner);

    Texture* source = nullptr;
    GLenum face = GL_TEXTURE_CUBE_MAP_POSITIVE_X;

    void bindParameters(GraphicsState* state) override;
    void unbindParameters(GraphicsState* state) override;

private:
    ShaderParameter<std::int32_t>* sampler_;
    ShaderParameter<ostrel::Matrix4x4f>* faceMatrix_;
};

class CubemapPrefilterShader : public Shader {
public:
    static constexpr std::string_view fragmentPath =
        "data/__internal/shaders/CubemapPrefilter/CubemapPrefilter.frag.glsl";

    explicit CubemapPrefilterShader(ostrel::Owner* owner);

    Texture* source = nullptr;  // a cube map
    GLenum face = GL_TEXTURE_CUBE_MAP_POSITIVE_X;
    float roughness = 0.0f;
    float lodBias = 0.5f;
    float sampleCountLog2 = 10.0f;
    float roughnessExponent = 2.0f;

    void bindParameters(GraphicsState* state) override;
    void unbindParameters(GraphicsState* state) override;

private:
    ShaderParameter<float>* resolution_;
    ShaderParameter<std::int32_t>* faceIndex_;
    ShaderParameter<float>* roughness_;
    ShaderParameter<float>* lodBias_;
    ShaderParameter<float>* sampleCountLog2_;
    ShaderParameter<float>* roughnessExponent_;
    ShaderParameter<std::int32_t>* sampler_;
};

namespace textureprocessing {

// Draws the surface with the shader (bound, its parameters bound and unbound
// around the draw) into level `level` of `target`, whose image is imageTarget
// (GL_TEXTURE_2D, or a cube face of a cube map). False (logged) when the
// texture is invalid, the level lies beyond its full mip chain, or it cannot be
// drawn into.
bool renderToTexture(Shader& shader, ScreenSurface& surface, Texture& target, GLenum imageTarget,
                     std::uint32_t level);
// Every face of level 0 of the cube map from the shader's source.
bool generateCubemap(CubemapGeneratorShader& shader, ScreenSurface& surface, Texture& cubemap);
// Every face of one level of the cube map, prefiltered for the shader's roughness.
bool prefilterCubemap(CubemapPrefilterShader& shader, ScreenSurface& surface, Texture& cubemap,
                      std::uint32_t level);
// The output (a 2D texture) from the shader's sources.
bool combineTextures(TextureCombinerShader& shader, ScreenSurface& surface, Texture& output);

}  // namespace textureprocessing
}  // namespace corvale
