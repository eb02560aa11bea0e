#pragma once
// Liquid surfaces: WaterShader and OceanShader draw transparent entities in
// the forward pass (targets: 0 the colour, 1 the velocity), PuddleShader is a
// layer of the terrain material blended into the G-buffer where the terrain
// was drawn. The textures and the framebuffer a shader is given are not
// owned: they outlive the shader's draws.
//
// WaterShader: a lake or pool surface. Its framebuffer holds the scene behind
// the water (the owner of the frame copies the radiance into it before the
// forward pass, e.g. with Framebuffer::blitColorBuffer); the water samples it
// at the fragment's screen position, displaced by the wave normal ×
// refractionDistortion, and tints it towards waterColor.rgb by waterColor.a
// (0 clear, 1 opaque). The environment's ambient light (its map in the
// reflected direction, or its colour) × ambient energy is reflected with a
// Schlick Fresnel term of head-on reflectivity `reflectivity`; when shaded,
// the sun adds a specular glint (× its shadow). Waves: the normal is tilted by
// waveStrength × the gradient of four travelling sine waves whose phases are
// the shader's wave phases, plus the first and second textures as scrolling
// normal maps when set; the third texture, when set, is foam added where the
// waves crest. Fog mixes the result towards the fog colour by view distance.
// The output's alpha is 1 (the refraction already shows what is behind).
//
// OceanShader: open sea without a scene texture. Its colour runs from
// deepColor (looking down) to scatterColor (at grazing angles, weighted by
// scatterStrength); it reflects the ambient light with a Fresnel term of
// head-on reflectivity `reflectivity` and a sun glint when a sun lights it.
// The two textures are normal maps scrolled by the three offsets (the first
// two move the first map along x and y, the third moves the second map), at
// `tiling` repeats per unit of the (material-transformed) texture
// coordinates, tilting the normal by normalStrength. Fog as for water.
// Alpha is the material's opacity.
//
// PuddleShader: wet patches on the terrain. Where the terrain was drawn it
// blends, with alpha = mask × puddleColor.a × the material's opacity (mask =
// the material's mask texture at the terrain coordinates × its mask factor,
// or the mask factor alone; × coverage), a dark glossy surface: base colour
// puddleColor.rgb, the terrain's normal tilted by expanding rain ripples of
// strength rippleStrength and scale rippleScale (× the material's texture
// scale), roughness 0.05 and no metal. Its first texture, when set, is a
// ripple normal map; the second an extra mask; the third a noise that breaks
// up the edges. Where that alpha is below the material's alpha-test threshold
// nothing is written.

#include <corvale/render/deferredshaders.h>
#include <corvale/graphics/globject.h>

#include <array>
#include <cstdint>

namespace corvale {

class Framebuffer;
class Texture;

class WaterShader : public Shader {
public:
    static constexpr const char* vertexPath = "data/__internal/shaders/Water/Water.vert.glsl";
    static constexpr const char* fragmentPath = "data/__internal/shaders/Water/Water.frag.glsl";

    // The framebuffer (RGBA16F, no depth) is made at that size.
    WaterShader(ostrel::Owner* owner, std::uint32_t width = 256, std::uint32_t height = 256);
    ~WaterShader() override;

    Framebuffer* framebuffer;
    Texture* normalTexture = nullptr;        // unit 1
    Texture* detailNormalTexture = nullptr;  // unit 5
    Texture* foamTexture = nullptr;          // unit 6
    ostrel::Matrix4x4f defaultShadowMatrix = ostrel::Matrix4x4f::identity();
    ostrel::Color4f waterColor{0.02f, 0.02f, 0.08f, 0.9f};
    float waveStrength = 0.1f;
    float refractionDistortion = 0.08f;
    float reflectivity = 0.3f;

    GLuint placeholderShadowTexture() const noexcept { return placeholder_.name(); }

    void bindParameters(GraphicsState* state) override;
    // Clears units 0 to 6.
    void unbindParameters(GraphicsState* state) override;

private:
    shaderparts::Matrices matrices_;
    shaderparts::Fog fog_;
    shaderparts::Ambient ambient_;
    GlTexture placeholder_;
    shaderparts::Param<ostrel::Vector2f>* resolution_;
    shaderparts::Param<ostrel::Color4f>* waterColor_;
    shaderparts::Param<float>* waveStrength_;
    shaderparts::Param<float>* refractionDistortion_;
    shaderparts::Param<float>* reflectivity_;
    shaderparts::Param<ostrel::Vector3f>* sunDirection_;
    shaderparts::Param<ostrel::Color4f>* sunColor_;
    shaderparts::Param<float>* sunEnergy_;
    shaderparts::Param<float>* shadowStrength_;
    shaderparts::Param<float>* scatteringDensity_;
    shaderparts::Param<std::int32_t>* scattering_;
    shaderparts::Param<std::int32_t>* scatteringSamples_;
    shaderparts::Param<float>* scatteringAnisotropy_;
    shaderparts::Param<std::int32_t>* scatteringDither_;
    shaderparts::Param<std::int32_t>* shaded_;
    shaderparts::Param<std::int32_t>* hasNormalTexture_;
    shaderparts::Param<std::int32_t>* hasDetailNormalTexture_;
    shaderparts::Param<std::int32_t>* hasFoamTexture_;
    shaderparts::Param<ostrel::Color4f>* wavePhases_;
    shaderparts::Param<float>* shadowResolution_;
    std::array<shaderparts::Param<ostrel::Matrix4x4f>*, 3> shadowMatrices_;
    shaderparts::Param<std::int32_t>* shadowEnabled_;
    shaderparts::Param<float>* time_;
};

class OceanShader : public Shader {
public:
    static constexpr const char* vertexPath = WaterShader::vertexPath;
    static constexpr const char* fragmentPath = "data/__internal/shaders/Ocean/Ocean.frag.glsl";

    explicit OceanShader(ostrel::Owner* owner);

    std::array<float, 3> scrollOffsets{0.0f, 0.0f, 0.0f};
    std::array<float, 3> scrollSpeeds{0.2f, 0.2f, 0.03f};
    ostrel::Color4f deepColor{0.1f, 0.12f, 0.13f, 1.0f};
    ostrel::Color4f scatterColor{0.5f, 0.9f, 0.7f, 1.0f};
    float scatterStrength = 0.5f;
    float reflectivity = 0.5f;
    float tiling = 12.0f;
    Texture* normalTexture = nullptr;        // unit 0
    Texture* detailNormalTexture = nullptr;  // unit 1
    float normalStrength = 0.5f;

    // Also advances the scroll offsets by the frame's time step (each wraps to
    // 0 when it would reach 1), at every bind.
    void bindParameters(GraphicsState* state) override;
    // Clears units 0 to 3.
    void unbindParameters(GraphicsState* state) override;

private:
    shaderparts::Matrices matrices_;
    shaderparts::Fog fog_;
    shaderparts::Ambient ambient_;
    shaderparts::Param<ostrel::Matrix3x3f>* textureMatrix_;
    shaderparts::Param<ostrel::Vector3f>* cameraPosition_;
    shaderparts::Param<ostrel::Vector3f>* sunDirection_;
    shaderparts::Param<ostrel::Color4f>* sunColor_;
    shaderparts::Param<float>* sunEnergy_;
    shaderparts::Param<ostrel::Vector3f>* scrollOffsets_;
    shaderparts::Param<ostrel::Color4f>* deepColor_;
    shaderparts::Param<ostrel::Color4f>* scatterColor_;
    shaderparts::Param<float>* scatterStrength_;
    shaderparts::Param<float>* reflectivity_;
    shaderparts::Param<float>* tiling_;
    shaderparts::Param<float>* normalStrength_;
    shaderparts::Param<std::int32_t>* hasNormalTexture_;
    shaderparts::Param<std::int32_t>* hasDetailNormalTexture_;
    shaderparts::Param<float>* opacity_;
};

class PuddleShader : public Shader {
public:
    static constexpr const char* fragmentPath = "data/__internal/shaders/Puddle/Puddle.frag.glsl";

    // Drawn over the screen surface (ScreenSurface::vertexShaderPath).
    explicit PuddleShader(ostrel::Owner* owner);

    ostrel::Color4f puddleColor{0.02f, 0.02f, 0.08f, 0.9f};
    float coverage = 1.0f;
    float rippleStrength = 0.01f;
    float rippleScale = 1.0f;
    Texture* rippleTexture = nullptr;  // unit 3
    Texture* maskTexture = nullptr;    // unit 4
    Texture* noiseTexture = nullptr;   // unit 5

    void bindParameters(GraphicsState* state) override;
    // Clears units 0 to 5.
    void unbindParameters(GraphicsState* state) override;

private:
    shaderparts::Param<ostrel::Matrix4x4f>* view_;
    shaderparts::Param<ostrel::Matrix4x4f>* invView_;
    shaderparts::Param<ostrel::Matrix4x4f>* projection_;
    shaderparts::Param<ostrel::Matrix4x4f>* invProjection_;
    shaderparts::Param<ostrel::Matrix4x4f>* normal_;
    shaderparts::Param<ostrel::Vector2f>* resolution_;
    shaderparts::Param<float>* zNear_;
    shaderparts::Param<float>* zFar_;
    shaderparts::Param<float>* opacity_;
    shaderparts::Param<ostrel::Vector2f>* textureScale_;
    shaderparts::Param<float>* alphaTestThreshold_;
    shaderparts::Param<std::int32_t>* hasLayerMask_;
    shaderparts::Param<float>* maskFactor_;
    shaderparts::Param<ostrel::Color4f>* puddleColor_;
    shaderparts::Param<float>* coverage_;
    shaderparts::Param<float>* rippleStrength_;
    shaderparts::Param<float>* rippleScale_;
    shaderparts::Param<std::int32_t>* hasRippleTexture_;
    shaderparts::Param<std::int32_t>* hasMaskTexture_;
    shaderparts::Param<std::int32_t>* hasNoiseTexture_;
    shaderparts::Param<ostrel::Color4f>* wavePhases_;
    shaderparts::Param<float>* time_;
};

}  // namespace corvale
