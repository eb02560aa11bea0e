#pragma once
// The screen-space shaders of post-processing (and the deferred renderer's
// occlusion denoise): each is the ScreenSurface's vertex shader with a fragment
// shader of its own, data/__internal/shaders/<Name>/<Name>.frag.glsl.
//
// Every one of them reads the state's colour texture on unit 0 ("colorBuffer")
// and gets the state's resolution; the further textures and values are listed
// per class. A shader "with filters" sets the state's minification and
// magnification filters on the colour texture it binds (a lasting change of
// that texture, as the filter passes want it). bindParameters binds the
// textures, sets the values and uploads; unbindParameters puts texture 0 back
// on exactly the units and targets it used and leaves unit 0 active.
//
// Sampler uniforms are fixed to their units: two samplers of different types
// never share a unit, so no draw raises a GL error whatever is bound.

#include <corvale/graphics/shader.h>

#include <ostrel/math/matrix.h>
#include <ostrel/math/vector.h>

#include <array>
#include <cstdint>
#include <string_view>

namespace corvale {

class Framebuffer;
class GBuffer;
class Texture;

// The base of every screen-space shader: the program, "resolution" and the
// colour texture's sampler fixed to unit 0.
class ScreenShader : public Shader {
public:
    static constexpr int maxUnits = 8;

    ScreenShader(std::string_view fragmentPath, ostrel::Owner* owner, const char* dottedName);

    ShaderParameter<ostrel::Vector2f>* resolution;
    ShaderParameter<std::int32_t>* colorBuffer;

    // resolution := the state's, then the upload.
    void bindParameters(GraphicsState* state) override;
    // Texture 0 on every unit bound since the last unbind; unit 0 active.
    void unbindParameters(GraphicsState* state) override;

    // Binds the texture name (0 clears) to target on the unit and remembers it
    // for unbindParameters; unit 0 is active afterwards.
    void bindUnit(int unit, GLenum target, GLuint name);
    // The same for a 2D texture, also setting its minification and
    // magnification filters (nothing set for name 0).
    void bindUnitFiltered(int unit, GLuint name, GLint minFilter, GLint magFilter);
    // The state's colour texture on unit 0; with filters, also the state's
    // minification and magnification filters on it.
    void bindColorTexture(const GraphicsState& state, bool withFilters);

protected:
    // An int parameter fixed to the unit: the sampler uniform of that name.
    ShaderParameter<std::int32_t>* sampler(std::string_view name, int unit);
    // An int parameter with an initial value.
    ShaderParameter<std::int32_t>* intParameter(std::string_view name, std::int32_t initial);
    ShaderParameter<float>* floatParameter(std::string_view name, float initial);

private:
    std::array<GLenum, maxUnits> boundTargets_{};
};

// Separable blur: one direction per draw, taps along direction × radius pixels.
class BlurShader : public ScreenShader {
public:
    static constexpr const char* fragmentPath = "data/__internal/shaders/Blur/Blur.frag.glsl";
    explicit BlurShader(ostrel::Owner* owner);

    ShaderParameter<std::int32_t>* enabled;   // 1
    ShaderParameter<ostrel::Vector2f>* step;  // direction × radius
    ostrel::Vector2f direction{1.0f, 0.0f};
    float radius = 1.0f;

    void bindParameters(GraphicsState* state) override;
};

// Writes the Rec. 709 luminance of the colour into the red channel.
class LuminanceShader : public ScreenShader {
public:
    static constexpr const char* fragmentPath = "data/__internal/shaders/Luminance/Luminance.frag.glsl";
    explicit LuminanceShader(ostrel::Owner* owner);
    void bindParameters(GraphicsState* state) override;
};

// The depth of field settings, in the order the renderer hands them over.
struct DepthOfFieldSettings {
    bool enabled = true;
    float focalDepth = 1.0f;    // distance in focus (scene units)
    float focalLength = 20.0f;  // lens focal length (mm)
    float fStop = 16.0f;
    bool manualFocus = false;  // the near and far ranges below instead of the lens model
    float nearStart = 1.0f;
    float nearDistance = 2.0f;
    float farStart = 1.0f;
    float farDistance = 3.0f;
    float circleOfConfusion = 0.03f;  // mm
    bool showFocus = false;           // tints the in-focus plane (a setting-up aid)
    float maxBlur = 0.4f;             // largest blur radius as a fraction of 32 pixels
};

class DepthOfFieldShader : public ScreenShader {
public:
    static constexpr const char* fragmentPath = "data/__internal/shaders/DepthOfField/DepthOfField.frag.glsl";
    explicit DepthOfFieldShader(ostrel::Owner* owner);

    ShaderParameter<std::int32_t>* enabled;  // 1
    ShaderParameter<float>* zNear;
    ShaderParameter<float>* zFar;
    ShaderParameter<ostrel::Matrix4x4f>* invProjectionMatrix;
    ShaderParameter<std::int32_t>* depthBuffer;
    DepthOfFieldSettings settings;

    // Colour with filters on unit 0, the state's depth on unit 1.
    void bindParameters(GraphicsState* state) override;

private:
    // The settings' parameters: the nine values and the three switches, in order.
    std::array<ShaderParameter<float>*, 9> floats_{};
    std::array<ShaderParameter<std::int32_t>*, 3> switches_{};
};

// Blurs along the G-buffer's velocity (normalised device units per frame).
class MotionBlurShader : public ScreenShader {
public:
    static constexpr const char* fragmentPath = "data/__internal/shaders/MotionBlur/MotionBlur.frag.glsl";
    explicit MotionBlurShader(ostrel::Owner* owner);

    ShaderParameter<float>* zNear;
    ShaderParameter<float>* zFar;
    ShaderParameter<ostrel::Matrix4x4f>* invProjectionMatrix;
    ShaderParameter<std::int32_t>* enabledParameter;
    ShaderParameter<float>* framerateRatio;
    ShaderParameter<std::int32_t>* samples;
    // x strength, y smallest velocity blurred, z largest blur (texture units), w unused.
    ShaderParameter<ostrel::Color4f>* motionValues;
    ShaderParameter<float>* localTime;
    ShaderParameter<std::int32_t>* depthBuffer;
    ShaderParameter<std::int32_t>* velocityBuffer;

    bool enabled = true;
    // Sends 0 on the next bind (after a camera cut the velocities are not meaningful).
    bool resetFlag = true;
    float currentFramerate = 60.0f;
    float targetFramerate = 24.0f;
    std::int32_t sampleCount = 16;
    ostrel::Color4f values{0.2f, 0.01f, 1.0f, 0.0f};
    GBuffer* gbuffer = nullptr;

    void reset() noexcept { resetFlag = true; }
    // currentFramerate / targetFramerate; 1 when either is not positive.
    float ratio() const noexcept;
    void bindParameters(GraphicsState* state) override;
};

// Barrel distortion around the centre: x scale, y strength.
class LensDistortionShader : public ScreenShader {
public:
    static constexpr const char* fragmentPath =
        "data/__internal/shaders/LensDistortion/LensDistortion.frag.glsl";
    explicit LensDistortionShader(ostrel::Owner* owner);

    ShaderParameter<ostrel::Vector2f>* distortion;
    ostrel::Vector2f values{1.0f, 0.1f};

    void bindParameters(GraphicsState* state) override;
};

// A switch and one value over the colour on unit 0 (no filters set).
class SwitchValueShader : public ScreenShader {
public:
    SwitchValueShader(std::string_view fragmentPath, std::string_view valueName, float initial,
                      ostrel::Owner* owner, const char* dottedName);

    ShaderParameter<std::int32_t>* enabled;  // 1
    ShaderParameter<float>* value;

    void bindParameters(GraphicsState* state) override;
};

// Keeps what is brighter than the threshold (luminance above it, scaled down by it).
class BrightPassShader : public SwitchValueShader {
public:
    static constexpr const char* fragmentPath = "data/__internal/shaders/BrightPass/BrightPass.frag.glsl";
    explicit BrightPassShader(ostrel::Owner* owner);
    void setThreshold(float threshold) { value->set(threshold); }
};

// Unsharp mask over the four neighbours.
class SharpeningShader : public SwitchValueShader {
public:
    static constexpr const char* fragmentPath = "data/__internal/shaders/Sharpening/Sharpening.frag.glsl";
    explicit SharpeningShader(ostrel::Owner* owner);
    void setStrength(float strength) { value->set(strength); }
};

// colour + blurred × intensity.
class GlowShader : public ScreenShader {
public:
    static constexpr const char* fragmentPath = "data/__internal/shaders/Glow/Glow.frag.glsl";
    explicit GlowShader(ostrel::Owner* owner);

    ShaderParameter<std::int32_t>* enabled;  // 1
    ShaderParameter<float>* intensity;       // 1.0
    ShaderParameter<std::int32_t>* blurredSampler;
    Framebuffer* blurredBuffer = nullptr;

    // Colour with filters on unit 0; the blurred buffer's colour on unit 1.
    void bindParameters(GraphicsState* state) override;
};

// Tone mapping of the exposed colour, then the output encoding.
//
// Modes: 0 none (clamped), 1 Reinhard x / (1 + x), 2 Hable's filmic curve
// normalised to white 11.2, 3 the ACES fit x(2.51x + 0.03) / (x(2.43x + 0.59)
// + 0.14), 4 the rational curve x(ax + b) / (x(ax + c) + d) with (a, b, c, d)
// the tonemap vector; others as 0. With the tonemap switch set, the mapped
// colour is mixed with the clamped exposed colour by the tonemap factor (1:
// fully mapped). The result is encoded for the output colour profile (gamma
// 2.2 unless CORVALE_OUTPUT_COLOR_PROFILE says sRGB, linear or gamma 2.4).
class TonemapShader : public ScreenShader {
public:
    static constexpr const char* fragmentPath = "data/__internal/shaders/Tonemap/Tonemap.frag.glsl";
    explicit TonemapShader(ostrel::Owner* owner);

    ShaderParameter<std::int32_t>* enabled;  // 1
    ShaderParameter<std::int32_t>* mode;     // 3
    ShaderParameter<std::int32_t>* tonemapSwitch;
    ShaderParameter<float>* tonemapFactor;
    ShaderParameter<ostrel::Color4f>* tonemapVector;
    ShaderParameter<float>* exposureParameter;
    ShaderParameter<std::int32_t>* depthBuffer;

    float exposure = 1.0f;
    bool autoExposure = false;
    float keyValue = 0.5f;
    float adaptationSpeed = 2.0f;
    // The average scene luminance (the luminance pass's); null without one.
    const float* luminanceSource = nullptr;

    // One step of automatic exposure over the frame's time delta (seconds):
    // exposure moves towards keyValue / clamp(L, 0.1, 100000) by the fraction
    // adaptationSpeed × delta, at most all the way. Nothing when automatic
    // exposure is off, there is no source or its value is not a number.
    void adaptExposure(double delta) noexcept;
    // adaptExposure with the state's time, the values, colour with filters on
    // unit 0 and depth on unit 1.
    void bindParameters(GraphicsState* state) override;
};

// Fast approximate anti-aliasing along luminance edges.
class FXAAShader : public ScreenShader {
public:
    static constexpr const char* fragmentPath = "data/__internal/shaders/FXAA/FXAA.frag.glsl";
    explicit FXAAShader(ostrel::Owner* owner);

    ShaderParameter<std::int32_t>* enabled;  // 1
    ShaderParameter<std::int32_t>* depthBuffer;

    void bindParameters(GraphicsState* state) override;
};

// The colour matrix (brightness × contrast × saturation on (r, g, b, 1)), then
// the look-up table when there is one and the mode is not 0. A 3D table is read
// with its 64 entries per axis; a 2D table as the 512 × 512 picture of 8 × 8
// tiles (one per blue step, red along x and green along y inside a tile); a
// table of another target (a cube map) counts as none.
class ColorGradingShader : public ScreenShader {
public:
    static constexpr const char* fragmentPath = "data/__internal/shaders/ColorGrading/ColorGrading.frag.glsl";
    explicit ColorGradingShader(ostrel::Owner* owner);

    ShaderParameter<std::int32_t>* mode;
    ShaderParameter<std::int32_t>* lutIs3D;
    ShaderParameter<std::int32_t>* lut2DSampler;
    ShaderParameter<std::int32_t>* lut3DSampler;
    ShaderParameter<ostrel::Matrix4x4f>* colorMatrix;

    Texture* lookupTable = nullptr;
    std::int32_t gradingMode = 1;
    ostrel::Matrix4x4f brightnessMatrix = ostrel::Matrix4x4f::identity();
    ostrel::Matrix4x4f contrastMatrix = ostrel::Matrix4x4f::identity();
    ostrel::Matrix4x4f saturationMatrix = ostrel::Matrix4x4f::identity();
    ostrel::Matrix4x4f combinedMatrix = ostrel::Matrix4x4f::identity();

    // The matrices of one adjustment each; the combination is
    // brightness × contrast × saturation, made again after each of them.
    static ostrel::Matrix4x4f brightness(float x) noexcept;
    static ostrel::Matrix4x4f contrast(float x) noexcept;
    static ostrel::Matrix4x4f saturation(float x) noexcept;
    void setBrightness(float x) noexcept;
    void setContrast(float x) noexcept;
    void setSaturation(float x) noexcept;

    // Colour on unit 0; the table as described; mode 0 without one.
    void bindParameters(GraphicsState* state) override;
};

// Animated grain of zero mean.
class FilmGrainShader : public ScreenShader {
public:
    static constexpr const char* fragmentPath = "data/__internal/shaders/FilmGrain/FilmGrain.frag.glsl";
    explicit FilmGrainShader(ostrel::Owner* owner);

    ShaderParameter<float>* localTime;
    ShaderParameter<std::int32_t>* enabled;  // 1

    void bindParameters(GraphicsState* state) override;
};

// Edge-preserving 3 × 3 smoothing mixed in by the factor.
class DenoiseShader : public ScreenShader {
public:
    static constexpr const char* fragmentPath = "data/__internal/shaders/Denoise/Denoise.frag.glsl";
    explicit DenoiseShader(ostrel::Owner* owner);

    ShaderParameter<float>* factor;          // 0.5
    ShaderParameter<std::int32_t>* enabled;  // 1

    void bindParameters(GraphicsState* state) override;
};

}  // namespace corvale
