#pragma once
// DeferredRenderer: the engine's 3D renderer. Opaque geometry is written into
// a G-buffer (base colour, normal, material terms, emission, velocity, depth);
// ambient and direct light are then added in screen space into the radiance
// buffer; transparent geometry and particles are drawn forward on top. The
// radiance buffer (RGBA16F, linear colour, with depth) is the renderer's
// output (outputBuffer): post-processing and the present renderer read it.
//
// Pipeline order: shadow, background, terrain, static geometry (opaque group
// flagged false), decals, dynamic geometry (flagged true), occlusion,
// occlusion denoise, environment (ambient light; writes the radiance),
// probes, light, emission (adds the G-buffer's emission), forward, particles.
//
// Rules:
// - update pushes the SSAO settings into the SSAO shader and the denoise
//   settings into the denoise shader, hands the active camera to the shadow
//   pass, then updates the pipeline; render is the base's (every active pass
//   in order).
// - The SSAO output (occlusionBuffer) goes through the denoise pass into
//   occlusionNoiselessBuffer, which the lighting passes read. With
//   occlusionDenoiseEnabled off the denoise pass copies it unchanged.
// - setViewport remakes every view-sized buffer: the radiance buffer first
//   and the G-buffer after it, since the G-buffer attaches the radiance
//   buffer's texture as its sixth target. Texture names change: read them
//   again after a resize.
// - The occlusion buffers are view size × render scale (each side truncated,
//   at least 1); the denoise pass draws over the whole of its output through
//   a view of that size.
// - Everything runs on the main thread with the context current.

#include <corvale/render/renderer.h>

#include <cstdint>

namespace ostrel {
class InputStream;
}

namespace corvale {

class DenoiseShader;
class Environment;
class FilterPass;
class GBuffer;
class PassBackground;
class PassDecal;
class PassEmission;
class PassEnvironment;
class PassEnvironmentProbe;
class PassForward;
class PassGeometry;
class PassLight;
class PassOcclusion;
class PassParticles;
class PassShadow;
class PassTerrain;
class ScreenSurface;
class Shader;
class Texture;
class World;

class DeferredRenderer : public Renderer {
public:
    // Buffers, G-buffer, shaders and passes for the host's window size.
    DeferredRenderer(const RenderHost* host, ostrel::Owner* owner);

    Texture* ddsTexture = nullptr;
    GBuffer* gbuffer = nullptr;
    ScreenSurface* surface = nullptr;
    PassShadow* passShadow = nullptr;
    PassBackground* passBackground = nullptr;
    PassTerrain* passTerrain = nullptr;
    PassGeometry* passStaticGeometry = nullptr;
    PassDecal* passDecals = nullptr;
    PassGeometry* passDynamicGeometry = nullptr;
    PassOcclusion* passOcclusion = nullptr;
    // Smooths occlusionBuffer into occlusionNoiselessBuffer
    // (occlusionTempBuffer is its second buffer).
    FilterPass* passOcclusionDenoise = nullptr;
    DenoiseShader* denoiseShader = nullptr;
    // The denoise pass's view: the occlusion buffers' size.
    RenderView* occlusionView = nullptr;
    PassEnvironment* passEnvironment = nullptr;
    PassEnvironmentProbe* passProbes = nullptr;
    PassLight* passLight = nullptr;
    PassEmission* passEmission = nullptr;
    PassForward* passForward = nullptr;
    PassParticles* passParticles = nullptr;
    // RGBA16F with depth; also the output buffer.
    Framebuffer* radianceBuffer = nullptr;
    // RGBA16F with depth, a second view-sized target for the effects that need one.
    Framebuffer* secondBuffer = nullptr;
    // R8, view size × render scale.
    Framebuffer* occlusionBuffer = nullptr;
    Framebuffer* occlusionTempBuffer = nullptr;
    Framebuffer* occlusionNoiselessBuffer = nullptr;
    std::int32_t ssaoSamples = 20;
    float ssaoRadius = 0.2f;
    float ssaoPower = 5.0f;
    float occlusionDenoiseFactor = 1.0f;
    bool occlusionDenoiseEnabled = false;

    // Stores it, (de)activates the occlusion and denoise passes and gives the
    // environment and light passes the occlusion result, or none.
    virtual void setOcclusionEnabled(bool enabled);
    virtual bool occlusionEnabled() const { return occlusionEnabled_; }
    // Stores it (non-finite or non-positive values are refused with a log) and
    // resizes the three occlusion buffers.
    virtual void setRenderScale(float scale);
    virtual float renderScale() const { return renderScale_; }
    // Replaces ddsTexture with the texture decoded from the stream (no
    // mipmap filtering, no repeat); a stream that does not decode leaves the
    // current one deleted and ddsTexture null.
    virtual void loadTextureDDS(ostrel::InputStream& stream);

    // The world's groups to the passes and the environment to the pipeline:
    // what setScene does with a scene's world and environment (none: nothing drawn).
    void showWorld(World* world, Environment* environment);
    void setScene(Scene* scene) override;
    void update(Time t) override;
    void setViewport(std::int32_t x, std::int32_t y, std::uint32_t width, std::uint32_t height) override;

private:
    void resizeOcclusionBuffers();

    bool occlusionEnabled_ = true;
    float renderScale_ = 1.0f;
};

}  // namespace corvale
