#pragma once
// Post-processing: PostProcRenderer runs a chain of full-screen filter passes
// over a finished image (its inputBuffer, usually the deferred renderer's
// output) through a DoubleBuffer, which swaps its two buffers after each pass
// that wrote into it, so that every pass reads the previous one's result.
//
// The chain, in pipeline order (the constructor's choice):
//   filterPass1 depth of field        off (setFilterPass1Enabled)
//   filterPass2 motion blur           off (setFilterPass2Enabled)
//   filterPass3 lens distortion       off (setFilterPass3Enabled)
//   brightPass → blurPass → glowPass  off (setGlowEnabled): the bright parts
//               into scaledBuffer, blurred through glowBufferB into
//               glowBufferA, added onto the image
//   luminancePass                     on while autoExposure is set
//   filterPass4 tone mapping          on  (setFilterPass4Enabled)
//   filterPass5 colour grading        on  (always; identity without a table)
//   filterPass6 sharpening            off (setFilterPass6Enabled)
//   filterPass7 FXAA (switchShader)   off (setFilterPass7Enabled)
// Passes added with addFilterPass come after these. extraShader is a film
// grain shader that no pass runs.
//
// The first swap makes the input the write target, so the chain uses the
// input image as its second scratch buffer: after an odd number of passes that
// wrote into the double buffer the result is in workBuffer, after an even
// number in the input. Either way it is doubleBuffer's readBuffer, and the
// double buffer itself answers with it: hand the double buffer on (the
// present renderer's input) to show the result.

#include <corvale/render/postprocshaders.h>
#include <corvale/render/renderer.h>
#include <corvale/graphics/framebuffer.h>

#include <ostrel/math/vector.h>

#include <cstdint>
#include <string_view>

namespace corvale {

class AssetManager;
class ScreenSurface;
class Texture;

// Two framebuffer references that take turns: reading answers readBuffer,
// binding goes to writeBuffer. It makes no GL objects of its own.
class DoubleBuffer : public Framebuffer {
public:
    explicit DoubleBuffer(ostrel::Owner* owner) : Framebuffer(owner) {}

    Framebuffer* writeBuffer = nullptr;
    Framebuffer* readBuffer = nullptr;
    // Where the chain's depth comes from: the original input. After a swap the
    // read buffer may be the work buffer, which has no depth of the scene.
    Framebuffer* depthSource = nullptr;

    GLuint colorTexture() const override { return readBuffer != nullptr ? readBuffer->colorTexture() : 0; }
    // The depth source's depth, else the read buffer's.
    GLuint depthTexture() const override;
    void bind() override;
    void unbind() override;
    void init(std::uint32_t, std::uint32_t, std::uint32_t, bool) override {}
    void createFramebuffer() override {}
    void releaseFramebuffer() override {}
    void resize(std::uint32_t, std::uint32_t) override {}
    void blitColorBuffer() override {}
    void blitDepthBuffer() override {}

    void swap() noexcept { std::swap(writeBuffer, readBuffer); }
};

// One full-screen draw of its shader from inputBuffer into outputBuffer.
class FilterPass : public RenderPass {
public:
    FilterPass(RenderPipeline* pipeline, Shader* shader, ScreenSurface* surface);

    Framebuffer* inputBuffer = nullptr;
    Framebuffer* outputBuffer = nullptr;
    Framebuffer* secondBuffer = nullptr;
    ScreenSurface* surface;
    Shader* shader;
    GLint minFilter = GL_LINEAR;
    GLint magFilter = GL_LINEAR;

    // Binds the output; the state takes the input's colour and depth textures
    // and the pass's filters; scissor and viewport are the view's rectangle;
    // the shader draws the surface with depth test off. Nothing without an
    // input, an output, a view, a shader or a surface.
    void render() override;
};

// The glow blur: `iterations` times a horizontal draw into secondBuffer and a
// vertical one into outputBuffer, with the radius growing 1, 2, 3 … The first
// horizontal draw reads the input, the later ones the output: wire it to real
// framebuffers, never to the double buffer.
class BlurPass : public FilterPass {
public:
    BlurPass(RenderPipeline* pipeline, ScreenSurface* surface);

    BlurShader* blurShader;
    std::int32_t iterations = 1;

    void render() override;
};

// The average luminance of the input: drawn into a small R16F target whose
// mipmap chain is built and whose last level is read back.
class LuminancePass : public RenderPass {
public:
    LuminancePass(RenderPipeline* pipeline, ScreenSurface* surface);

    std::uint32_t width = 32;
    std::uint32_t height = 32;
    std::int32_t maxLevel = 0;
    Framebuffer* inputBuffer = nullptr;
    Framebuffer* framebuffer = nullptr;  // made on the first render
    ScreenSurface* surface;
    LuminanceShader* shader;
    GLint minFilter = GL_LINEAR;
    GLint magFilter = GL_LINEAR;
    // The last value read; NaN before the first.
    float averageLuminance = std::numeric_limits<float>::quiet_NaN();

    void render() override;
};

class PostProcRenderer : public Renderer {
public:
    // Buffers, shaders and passes for the host's window size; no input yet.
    PostProcRenderer(const RenderHost* host, ostrel::Owner* owner);

    Framebuffer* inputBuffer = nullptr;
    DoubleBuffer* doubleBuffer;
    Framebuffer* glowBufferA;
    Framebuffer* glowBufferB;
    Framebuffer* workBuffer;
    Framebuffer* scaledBuffer;
    BlurPass* blurPass;
    LuminancePass* luminancePass;
    DepthOfFieldShader* dofShader;
    BrightPassShader* brightPassShader;
    GlowShader* glowShader;
    MotionBlurShader* motionBlurShader;
    LensDistortionShader* lensDistortionShader;
    FXAAShader* switchShader;
    TonemapShader* tonemapShader;
    FilmGrainShader* extraShader;
    SharpeningShader* sharpeningShader;
    ColorGradingShader* colorGradingShader;
    FilterPass* filterPass1;
    FilterPass* filterPass2;
    FilterPass* filterPass3;
    FilterPass* brightPass;
    FilterPass* glowPass;
    FilterPass* filterPass4;
    FilterPass* filterPass5;
    FilterPass* filterPass6;
    FilterPass* filterPass7;

    float glowScale = 0.33f;
    float glowThreshold = 0.8f;
    float glowIntensity = 0.2f;
    std::int32_t glowRadius = 5;
    std::int32_t tonemapper = 3;
    float exposure = 1.0f;
    bool autoExposure = false;
    float keyValue = 0.5f;
    float exposureAdaptationSpeed = 2.0f;
    bool tonemapSwitch = false;
    float tonemapFactor = 1.0f;
    ostrel::Vector4f tonemapVector{0.5f, 0.3f, 1.0f, 0.4f};
    std::int32_t motionBlurSamples = 16;
    std::int32_t motionBlurFramerate = 24;
    ostrel::Vector4f motionBlurValues{0.2f, 0.01f, 1.0f, 0.0f};
    ostrel::Vector2f lensDistortionValues{1.0f, 0.1f};
    DepthOfFieldSettings dofSettings;
    bool switchShaderFlag = false;
    // The look-up table last loaded; it belongs to its texture asset.
    Texture* lutTexture = nullptr;
    Texture* colorLookupTable = nullptr;
    float sharpeningStrength = 0.5f;
    bool linearFiltering = false;

    // A new filter pass at the end of the chain, reading and writing the double buffer.
    virtual FilterPass* addFilterPass(Shader* shader);
    virtual void setFilterPass1Enabled(bool enabled);
    virtual bool filterPass1Enabled() const { return filterPass1Enabled_; }
    virtual void setFilterPass2Enabled(bool enabled);
    virtual bool filterPass2Enabled() const { return filterPass2Enabled_; }
    virtual void setGlowEnabled(bool enabled);
    virtual bool glowEnabled() const { return glowEnabled_; }
    virtual void setFilterPass4Enabled(bool enabled) { filterPass4->active = enabled; }
    virtual bool filterPass4Enabled() const { return filterPass4->active; }
    virtual void setFilterPass6Enabled(bool enabled) { filterPass6->active = enabled; }
    virtual bool filterPass6Enabled() const { return filterPass6->active; }
    virtual void setFilterPass3Enabled(bool enabled) { filterPass3->active = enabled; }
    virtual bool filterPass3Enabled() const { return filterPass3->active; }
    virtual void setBrightness(float x) { colorGradingShader->setBrightness(x); }
    virtual void setContrast(float x) { colorGradingShader->setContrast(x); }
    virtual void setSaturation(float x) { colorGradingShader->setSaturation(x); }
    // Replaces the combined matrix until the next brightness, contrast or saturation.
    virtual void setColorMatrix(const ostrel::Matrix4x4f& m) { colorGradingShader->combinedMatrix = m; }
    virtual void setColorGradingFlag(std::int32_t mode) { colorGradingShader->gradingMode = mode; }
    virtual std::int32_t colorGradingFlag() const { return colorGradingShader->gradingMode; }
    virtual void setFilterPass7Enabled(bool enabled) { filterPass7->active = enabled; }
    virtual bool filterPass7Enabled() const { return filterPass7->active; }
    // The manager's texture asset of that name, or a new look-up-table asset
    // (64³, no mipmaps) loaded at once; its texture, with linear filters and
    // clamped on all axes, becomes the colour grading's table. The table that
    // was loaded before is left to its asset. False (table unchanged) when no
    // texture results.
    virtual bool loadColorLookupTable(AssetManager* assetManager, std::string_view fileName);

    // The base update, then every setting to the shader or pass that uses it.
    void update(Time t) override;
    // The chain over inputBuffer (nothing without one), inside the output
    // buffer's bind when there is one.
    void render() override;
    // The view; scaledBuffer at (w, h) × glowScale, the glow buffers alike,
    // workBuffer at the view size (every size at least 1).
    void setViewport(std::int32_t x, std::int32_t y, std::uint32_t width, std::uint32_t height) override;

    ScreenSurface* surface;
    // The glow passes' view, sized like scaledBuffer.
    RenderView* glowView;

private:
    bool filterPass1Enabled_ = false;
    bool filterPass2Enabled_ = false;
    bool glowEnabled_ = false;
};

}  // namespace corvale
