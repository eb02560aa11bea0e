#pragma once
// The passes of the deferred renderer. Each binds its target, sets scissor and
// viewport, copies the pipeline's environment into its state, draws, and puts
// every GL switch it changed back to the usual state (depth test and writes
// on, culling and blending off, all colour writes on) before it returns.
//
// Targets and rectangles: the G-buffer passes (background, terrain, geometry,
// decals) draw at the G-buffer's size; the lighting, forward and particle
// passes at their output's size; the occlusion pass at its output's size (the
// view scaled by the render scale); the debug pass at the view rectangle.
//
// What a pass keeps for everything it draws, through every material bound
// inside its draws (Material says how), it states in its state's switches:
// the shadow pass draws its casters without culling, the decal pass without
// depth writes, the probe pass without culling, and the forward pass blends
// every material that does not blend itself; the others keep the defaults
// (culling where the material asks, writes on, no blending of their own).
//
// A pass without its group, G-buffer, output or view returns without drawing.
// Texture names are read from the buffers at every render (a resize changes them).
//
// The materials, shaders, drawables and components a game gives the passes are
// called during the group walks: there they must not delete the entity drawn,
// its material, shader or drawable, a pass, the renderer or the world (see
// Material). The exceptions: the particle pass's binds may delete the entity
// that carries the particle system, and the forward pass's component draws may
// delete components or their entity; the walk goes on with the next entity.

#include <corvale/render/pipeline.h>

#include <cstdint>

namespace corvale {

class AreaLightShader;
class CascadedShadowShader;
class DebugOutputShader;
class DecalShader;
class DualParaboloidShadowShader;
class EmissionShader;
class EnvironmentProbeShader;
class EnvironmentShader;
class ForwardShader;
class Framebuffer;
class GBuffer;
class GeometryShader;
class Light;
class Mesh;
class ParticleShader;
class ParticleSystem;
class PerspectiveShadowShader;
class SSAOShader;
class ScreenSurface;
class SunLightShader;
class TerrainGeometryShader;
class TerrainTextureLayerShader;
class VolumetricScatteringShader;

// Renders the shadow casters (visible, castShadow, with a drawable) of the
// caster group into the shadow maps of the lights that have shadows on, seen
// from both sides: no material culls here, whether the entity's or a part's.
class PassShadow : public RenderPass {
public:
    PassShadow(RenderPipeline* pipeline, EntityGroup* casters);

    EntityGroup* lightsGroup = nullptr;
    CascadedShadowShader* cascadedShadowShader;
    PerspectiveShadowShader* perspectiveShadowShader;
    DualParaboloidShadowShader* dualParaboloidShadowShader;
    // Written by the deferred renderer's update from its active camera (null
    // once that camera is deleted); a pass used alone is given it likewise.
    Entity* camera = nullptr;

    // The base update, then every shadowed light's map (cascaded maps follow the camera).
    void update(Time t) override;
    void render() override;
    virtual void renderCasters(Shader* shader);
    virtual void renderCascadedShadowMap(Light& light);
    virtual void renderPerspectiveShadowMap(Light& light);
    virtual void renderDualParaboloidShadowMap(Light& light);
};

// Clears the G-buffer (the radiance target to the linear background colour)
// and draws the background entities (sky) with depth cleared afterwards.
class PassBackground : public RenderPass {
public:
    PassBackground(RenderPipeline* pipeline, GBuffer* gbuffer, EntityGroup* group = nullptr);

    GBuffer* gbuffer;
    // The shader of background entities whose material names none.
    Shader* backgroundShader = nullptr;

    void render() override;
};

// Terrain entities: their normals and texture coordinates into two buffers of
// its own (and velocity, emission and depth into the G-buffer), then each
// layer of the environment's terrain material blended into the G-buffer.
class PassTerrain : public RenderPass {
public:
    PassTerrain(RenderPipeline* pipeline, GBuffer* gbuffer, ScreenSurface* surface,
                EntityGroup* group = nullptr);
    ~PassTerrain() override;

    GBuffer* gbuffer;
    ScreenSurface* surface;
    TerrainGeometryShader* terrainGeometryShader;
    TerrainTextureLayerShader* terrainLayerShader;
    // RGBA16F each, G-buffer sized.
    Framebuffer* normalBuffer;
    Framebuffer* texcoordBuffer;
    // Entities drawn by the last render.
    std::uint32_t terrainEntitiesDrawn = 0;

    void render() override;
    // Makes the pass's framebuffer when there is none; false (logged) when it
    // is incomplete, and then it is deleted again.
    virtual bool prepareFramebuffer();
    // Resizes the two buffers and drops the framebuffer (made again at the next render).
    virtual void resize(std::uint32_t width, std::uint32_t height);
    GLuint framebuffer() const noexcept { return framebuffer_; }

private:
    GLuint framebuffer_ = 0;
};

// Opaque entities into the G-buffer with the geometry shader; entities whose
// material names its own shader are drawn after all others, each with it.
class PassGeometry : public RenderPass {
public:
    PassGeometry(RenderPipeline* pipeline, GBuffer* gbuffer, GeometryShader* shader,
                 EntityGroup* group = nullptr);

    GBuffer* gbuffer;
    GeometryShader* geometryShader;
    std::uint32_t entitiesDrawn = 0;

    void render() override;
};

// Decal boxes projected onto the G-buffer. Keeps the depth test and depth
// writes off; the material chooses the blending, not the culling: the decal
// shader draws each box's far side only, so that it paints every pixel once,
// with the camera outside the box or inside it.
class PassDecal : public RenderPass {
public:
    PassDecal(RenderPipeline* pipeline, GBuffer* gbuffer, EntityGroup* group = nullptr);

    GBuffer* gbuffer;
    DecalShader* decalShader;

    void render() override;
};

// Screen-space ambient occlusion into its output.
class PassOcclusion : public RenderPass {
public:
    PassOcclusion(RenderPipeline* pipeline, GBuffer* gbuffer, ScreenSurface* surface, Framebuffer* output);

    GBuffer* gbuffer;
    ScreenSurface* surface;
    SSAOShader* ssaoShader;
    Framebuffer* output;

    void render() override;
};

// Ambient light, emission and fog of every G-buffer pixel into the output.
class PassEnvironment : public RenderPass {
public:
    PassEnvironment(RenderPipeline* pipeline, GBuffer* gbuffer, ScreenSurface* surface, Framebuffer* output);

    GBuffer* gbuffer;
    ScreenSurface* surface;
    EnvironmentShader* environmentShader;
    Framebuffer* output;
    Framebuffer* occlusion = nullptr;

    void render() override;
};

// Local environment probes (boxes) blended over the output by their weight.
// Keeps the depth test off; the probe's material has no say in the culling:
// the probe shader draws each box's far side only, so that every point inside
// a probe is lit once, with the camera outside the box or inside it.
class PassEnvironmentProbe : public RenderPass {
public:
    PassEnvironmentProbe(RenderPipeline* pipeline, GBuffer* gbuffer, Framebuffer* output,
                         EntityGroup* group = nullptr);

    GBuffer* gbuffer;
    EnvironmentProbeShader* probeShader;
    Framebuffer* output;
    Framebuffer* occlusion = nullptr;

    void render() override;
};

// Sun lights as screen draws, area and spot lights as light volumes, and the
// optional volumetric scattering of area lights, added into the output.
class PassLight : public RenderPass {
public:
    PassLight(RenderPipeline* pipeline, GBuffer* gbuffer, ScreenSurface* surface, Framebuffer* output);

    GBuffer* gbuffer;
    ScreenSurface* surface;
    // A sphere that encloses the unit sphere: scaled by a light's volume
    // radius it covers every lit pixel.
    Mesh* lightVolume;
    SunLightShader* sunLightShader;
    AreaLightShader* areaLightShader;
    VolumetricScatteringShader* scatteringShader;
    Framebuffer* output;
    Framebuffer* occlusion = nullptr;
    EntityGroup* sunLights = nullptr;
    EntityGroup* areaLights = nullptr;
    bool scatteringEnabled = false;

    void render() override;

    // (clamp(d, r, 2r) − r) / r for the squared distance d and squared radius
    // r: 0 at the border of the volume, 1 at twice its squared radius; 1 for a
    // volume of no size.
    static float scatteringFade(float squaredDistance, float squaredRadius) noexcept;
};

// The G-buffer's emission added over the output (the environment pass writes
// ambient light only).
class PassEmission : public RenderPass {
public:
    PassEmission(RenderPipeline* pipeline, GBuffer* gbuffer, ScreenSurface* surface, Framebuffer* output);

    GBuffer* gbuffer;
    ScreenSurface* surface;
    EmissionShader* emissionShader;
    Framebuffer* output;
    Framebuffer* occlusion = nullptr;

    void render() override;
};

// Transparent entities drawn forward over the output, tested against the
// G-buffer's depth (copied into the output's depth), their motion written
// into the G-buffer's velocity target; then their drawing components. Every
// material drawn here blends (the state's blending switch): an opaque one
// alpha over what is there, so an entity faded by its opacity is blended in
// every part of its drawable.
class PassForward : public RenderPass {
public:
    PassForward(RenderPipeline* pipeline, GBuffer* gbuffer, Framebuffer* output,
                EntityGroup* group = nullptr);
    ~PassForward() override;

    ForwardShader* forwardShader;
    Framebuffer* output;
    GBuffer* gbuffer;

    void render() override;
    // Makes the pass's framebuffer when there is none; false (logged once per
    // framebuffer) when it is incomplete: the pass then draws nothing.
    virtual bool prepareFramebuffer();
    // Drops the framebuffer (made again at the next render).
    virtual void resize(std::uint32_t width, std::uint32_t height);
    GLuint framebuffer() const noexcept { return framebuffer_; }

private:
    GLuint framebuffer_ = 0;
    bool complete_ = false;
};

// The particle systems of the group's entities, blended additively by alpha
// over the output, softened against the G-buffer's depth.
class PassParticles : public RenderPass {
public:
    PassParticles(RenderPipeline* pipeline, GBuffer* gbuffer, Framebuffer* output,
                  EntityGroup* group = nullptr);

    GBuffer* gbuffer;
    ParticleShader* particleShader;
    Framebuffer* output;

    void render() override;
    virtual void renderParticleSystem(Entity& entity, ParticleSystem& system, Shader* shader);
};

// One G-buffer channel (or the occlusion) shown on screen, for debugging
// (the modes of DebugOutputShader); into its output, or the window without one.
class PassDebugOutput : public RenderPass {
public:
    PassDebugOutput(RenderPipeline* pipeline, GBuffer* gbuffer, ScreenSurface* surface,
                    Framebuffer* output = nullptr);

    GBuffer* gbuffer;
    Framebuffer* occlusion = nullptr;
    ScreenSurface* surface;
    DebugOutputShader* debugShader;
    std::int32_t outputMode = 0;
    Framebuffer* output;

    void render() override;
};

}  // namespace corvale
