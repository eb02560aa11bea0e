#pragma once
// The shaders of the deferred renderer's passes. Each copies what it needs
// from the graphics state, the bound material, the current light and the
// environment into its parameters, binds the textures it samples to fixed
// units, and uploads; its unbind clears every unit it used (with the target
// it bound) and leaves unit 0 active. Every sampler uniform is set to its unit
// once, so no two samplers of different types ever share a unit.
//
// G-buffer encoding (targets in order): 0 linear base colour; 1 view-space
// normal; 2 material terms (1, roughness, metallic, subsurface); 3 linear
// emission × energy; 4 velocity in texture units (this frame's position
// minus the last); 5 radiance (linear light, the renderer's output).
// Screen-space shaders sample the G-buffer on units 0 colour, 1 depth,
// 2 normal, 3 material terms.
//
// Lighting (data/__internal/shaders/include/lighting.glsl): a light of colour
// c and energy e seen under direction L adds (kd·albedo + π·GGX specular) ·
// c · e · max(N·L, 0); area lights fall off as the windowed inverse square
// (1 − (d/r)⁴)² / (d² + 1) inside their volume radius r; fog mixes towards
// its colour linearly between fogStart and fogEnd of view distance.
//
// Light fields as these shaders read them: reservedFloat0 the sun's size
// (widens its shadow filter); reservedInt0 an area light's falloff (0 the
// windowed inverse square, 1 the window alone); reservedFloat1 a tube
// light's length (type 2); reservedFloat2 and reservedFloat3 the diffuse and
// specular factors; 1 − shadowParam0 the shadow strength; shadowParam1 the
// scattering density, shadowParam2 its sample count, shadowParam3 its
// anisotropy; reservedSwitch dithers the scattering samples. Types: 1 a
// sphere light, 2 a tube light, 3 the sun, 4 a spot light whose cone fades
// from secondAngle out to spotAngle.
//
// Without an environment: fog (0.5, 0.5, 0.5) from 0 to 1000, ambient
// (0.5, 0.5, 0.5) of energy 1. Without a shadow map a placeholder depth
// texture (1×1, depth 1) is bound and the shadow flag is 0.

#include <corvale/graphics/globject.h>
#include <corvale/graphics/shader.h>
#include <corvale/graphics/skinmatrixbuffer.h>

#include <ostrel/image/color.h>
#include <ostrel/math/matrix.h>
#include <ostrel/math/vector.h>

#include <cstdint>

namespace corvale {

class GBuffer;
class Light;
class Material;
class Texture;

namespace shaderparts {

template <class T>
using Param = ShaderParameter<T>;

// Which matrices of the state a shader takes.
enum MatrixSet : unsigned {
    mvMatrix = 1u << 0,
    pMatrix = 1u << 1,
    nMatrix = 1u << 2,
    vMatrix = 1u << 3,
    ivMatrix = 1u << 4,
    pmvMatrix = 1u << 5,
    ipMatrix = 1u << 6,
    mMatrix = 1u << 7,
    imMatrix = 1u << 8,
    // What a drawn object's shader takes: model-view, projection, normal,
    // view, inverse view and previous model-view.
    drawMatrices = mvMatrix | pMatrix | nMatrix | vMatrix | ivMatrix | pmvMatrix,
};

struct Matrices {
    Param<ostrel::Matrix4x4f>* modelView = nullptr;
    Param<ostrel::Matrix4x4f>* projection = nullptr;
    Param<ostrel::Matrix4x4f>* normal = nullptr;
    Param<ostrel::Matrix4x4f>* view = nullptr;
    Param<ostrel::Matrix4x4f>* invView = nullptr;
    Param<ostrel::Matrix4x4f>* prevModelView = nullptr;
    Param<ostrel::Matrix4x4f>* invProjection = nullptr;
    Param<ostrel::Matrix4x4f>* model = nullptr;
    Param<ostrel::Matrix4x4f>* invModel = nullptr;

    void create(Shader* shader, unsigned set);
    // Points the parameters at the state's matrices.
    void bind(const GraphicsState& state);
};

// resolution, zNear, zFar.
struct Screen {
    Param<ostrel::Vector2f>* resolution = nullptr;
    Param<float>* zNear = nullptr;
    Param<float>* zFar = nullptr;

    void create(Shader* shader, bool depthRange = true);
    void bind(const GraphicsState& state);
};

// The four G-buffer samplers (units 0-3) from the state's texture members.
struct GBufferUnits {
    void create(Shader* shader);
    void bind(const GraphicsState& state);
    // Clears the four units and leaves unit 0 active.
    static void unbind();
};

struct Fog {
    Param<ostrel::Color4f>* color = nullptr;
    Param<float>* start = nullptr;
    Param<float>* end = nullptr;

    void create(Shader* shader);
    void bind(const GraphicsState& state);
};

// Ambient colour and energy, and the ambient map as a 2D texture on one unit
// (mode 1) or a cube map on another (mode 2); mode 0 without a map.
struct Ambient {
    Param<ostrel::Color4f>* color = nullptr;
    Param<float>* energy = nullptr;
    Param<std::int32_t>* mode = nullptr;
    GLenum unit2D = 0;
    GLenum unitCube = 0;

    void create(Shader* shader, std::int32_t unit2D, std::int32_t unitCube, const char* textureName,
                const char* cubemapName, const char* modeName);
    void bind(const GraphicsState& state);
    void unbind() const;
};

// A texture with an "is it bound" flag on a fixed unit (GL_TEXTURE_2D).
struct FlaggedTexture {
    Param<std::int32_t>* flag = nullptr;
    GLenum unit = 0;

    void create(Shader* shader, std::int32_t unit, const char* samplerName, const char* flagName);
    // Binds the texture (or 0) and sets the flag.
    void bind(const Texture* texture);
    // Binds a raw name; the flag is glIsTexture of it.
    void bindName(GLuint name);
    void unbind() const;
};

// The material's five texture slots with their factors, on the units given
// (base colour, normal, roughness-metallic, emission, height).
struct MaterialUnits {
    FlaggedTexture baseColor, normal, roughnessMetallic, emission, height;
    Param<ostrel::Color4f>* baseColorFactor = nullptr;
    Param<std::int32_t>* useNormalTexture = nullptr;
    Param<ostrel::Vector3f>* normalFactor = nullptr;
    Param<float>* normalYSign = nullptr;
    Param<ostrel::Color4f>* pbrFactor = nullptr;
    Param<ostrel::Color4f>* emissionFactor = nullptr;
    Param<float>* emissionEnergy = nullptr;
    Param<std::int32_t>* parallaxMode = nullptr;
    Param<float>* heightFactor = nullptr;
    Param<float>* parallaxScale = nullptr;
    Param<float>* parallaxBias = nullptr;
    Param<ostrel::Matrix3x3f>* textureMatrix = nullptr;
    Param<float>* alphaTestThreshold = nullptr;
    Param<std::int32_t>* linearColor = nullptr;
    Param<std::int32_t>* sphericalNormal = nullptr;
    Param<std::int32_t>* textureMappingMode = nullptr;

    void create(Shader* shader, const std::int32_t (&units)[5]);
    // From the material (a default material's values without one).
    void bind(const Material* material);
    void unbind() const;
};

// Bone matrices of a skinned draw: from the state's entityObject. The
// shaders that write the velocity take the previous update's matrices too.
struct Skinning {
    SkinMatrixBuffer* bones = nullptr;
    SkinMatrixBuffer* previousBones = nullptr;
    Param<std::int32_t>* skinned = nullptr;

    void create(Shader* shader, bool withPrevious = false);
    void bind(const GraphicsState& state);
};

// The parallax mode sent for a material: 1 for mode 1, 2 for any mode of 2
// or more, 0 otherwise or without a height texture.
std::int32_t parallaxModeFor(const Material& material) noexcept;

// Binds a texture name on a unit and target (0 clears it); the unit stays active.
void bindUnit(GLenum unit, GLenum target, GLuint name) noexcept;
// A 2D texture (or nothing) on a unit, which stays active; 1 when one was
// bound, else 0.
std::int32_t bindTexture(GLenum unit, const Texture* texture) noexcept;

// "The sun" of a draw: the bound material's sun override, else the
// environment's sun, else null.
Light* sunOf(const GraphicsState& state) noexcept;

// The phases of four travelling waves at the elapsed seconds t: fract(1.6 t),
// fract(1.6 (0.85 t + 0.2)), fract(1.6 (0.93 t + 0.45)), fract(1.6 (1.13 t +
// 0.7)), with fract(x) = x − trunc(x); computed in double so that hours of
// play keep their precision.
ostrel::Color4f wavePhases(double elapsed) noexcept;

}  // namespace shaderparts

// A 1×1 depth texture of depth 1 with comparison on, standing in for a
// missing shadow map: 2D (layers 0) or a 2D array of that many layers.
GlTexture makePlaceholderShadowTexture(std::uint32_t layers);

class GeometryShader : public Shader {
public:
    static constexpr const char* vertexPath = "data/__internal/shaders/Geometry/Geometry.vert.glsl";
    static constexpr const char* fragmentPath = "data/__internal/shaders/Geometry/Geometry.frag.glsl";

    explicit GeometryShader(ostrel::Owner* owner);
    void bindParameters(GraphicsState* state) override;
    void unbindParameters(GraphicsState* state) override;

private:
    shaderparts::Matrices matrices_;
    shaderparts::MaterialUnits material_;
    shaderparts::Skinning skinning_;
    shaderparts::Param<float>* opacity_;
    shaderparts::Param<float>* shaderFloatA_;
    shaderparts::Param<float>* shaderFloatB_;
    shaderparts::Param<float>* subsurface_;
};

class TerrainGeometryShader : public Shader {
public:
    static constexpr const char* fragmentPath =
        "data/__internal/shaders/TerrainGeometry/TerrainGeometry.frag.glsl";

    explicit TerrainGeometryShader(ostrel::Owner* owner);
    void bindParameters(GraphicsState* state) override;

private:
    shaderparts::Matrices matrices_;
    shaderparts::Param<ostrel::Matrix3x3f>* textureMatrix_;
    shaderparts::Param<float>* textureScale_;
    shaderparts::Param<float>* shaderFloatA_;
    shaderparts::Param<std::int32_t>* skinned_;
};

class TerrainTextureLayerShader : public Shader {
public:
    static constexpr const char* fragmentPath =
        "data/__internal/shaders/TerrainTextureLayer/TerrainTextureLayer.frag.glsl";

    explicit TerrainTextureLayerShader(ostrel::Owner* owner);
    void bindParameters(GraphicsState* state) override;
    void unbindParameters(GraphicsState* state) override;

private:
    shaderparts::Matrices matrices_;
    shaderparts::Screen screen_;
    shaderparts::MaterialUnits material_;
    shaderparts::FlaggedTexture mask_;
    shaderparts::Param<float>* maskFactor_;
    shaderparts::Param<float>* opacity_;
};

// Reads the depth of its G-buffer (looked up at every bind: it changes on resize).
class DecalShader : public Shader {
public:
    static constexpr const char* fragmentPath = "data/__internal/shaders/Decal/Decal.frag.glsl";

    DecalShader(GBuffer* gbuffer, ostrel::Owner* owner);
    GBuffer* gbuffer;

    // Also sends the material's four output switches (all on without a
    // material) and masks the colour writes of the outputs that are off, and
    // those of draw buffers 4 and 5 (velocity, radiance), which it never writes;
    // and culls the box's front faces, whatever the material asked.
    void bindParameters(GraphicsState* state) override;
    // Also turns the six masks back on, and culling off.
    void unbindParameters(GraphicsState* state) override;

private:
    shaderparts::Matrices matrices_;
    shaderparts::Screen screen_;
    shaderparts::MaterialUnits material_;
    shaderparts::Param<float>* opacity_;
    // outputColor, outputNormal, outputPBR, outputEmission.
    shaderparts::Param<std::int32_t>* outputs_[4] = {};
};

class SkyShader : public Shader {
public:
    static constexpr const char* fragmentPath = "data/__internal/shaders/Sky/Sky.frag.glsl";

    explicit SkyShader(ostrel::Owner* owner);
    void bindParameters(GraphicsState* state) override;
    void unbindParameters(GraphicsState* state) override;

private:
    shaderparts::Matrices matrices_;
    shaderparts::Param<float>* shaderFloatA_;
    shaderparts::Param<float>* shaderFloatB_;
    shaderparts::Param<std::int32_t>* gamma_;
    shaderparts::Param<float>* energy_;
    shaderparts::Param<std::int32_t>* mode_;
    shaderparts::Param<ostrel::Color4f>* color_;
};

class EnvironmentShader : public Shader {
public:
    static constexpr const char* fragmentPath = "data/__internal/shaders/Environment/Environment.frag.glsl";

    explicit EnvironmentShader(ostrel::Owner* owner);
    void bindParameters(GraphicsState* state) override;
    void unbindParameters(GraphicsState* state) override;

private:
    shaderparts::Matrices matrices_;
    shaderparts::Screen screen_;
    shaderparts::GBufferUnits gbuffer_;
    shaderparts::Fog fog_;
    shaderparts::Ambient ambient_;
    shaderparts::FlaggedTexture occlusion_;
    shaderparts::FlaggedTexture irradiance_;
};

// The sun's parameters shared by the sun light, forward and particle shaders.
struct SunParameters {
    shaderparts::Param<ostrel::Vector3f>* direction = nullptr;
    shaderparts::Param<ostrel::Color4f>* color = nullptr;
    shaderparts::Param<float>* energy = nullptr;
    shaderparts::Param<float>* size = nullptr;
    shaderparts::Param<float>* shadowStrength = nullptr;
    shaderparts::Param<float>* scatteringDensity = nullptr;
    shaderparts::Param<std::int32_t>* scattering = nullptr;
    shaderparts::Param<std::int32_t>* scatteringSamples = nullptr;
    shaderparts::Param<float>* scatteringAnisotropy = nullptr;
    shaderparts::Param<std::int32_t>* scatteringDither = nullptr;
    shaderparts::Param<float>* diffuse = nullptr;
    shaderparts::Param<float>* specular = nullptr;
    // The scattering density sent without a light: 0 for the sun light
    // shader, 1 for the forward shader.
    float scatteringDensityWithoutLight = 0.0f;

    void create(Shader* shader, const char* prefix, float densityWithoutLight);
    // From the light, or the defaults without one (direction view × (0, 0, 1, 0)).
    void bind(const GraphicsState& state, const Light* light);
};

// The cascaded shadows of a sun on one unit (an array texture).
struct CascadeParameters {
    shaderparts::Param<float>* resolution = nullptr;
    shaderparts::Param<ostrel::Matrix4x4f>* matrices[3] = {};
    shaderparts::Param<std::int32_t>* enabled = nullptr;
    GLenum unit = 0;

    void create(Shader* shader, std::int32_t unit);
    // The light's cascaded map when it has shadows on, else the placeholder.
    void bind(const Light* light, GLuint placeholder, const ostrel::Matrix4x4f& defaultMatrix);
    void unbind() const;
};

class SunLightShader : public Shader {
public:
    static constexpr const char* fragmentPath = "data/__internal/shaders/SunLight/SunLight.frag.glsl";

    explicit SunLightShader(ostrel::Owner* owner);
    ~SunLightShader() override;

    // Filters the cascade look-ups (3×3) when set.
    bool shadowFilter = true;
    // Sent in place of each cascade matrix without a shadow map.
    ostrel::Matrix4x4f defaultShadowMatrix = ostrel::Matrix4x4f::identity();

    void bindParameters(GraphicsState* state) override;
    void unbindParameters(GraphicsState* state) override;

private:
    shaderparts::Matrices matrices_;
    shaderparts::Screen screen_;
    shaderparts::GBufferUnits gbuffer_;
    shaderparts::Fog fog_;
    SunParameters sun_;
    CascadeParameters cascades_;
    shaderparts::FlaggedTexture occlusion_;
    shaderparts::Param<ostrel::Matrix4x4f>* cameraView_;
    shaderparts::Param<float>* localTime_;
    shaderparts::Param<std::int32_t>* shadowFilter_;
    GlTexture placeholder_;
};

// Light parameters of an area light shared by the area and scattering shaders.
struct AreaLightParameters {
    shaderparts::Param<ostrel::Vector3f>* position = nullptr;
    shaderparts::Param<ostrel::Color4f>* color = nullptr;
    shaderparts::Param<float>* energy = nullptr;
    shaderparts::Param<float>* radius = nullptr;
    shaderparts::Param<std::int32_t>* falloff = nullptr;
    shaderparts::Param<float>* diffuse = nullptr;
    shaderparts::Param<float>* specular = nullptr;
    shaderparts::Param<std::int32_t>* type = nullptr;
    shaderparts::Param<float>* spotCosCutoff = nullptr;
    shaderparts::Param<float>* spotCosInner = nullptr;
    shaderparts::Param<ostrel::Vector3f>* spotDirection = nullptr;
    shaderparts::Param<float>* length = nullptr;
    shaderparts::Param<float>* shadowStrength = nullptr;

    void create(Shader* shader);
    // From the state's light; every value 0 and energy 1 without one.
    void bind(const GraphicsState& state);
};

class AreaLightShader : public Shader {
public:
    static constexpr const char* fragmentPath = "data/__internal/shaders/AreaLight/AreaLight.frag.glsl";

    explicit AreaLightShader(ostrel::Owner* owner);
    ~AreaLightShader() override;

    void bindParameters(GraphicsState* state) override;
    void unbindParameters(GraphicsState* state) override;

private:
    shaderparts::Matrices matrices_;
    shaderparts::Screen screen_;
    shaderparts::GBufferUnits gbuffer_;
    shaderparts::Fog fog_;
    AreaLightParameters light_;
    shaderparts::FlaggedTexture occlusion_;
    shaderparts::Param<std::int32_t>* shadowKind_;
    shaderparts::Param<float>* shadowResolution_;
    shaderparts::Param<ostrel::Matrix4x4f>* shadowMatrix_;
    GlTexture placeholderArray_;
    GlTexture placeholder2D_;
};

class VolumetricScatteringShader : public Shader {
public:
    static constexpr const char* fragmentPath =
        "data/__internal/shaders/VolumetricScattering/VolumetricScattering.frag.glsl";

    explicit VolumetricScatteringShader(ostrel::Owner* owner);
    void bindParameters(GraphicsState* state) override;
    void unbindParameters(GraphicsState* state) override;

private:
    shaderparts::Matrices matrices_;
    shaderparts::Screen screen_;
    shaderparts::GBufferUnits gbuffer_;
    shaderparts::Fog fog_;
    AreaLightParameters light_;
    shaderparts::FlaggedTexture occlusion_;
    shaderparts::Param<float>* density_;
    shaderparts::Param<std::int32_t>* samples_;
    shaderparts::Param<std::int32_t>* inside_;
    shaderparts::Param<float>* fade_;
};

class EmissionShader : public Shader {
public:
    static constexpr const char* fragmentPath = "data/__internal/shaders/Emission/Emission.frag.glsl";

    explicit EmissionShader(ostrel::Owner* owner);
    void bindParameters(GraphicsState* state) override;
    void unbindParameters(GraphicsState* state) override;

private:
    shaderparts::Screen screen_;
};

class SSAOShader : public Shader {
public:
    static constexpr const char* fragmentPath = "data/__internal/shaders/SSAO/SSAO.frag.glsl";

    explicit SSAOShader(ostrel::Owner* owner);

    // Written by the deferred renderer at every update.
    std::int32_t samples = 20;
    float radius = 0.2f;
    float power = 5.0f;

    void bindParameters(GraphicsState* state) override;
    void unbindParameters(GraphicsState* state) override;

private:
    shaderparts::Matrices matrices_;
    shaderparts::Screen screen_;
    shaderparts::GBufferUnits gbuffer_;
    shaderparts::Param<std::int32_t>* samples_;
    shaderparts::Param<float>* radius_;
    shaderparts::Param<float>* power_;
};

class DebugOutputShader : public Shader {
public:
    static constexpr const char* fragmentPath = "data/__internal/shaders/DebugOutput/DebugOutput.frag.glsl";

    explicit DebugOutputShader(ostrel::Owner* owner);

    // 0 base colour, 1 normal, 2 material terms, 3 linear depth, 4 occlusion, 5 position.
    std::int32_t outputMode = 0;

    void bindParameters(GraphicsState* state) override;
    void unbindParameters(GraphicsState* state) override;

private:
    shaderparts::Matrices matrices_;
    shaderparts::Screen screen_;
    shaderparts::GBufferUnits gbuffer_;
    shaderparts::FlaggedTexture occlusion_;
    shaderparts::Param<std::int32_t>* outputMode_;
};

class EnvironmentProbeShader : public Shader {
public:
    static constexpr const char* fragmentPath =
        "data/__internal/shaders/EnvironmentProbe/EnvironmentProbe.frag.glsl";

    explicit EnvironmentProbeShader(ostrel::Owner* owner);

    // Written by the probe pass before each probe: box projection on,
    // half-size of the box, width of the fade at its border.
    bool probeSwitch = false;
    ostrel::Vector3f probeExtent{1.0f, 1.0f, 1.0f};
    float probeMargin = 0.1f;

    // Also culls the box's front faces, whatever the material asked; the
    // unbind turns culling off.
    void bindParameters(GraphicsState* state) override;
    void unbindParameters(GraphicsState* state) override;

private:
    shaderparts::Matrices matrices_;
    shaderparts::Screen screen_;
    shaderparts::GBufferUnits gbuffer_;
    shaderparts::Fog fog_;
    shaderparts::FlaggedTexture occlusion_;
    shaderparts::Param<std::int32_t>* mode_;
    shaderparts::Param<ostrel::Color4f>* color_;
    shaderparts::Param<float>* energy_;
    shaderparts::Param<std::int32_t>* boxProjection_;
    shaderparts::Param<ostrel::Vector3f>* extent_;
    shaderparts::Param<float>* margin_;
};

class ForwardShader : public Shader {
public:
    static constexpr const char* fragmentPath = "data/__internal/shaders/Forward/Forward.frag.glsl";

    explicit ForwardShader(ostrel::Owner* owner);
    ~ForwardShader() override;

    ostrel::Matrix4x4f defaultShadowMatrix = ostrel::Matrix4x4f::identity();

    void bindParameters(GraphicsState* state) override;
    void unbindParameters(GraphicsState* state) override;

private:
    shaderparts::Matrices matrices_;
    shaderparts::MaterialUnits material_;
    shaderparts::Skinning skinning_;
    shaderparts::Fog fog_;
    shaderparts::Ambient ambient_;
    SunParameters sun_;
    CascadeParameters cascades_;
    shaderparts::FlaggedTexture irradiance_;
    shaderparts::Param<float>* opacity_;
    shaderparts::Param<float>* stateOpacity_;
    shaderparts::Param<float>* layer_;
    shaderparts::Param<float>* shaderFloatA_;
    shaderparts::Param<ostrel::Vector2f>* resolution_;
    shaderparts::Param<float>* localTime_;
    shaderparts::Param<std::int32_t>* shaded_;
    // 1 when the scattered sunlight in front of the surface belongs in the
    // draw: the sun shines and the surface is composited over what is behind.
    shaderparts::Param<std::int32_t>* scatteringInFront_;
    GlTexture placeholder_;
};

class CascadedShadowShader : public Shader {
public:
    static constexpr const char* vertexPath =
        "data/__internal/shaders/CascadedShadow/CascadedShadow.vert.glsl";
    static constexpr const char* fragmentPath =
        "data/__internal/shaders/CascadedShadow/CascadedShadow.frag.glsl";

    explicit CascadedShadowShader(ostrel::Owner* owner);
    void bindParameters(GraphicsState* state) override;
    void unbindParameters(GraphicsState* state) override;

private:
    shaderparts::Matrices matrices_;
    shaderparts::Skinning skinning_;
    shaderparts::FlaggedTexture baseColor_;
    shaderparts::Param<ostrel::Color4f>* baseColorFactor_;
    shaderparts::Param<float>* opacity_;
    shaderparts::Param<float>* alphaTestThreshold_;
    shaderparts::Param<ostrel::Matrix3x3f>* textureMatrix_;
};

class PerspectiveShadowShader : public Shader {
public:
    static constexpr const char* fragmentPath =
        "data/__internal/shaders/PerspectiveShadow/PerspectiveShadow.frag.glsl";

    explicit PerspectiveShadowShader(ostrel::Owner* owner);
    void bindParameters(GraphicsState* state) override;

private:
    shaderparts::Matrices matrices_;
    shaderparts::Skinning skinning_;
};

class DualParaboloidShadowShader : public Shader {
public:
    static constexpr const char* vertexPath =
        "data/__internal/shaders/DualParaboloidShadow/DualParaboloidShadow.vert.glsl";
    static constexpr const char* fragmentPath =
        "data/__internal/shaders/DualParaboloidShadow/DualParaboloidShadow.frag.glsl";

    explicit DualParaboloidShadowShader(ostrel::Owner* owner);

    // 1 the front hemisphere, -1 the back; set by the shadow pass.
    float direction = 1.0f;

    void bindParameters(GraphicsState* state) override;

private:
    shaderparts::Matrices matrices_;
    shaderparts::Skinning skinning_;
    shaderparts::Param<ostrel::Vector3f>* lightPosition_;
    shaderparts::Param<float>* zFar_;
    shaderparts::Param<float>* direction_;
};

// The vertex shaders the classes above share.
namespace deferredshaders {
inline constexpr const char* geometryVertexPath = GeometryShader::vertexPath;
inline constexpr const char* volumeVertexPath = "data/__internal/shaders/LightVolume/LightVolume.vert.glsl";
}  // namespace deferredshaders

}  // namespace corvale
