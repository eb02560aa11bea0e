#pragma once
// SimpleRenderer: a forward renderer for low-cost 3D. Its pipeline clears the
// output framebuffer (the environment's background colour, linear, alpha 0),
// draws the world's background entities (with the SimpleSkyShader unless their
// material names a shader; depth is cleared after them, so the background
// never hides the scene), then runs its spatial passes, each
// drawing the visible entities whose spatialPassIndex equals the pass's index
// with the SimpleForwardShader, lit by the environment's sun and up to 8 lights
// handed over in the "Lights" uniform block. The passes keep their state's
// default switches: every material, the entity's or one a drawable binds for
// a part of itself, culls, writes and blends as it asks (see Material).
//
// The output framebuffer (RGBA16F with depth) is made by the constructor and
// is the view size divided by pixelSize (at least 1 × 1); the passes size their
// viewport from it. Present it (PresentRenderer, nearest filtering for a
// pixelated look) or post-process it.
//
// Lights added to a spatial pass are not owned by it: remove none while the pass
// may draw (the pass keeps their addresses).

#include <corvale/graphics/shader.h>
#include <corvale/graphics/skinmatrixbuffer.h>
#include <corvale/render/pipeline.h>
#include <corvale/render/renderer.h>

#include <ostrel/image/color.h>
#include <ostrel/math/vector.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace corvale {

class Environment;
class Framebuffer;
class Light;
class Material;

// One element of the "Lights" uniform block (std140): five 4-float vectors.
struct alignas(16) UBOLight {
    ostrel::Vector4f position{0.0f, 0.0f, 0.0f, 1.0f};   // view space
    ostrel::Vector4f direction{0.0f, 0.0f, 1.0f, 0.0f};  // the light's Z axis, view space
    ostrel::Vector4f color{0.0f, 0.0f, 0.0f, 1.0f};
    // x kind (2 sun, 1 spot, 0 other), y volume radius, z cos(outer angle), w cos(inner angle)
    ostrel::Vector4f params{0.0f, 0.0f, 0.0f, 0.0f};
    // x energy, y and z the light's two further factors, w 0
    ostrel::Vector4f factors{0.0f, 0.0f, 0.0f, 0.0f};
};
static_assert(sizeof(UBOLight) == 80 && alignof(UBOLight) == 16);

namespace simplerender {

inline constexpr std::size_t maxLights = 8;

// The block element of one light seen through the view matrix.
UBOLight packLight(const ostrel::Matrix4x4f& viewMatrix, const Light& light) noexcept;
// The first min(count, 8, block size) lights packed, the rest of the block the
// empty element.
void packLights(const ostrel::Matrix4x4f& viewMatrix, Light* const* lights, std::size_t count,
                std::span<UBOLight> block) noexcept;

// The environment's background colour in linear light (each of r, g, b to the
// power 2.2) with alpha 0; black with alpha 0 without an environment.
ostrel::Color4f linearBackground(const Environment* environment) noexcept;

}  // namespace simplerender

class SimpleForwardShader : public Shader {
public:
    static constexpr const char* vertexPath = "data/__internal/shaders/SimpleForward/SimpleForward.vert.glsl";
    static constexpr const char* fragmentPath =
        "data/__internal/shaders/SimpleForward/SimpleForward.frag.glsl";
    // The uniform block's binding point.
    static constexpr GLuint lightsBinding = 0;

    explicit SimpleForwardShader(ostrel::Owner* owner);

    ostrel::Vector3f shadowCenter{0.0f, 0.0f, 0.0f};
    bool shadowEnabled = true;
    float shadowMinRadius = 0.0f;
    float shadowMaxRadius = 1.0f;
    float shadowOpacity = 1.0f;
    bool vertexSnapping = false;

    ShaderParameter<ostrel::Matrix4x4f>* modelMatrix;
    ShaderParameter<ostrel::Matrix4x4f>* modelViewMatrix;
    ShaderParameter<ostrel::Matrix4x4f>* projectionMatrix;
    ShaderParameter<ostrel::Matrix4x4f>* normalMatrix;
    ShaderParameter<std::int32_t>* vertexSnappingParameter;
    ShaderParameter<float>* opacity;
    ShaderParameter<ostrel::Matrix3x3f>* textureMatrix;
    ShaderParameter<std::int32_t>* textureMappingMode;
    ShaderParameter<float>* alphaTestThreshold;
    ShaderParameter<std::int32_t>* skinned;
    SkinMatrixBuffer* boneMatrices;
    ShaderParameter<ostrel::Vector3f>* sunDirection;
    ShaderParameter<ostrel::Color4f>* sunColor;
    ShaderParameter<float>* sunEnergy;
    UniformBlockParameter<UBOLight>* lights;
    ShaderParameter<std::int32_t>* numFixedLights;
    ShaderParameter<std::int32_t>* shaded;
    ShaderParameter<float>* gloss;
    ShaderParameter<std::int32_t>* fogEnabled;
    ShaderParameter<ostrel::Color4f>* fogColor;
    ShaderParameter<float>* fogStart;
    ShaderParameter<float>* fogEnd;
    ShaderParameter<ostrel::Color4f>* ambientColor;
    ShaderParameter<float>* ambientEnergy;
    ShaderParameter<std::int32_t>* diffuseTexture;
    ShaderParameter<ostrel::Color4f>* diffuseVector;
    ShaderParameter<std::int32_t>* diffuseFunc;
    ShaderParameter<std::int32_t>* emissionTexture;
    ShaderParameter<ostrel::Color4f>* emissionFactor;
    ShaderParameter<std::int32_t>* emissionFunc;
    ShaderParameter<float>* energy;
    ShaderParameter<ostrel::Vector3f>* shadowCenterParameter;
    ShaderParameter<std::int32_t>* shadowEnabledParameter;
    ShaderParameter<float>* shadowMinRadiusParameter;
    ShaderParameter<float>* shadowMaxRadiusParameter;
    ShaderParameter<float>* shadowOpacityParameter;
    ShaderParameter<std::int32_t>* celShading;
    ShaderParameter<std::int32_t>* rimLight;
    ShaderParameter<ostrel::Color4f>* debugHighlightColor;
    ShaderParameter<float>* debugHighlightCoef;

    // Everything from the state, its material, environment and lights.
    void bindParameters(GraphicsState* state) override;
    // The base, then texture 0 on units 0 and 1.
    void unbindParameters(GraphicsState* state) override;

private:
    // What a draw without a material reads.
    Material* defaultMaterial_ = nullptr;
};

// The background entities' shader: a cube map (unit 5, mode 2), a 2D texture
// (unit 4, mode 1) or the base colour (mode 0), scaled by the emission energy,
// gamma-decoded unless the material's colours are linear.
class SimpleSkyShader : public Shader {
public:
    static constexpr const char* vertexPath = "data/__internal/shaders/SimpleSky/SimpleSky.vert.glsl";
    static constexpr const char* fragmentPath = "data/__internal/shaders/SimpleSky/SimpleSky.frag.glsl";

    explicit SimpleSkyShader(ostrel::Owner* owner);

    ShaderParameter<ostrel::Matrix4x4f>* modelViewMatrix;
    ShaderParameter<ostrel::Matrix4x4f>* projectionMatrix;
    ShaderParameter<ostrel::Matrix4x4f>* normalMatrix;
    ShaderParameter<ostrel::Matrix4x4f>* viewMatrix;
    ShaderParameter<ostrel::Matrix4x4f>* invViewMatrix;
    ShaderParameter<ostrel::Matrix4x4f>* prevModelViewMatrix;
    ShaderParameter<std::int32_t>* gammaCorrection;
    ShaderParameter<float>* energy;
    ShaderParameter<std::int32_t>* skyMode;
    ShaderParameter<ostrel::Color4f>* skyColor;
    ShaderParameter<std::int32_t>* skyTexture;
    ShaderParameter<std::int32_t>* skyCubemap;

    void bindParameters(GraphicsState* state) override;
    // Texture 0 on units 4 (2D) and 5 (cube map).
    void unbindParameters(GraphicsState* state) override;
};

// Clears the pipeline's output framebuffer.
class SimpleClearPass : public RenderPass {
public:
    using RenderPass::RenderPass;
    void render() override;
};

// Draws the background entities with their material's shader, or the pass's
// sky shader, then clears depth: the background never hides the scene.
class SimpleBackgroundPass : public RenderPass {
public:
    explicit SimpleBackgroundPass(RenderPipeline* pipeline, EntityGroup* group = nullptr);

    SimpleSkyShader* shader;

    void render() override;
};

class SimpleSpatialPass : public RenderPass {
public:
    SimpleSpatialPass(RenderPipeline* pipeline, std::int32_t passIndex);

    SimpleForwardShader* shader;
    std::int32_t passIndex;
    bool enabled = true;
    ostrel::Color4f highlightColor{1.0f, 0.0f, 0.0f, 1.0f};
    std::vector<Light*> lights;
    ostrel::Vector3f shadowCenter{0.0f, 0.0f, 0.0f};
    float shadowMinRadius = 0.0f;
    float shadowMaxRadius = 1.0f;
    float shadowOpacity = 1.0f;
    bool shadowEnabled = false;
    bool vertexSnapping = false;

    // Appends the light; from the ninth on, also the warning
    // "SimpleRenderPass cannot handle more than 8 lights" (only the first 8 are drawn).
    virtual void addLight(Light* light);
    void render() override;
};

class SimpleRenderer : public Renderer {
public:
    SimpleRenderer(const RenderHost* host, ostrel::Owner* owner);

    std::int32_t pixelSize = 1;
    std::vector<SimpleSpatialPass*> spatialPasses;
    SimpleClearPass* clearPass;
    SimpleBackgroundPass* backgroundPass;

    // A new spatial pass at the end of the pipeline.
    virtual SimpleSpatialPass* createSpatialPass(std::int32_t index);
    // The world's background group to the background pass, its spatial group to
    // every spatial pass, the environment to the pipeline (none without a scene).
    void setScene(Scene* scene) override;
    // The view, then the output framebuffer at the view size / pixelSize.
    void setViewport(std::int32_t x, std::int32_t y, std::uint32_t width, std::uint32_t height) override;
};

}  // namespace corvale
