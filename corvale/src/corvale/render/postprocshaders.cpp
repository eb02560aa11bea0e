/*
 * Prepares and binds the inputs of each post-processing screen shader. Each constructor registers
 * named uniforms with their starting values: samplers fixed to texture units, ints, floats,
 * vectors and matrices. Each bindParameters returns at once when the program has no GL name (0),
 * so nothing is bound or uploaded then. Otherwise it binds textures through bindUnit, copies
 * current values from its own fields or the GraphicsState, and calls ScreenShader::bindParameters
 * last. That call sets the resolution and hands over to Shader. boundTargets_ records the target
 * bound on each unit, so unbindParameters clears exactly those units.
 */
#include <corvale/render/postprocshaders.h>

#include <corvale/graphics/framebuffer.h>
#include <corvale/graphics/gbuffer.h>
#include <corvale/graphics/shaderprogram.h>
#include <corvale/graphics/state.h>
#include <corvale/graphics/texture.h>
#include <corvale/render/screensurface.h>

#include <algorithm>
#include <cmath>

namespace corvale {

using ostrel::Color4f;
using ostrel::Matrix4x4f;
using ostrel::Vector2f;

// ---- ScreenShader ---------------------------------------------------------------

ScreenShader::ScreenShader(std::string_view fragmentPath, ostrel::Owner* owner, const char* dottedName)
    : Shader(loadShaderProgram(ScreenSurface::vertexShaderPath, fragmentPath), owner, dottedName) {
    // Registers the loaded program as an owned object of this shader.
    addOwnedObject(program);
    resolution = createParameter<ShaderParameter<Vector2f>>("resolution");
    // Unit 0 matches bindColorTexture, which always binds the colour texture there.
    colorBuffer = sampler("colorBuffer", 0);
}

// A sampler uniform's value is its texture unit. It is set once here and never changed, so each
// sampler stays on the unit given.
ShaderParameter<std::int32_t>* ScreenShader::sampler(std::string_view name, int unit) {
    return intParameter(name, unit);
}

ShaderParameter<std::int32_t>* ScreenShader::intParameter(std::string_view name, std::int32_t initial) {
    auto* parameter = createParameter<ShaderParameter<std::int32_t>>(name);
    parameter->set(initial);
    return parameter;
}

ShaderParameter<float>* ScreenShader::floatParameter(std::string_view name, float initial) {
    auto* parameter = createParameter<ShaderParameter<float>>(name);
    parameter->set(initial);
    return parameter;
}

void ScreenShader::bindUnit(int unit, GLenum target, GLuint name) {
    // Units outside 0..maxUnits-1 are ignored without effect; unit 8, for example, does nothing.
    // This keeps the boundTargets_ index in range.
    if (unit < 0 || unit >= maxUnits) return;
    gl.glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
    // A unit that held another target is cleared there first.
    GLenum& bound = boundTargets_[static_cast<std::size_t>(unit)];
    // For example, a unit that held a 2D texture and now gets a 3D one has its 2D target set to 0
    // first. Each unit therefore keeps at most one non-zero target, and that is the one recorded.
    if (bound != 0 && bound != target) gl.glBindTexture(bound, 0);
    gl.glBindTexture(target, name);
    // The target is recorded even for name 0, so unbindParameters will bind 0 there again, which
    // changes nothing.
    bound = target;
    // Restores unit 0 as active so callers can rely on it after every bind.
    gl.glActiveTexture(GL_TEXTURE0);
}

void ScreenShader::bindUnitFiltered(int unit, GLuint name, GLint minFilter, GLint magFilter) {
    bindUnit(unit, GL_TEXTURE_2D, name);
    // bindUnit has already bound and recorded the texture. Filters are skipped for name 0, so no
    // parameters reach the default texture object, and for invalid units, whose GL_TEXTURE0 + unit
    // would not have been selected.
    if (name == 0 || unit < 0 || unit >= maxUnits) return;
    gl.glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, minFilter);
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, magFilter);
    gl.glActiveTexture(GL_TEXTURE0);
}

void ScreenShader::bindColorTexture(const GraphicsState& state, bool withFilters) {
    if (withFilters)
        bindUnitFiltered(0, state.colorTexture, state.colorTextureMinFilter, state.colorTextureMagFilter);
    else
        bindUnit(0, GL_TEXTURE_2D, state.colorTexture);
}

// Subclasses set their own values and call this last, so the resolution and their values go out in
// the one upload.
void ScreenShader::bindParameters(GraphicsState* state) {
    resolution->set(state->resolution);
    Shader::bindParameters(state);
}

// Only units with a recorded target are touched. Afterwards every entry of boundTargets_ is 0
// again, so the next frame starts empty.
void ScreenShader::unbindParameters(GraphicsState* state) {
    Shader::unbindParameters(state);
    for (int unit = 0; unit < maxUnits; ++unit) {
        GLenum& bound = boundTargets_[static_cast<std::size_t>(unit)];
        if (bound == 0) continue;
        gl.glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
        gl.glBindTexture(bound, 0);
        bound = 0;
    }
    gl.glActiveTexture(GL_TEXTURE0);
}

// ---- BlurShader -------------------------------------------------------------------

BlurShader::BlurShader(ostrel::Owner* owner)
    : ScreenShader(fragmentPath, owner, "corvale.render.postproc.BlurShader") {
    // Defaults to 1, and no method here changes it.
    enabled = intParameter("enabled", 1);
    step = createParameter<ShaderParameter<Vector2f>>("step");
}

void BlurShader::bindParameters(GraphicsState* state) {
    if (programName() == 0) return;
    bindColorTexture(*state, false);
    // For example, direction (0, 1) and radius 3 give step (0, 3). A full blur takes two draws,
    // with direction changed between them.
    step->set(Vector2f(direction.x * radius, direction.y * radius));
    ScreenShader::bindParameters(state);
}

// ---- LuminanceShader --------------------------------------------------------------

LuminanceShader::LuminanceShader(ostrel::Owner* owner)
    : ScreenShader(fragmentPath, owner, "corvale.render.postproc.LuminanceShader") {}

void LuminanceShader::bindParameters(GraphicsState* state) {
    if (programName() == 0) return;
    bindColorTexture(*state, false);
    ScreenShader::bindParameters(state);
}

// ---- DepthOfFieldShader -----------------------------------------------------------

DepthOfFieldShader::DepthOfFieldShader(ostrel::Owner* owner)
    : ScreenShader(fragmentPath, owner, "corvale.render.postproc.DepthOfFieldShader") {
    enabled = intParameter("enabled", 1);
    zNear = floatParameter("zNear", 0.01f);
    zFar = floatParameter("zFar", 1000.0f);
    invProjectionMatrix = createParameter<ShaderParameter<Matrix4x4f>>("invProjectionMatrix");
    // Depth is read on unit 1, matching the bindUnit(1, …) call in bindParameters.
    depthBuffer = sampler("depthBuffer", 1);
    // Created in the order of the settings.
    switches_[0] = intParameter("dofEnabled", 1);
    floats_[0] = floatParameter("focalDepth", 1.0f);
    floats_[1] = floatParameter("focalLength", 20.0f);
    floats_[2] = floatParameter("fStop", 16.0f);
    switches_[1] = intParameter("manualFocus", 0);
    floats_[3] = floatParameter("nearStart", 1.0f);
    floats_[4] = floatParameter("nearDistance", 2.0f);
    floats_[5] = floatParameter("farStart", 1.0f);
    floats_[6] = floatParameter("farDistance", 3.0f);
    floats_[7] = floatParameter("circleOfConfusion", 0.03f);
    switches_[2] = intParameter("showFocus", 0);
    floats_[8] = floatParameter("maxBlur", 0.4f);
}

void DepthOfFieldShader::bindParameters(GraphicsState* state) {
    if (programName() == 0) return;
    // With filters, the colour texture's minification and magnification filters are changed to the
    // state's and stay changed.
    bindColorTexture(*state, true);
    bindUnit(1, GL_TEXTURE_2D, state->depthTexture);
    zNear->set(state->zNear);
    zFar->set(state->zFar);
    invProjectionMatrix->set(state->invProjectionMatrix);
    const DepthOfFieldSettings& s = settings;
    // Same order as floats_. Reordering either list alone would send values to the wrong uniforms.
    const float floats[] = {s.focalDepth,  s.focalLength,       s.fStop,
                            s.nearStart,   s.nearDistance,      s.farStart,
                            s.farDistance, s.circleOfConfusion, s.maxBlur};
    // settings.enabled goes to "dofEnabled" through switches_[0]. The separate "enabled" parameter
    // is not touched here.
    const bool switches[] = {s.enabled, s.manualFocus, s.showFocus};
    for (std::size_t i = 0; i < floats_.size(); ++i) floats_[i]->set(floats[i]);
    for (std::size_t i = 0; i < switches_.size(); ++i) switches_[i]->set(switches[i] ? 1 : 0);
    ScreenShader::bindParameters(state);
}

// ---- MotionBlurShader -------------------------------------------------------------

MotionBlurShader::MotionBlurShader(ostrel::Owner* owner)
    : ScreenShader(fragmentPath, owner, "corvale.render.postproc.MotionBlurShader") {
    zNear = floatParameter("zNear", 0.01f);
    zFar = floatParameter("zFar", 1000.0f);
    invProjectionMatrix = createParameter<ShaderParameter<Matrix4x4f>>("invProjectionMatrix");
    // Starts at 0, and resetFlag also starts true, so the first bind sends 0 in any case.
    enabledParameter = intParameter("enabled", 0);
    framerateRatio = floatParameter("framerateRatio", 1.0f);
    samples = intParameter("samples", 16);
    motionValues = createParameter<ShaderParameter<Color4f>>("motionValues");
    localTime = floatParameter("localTime", 0.0f);
    depthBuffer = sampler("depthBuffer", 1);
    velocityBuffer = sampler("velocityBuffer", 2);
}

float MotionBlurShader::ratio() const noexcept {
    // A frame rate of 0 (or a negative or NaN one) would make the ratio infinite.
    if (!(currentFramerate > 0.0f) || !(targetFramerate > 0.0f)) return 1.0f;
    // For example, the defaults 60 / 24 give 2.5, and 30 / 24 gives 1.25.
    return currentFramerate / targetFramerate;
}

void MotionBlurShader::bindParameters(GraphicsState* state) {
    if (programName() == 0) return;
    bindColorTexture(*state, true);
    // Without a G-buffer, units 1 and 2 get texture 0, which clears whatever they held.
    bindUnit(1, GL_TEXTURE_2D, gbuffer != nullptr ? gbuffer->depthTexture() : 0);
    bindUnit(2, GL_TEXTURE_2D, gbuffer != nullptr ? gbuffer->velocityTexture() : 0);
    zNear->set(state->zNear);
    zFar->set(state->zFar);
    invProjectionMatrix->set(state->invProjectionMatrix);
    // Without a G-buffer there is no velocity to follow.
    enabledParameter->set(!resetFlag && enabled && gbuffer != nullptr ? 1 : 0);
    // Cleared after one bind, so reset() suppresses only a single frame. reset() followed by two
    // binds sends 0 and then 1, given enabled and a G-buffer.
    resetFlag = false;
    framerateRatio->set(ratio());
    // A sampleCount of 0 or below is sent as 1.
    samples->set(std::max<std::int32_t>(sampleCount, 1));
    motionValues->set(values);
    localTime->set(state->localTime);
    ScreenShader::bindParameters(state);
}

// ---- LensDistortionShader ---------------------------------------------------------

LensDistortionShader::LensDistortionShader(ostrel::Owner* owner)
    : ScreenShader(fragmentPath, owner, "corvale.render.postproc.LensDistortionShader") {
    distortion = createParameter<ShaderParameter<Vector2f>>("distortion");
}

void LensDistortionShader::bindParameters(GraphicsState* state) {
    if (programName() == 0) return;
    bindColorTexture(*state, true);
    // x is the scale and y the strength; the defaults are (1, 0.1).
    distortion->set(values);
    ScreenShader::bindParameters(state);
}

// ---- SwitchValueShader and its two classes ---------------------------------------

SwitchValueShader::SwitchValueShader(std::string_view fragmentPath, std::string_view valueName, float initial,
                                     ostrel::Owner* owner, const char* dottedName)
    : ScreenShader(fragmentPath, owner, dottedName) {
    enabled = intParameter("enabled", 1);
    // The uniform name comes from the subclass: "threshold" for BrightPassShader and "strength"
    // for SharpeningShader.
    value = floatParameter(valueName, initial);
}

// value and enabled are not set here. They keep what setThreshold or setStrength last put on the
// parameter.
void SwitchValueShader::bindParameters(GraphicsState* state) {
    if (programName() == 0) return;
    bindColorTexture(*state, false);
    ScreenShader::bindParameters(state);
}

BrightPassShader::BrightPassShader(ostrel::Owner* owner)
    : SwitchValueShader(fragmentPath, "threshold", 1.0f, owner, "corvale.render.postproc.BrightPassShader") {}

SharpeningShader::SharpeningShader(ostrel::Owner* owner)
    : SwitchValueShader(fragmentPath, "strength", 0.5f, owner, "corvale.render.postproc.SharpeningShader") {}

// ---- GlowShader -------------------------------------------------------------------

GlowShader::GlowShader(ostrel::Owner* owner)
    : ScreenShader(fragmentPath, owner, "corvale.render.postproc.GlowShader") {
    enabled = intParameter("enabled", 1);
    intensity = floatParameter("intensity", 1.0f);
    blurredSampler = sampler("blurredBuffer", 1);
}

void GlowShader::bindParameters(GraphicsState* state) {
    if (programName() == 0) return;
    bindColorTexture(*state, true);
    // Without a blurred buffer, unit 1 is cleared to texture 0.
    bindUnit(1, GL_TEXTURE_2D, blurredBuffer != nullptr ? blurredBuffer->colorTexture() : 0);
    ScreenShader::bindParameters(state);
}

// ---- TonemapShader ----------------------------------------------------------------

TonemapShader::TonemapShader(ostrel::Owner* owner)
    : ScreenShader(fragmentPath, owner, "corvale.render.postproc.TonemapShader") {
    enabled = intParameter("enabled", 1);
    mode = intParameter("mode", 3);
    tonemapSwitch = intParameter("tonemapSwitch", 0);
    tonemapFactor = floatParameter("tonemapFactor", 1.0f);
    tonemapVector = createParameter<ShaderParameter<Color4f>>("tonemapVector");
    // The starting (a, b, c, d) of mode 4's rational curve.
    tonemapVector->set(Color4f(0.5f, 0.3f, 1.0f, 0.4f));
    exposureParameter = floatParameter("exposure", 1.0f);
    depthBuffer = sampler("depthBuffer", 1);
}

void TonemapShader::adaptExposure(double delta) noexcept {
    if (!autoExposure || luminanceSource == nullptr || std::isnan(*luminanceSource)) return;
    // The lower bound prevents division by zero. A luminance of 0 becomes 0.1, giving target 0.5 /
    // 0.1 = 5 with the default key value.
    const float luminance = std::clamp(*luminanceSource, 0.1f, 100000.0f);
    const float target = keyValue / luminance;
    // A step beyond the target would overshoot (and past twice it diverge).
    const float fraction = std::clamp(adaptationSpeed * static_cast<float>(delta), 0.0f, 1.0f);
    // For example, exposure 1, target 5, speed 2 and delta 0.1 give fraction 0.2 and a new
    // exposure of 1.8. With delta 1 the fraction clamps to 1 and exposure lands on 5.
    exposure = exposure + (target - exposure) * fraction;
}

void TonemapShader::bindParameters(GraphicsState* state) {
    if (programName() == 0) return;
    // Runs before exposureParameter is set, so this frame already uploads the adapted exposure.
    adaptExposure(state->time.delta);
    bindColorTexture(*state, true);
    bindUnit(1, GL_TEXTURE_2D, state->depthTexture);
    exposureParameter->set(exposure);
    ScreenShader::bindParameters(state);
}

// ---- FXAAShader -------------------------------------------------------------------

FXAAShader::FXAAShader(ostrel::Owner* owner)
    : ScreenShader(fragmentPath, owner, "corvale.render.postproc.FXAAShader") {
    enabled = intParameter("enabled", 1);
    depthBuffer = sampler("depthBuffer", 1);
}

void FXAAShader::bindParameters(GraphicsState* state) {
    if (programName() == 0) return;
    bindColorTexture(*state, false);
    bindUnit(1, GL_TEXTURE_2D, state->depthTexture);
    ScreenShader::bindParameters(state);
}

// ---- ColorGradingShader -----------------------------------------------------------

ColorGradingShader::ColorGradingShader(ostrel::Owner* owner)
    : ScreenShader(fragmentPath, owner, "corvale.render.postproc.ColorGradingShader") {
    mode = intParameter("mode", 0);
    lutIs3D = intParameter("lutIs3D", 0);
    // The 2D and 3D tables use units 1 and 2, so samplers of different types never share a unit.
    lut2DSampler = sampler("lookupTable2D", 1);
    lut3DSampler = sampler("lookupTable3D", 2);
    colorMatrix = createParameter<ShaderParameter<Matrix4x4f>>("colorMatrix");
}

// Applied to (r, g, b, 1), this adds x to each channel: x = 0.1 takes 0.5 to 0.6.
Matrix4x4f ColorGradingShader::brightness(float x) noexcept {
    return Matrix4x4f(1, 0, 0, x,  //
                      0, 1, 0, x,  //
                      0, 0, 1, x,  //
                      0, 0, 0, 1);
}

Matrix4x4f ColorGradingShader::contrast(float x) noexcept {
    // Scales about mid-grey. With x = 2 the offset is −0.5, so 0.5 stays 0.5 and 0.75 becomes 1.0;
    // x = 1 gives the identity.
    const float offset = (1.0f - x) * 0.5f;
    return Matrix4x4f(x, 0, 0, offset,  //
                      0, x, 0, offset,  //
                      0, 0, x, offset,  //
                      0, 0, 0, 1);
}

Matrix4x4f ColorGradingShader::saturation(float x) noexcept {
    constexpr float lr = 0.2126f, lg = 0.7152f, lb = 0.0722f;
    // The weights are Rec. 709 luminance. x = 1 gives y = 0 and the identity. x = 0 makes each row
    // the luminance weights, which sum to 1, so every channel becomes the luminance.
    const float y = 1.0f - x;
    return Matrix4x4f(x + y * lr, y * lg, y * lb, 0,  //
                      y * lr, x + y * lg, y * lb, 0,  //
                      y * lr, y * lg, x + y * lb, 0,  //
                      0, 0, 0, 1);
}

void ColorGradingShader::setBrightness(float x) noexcept {
    brightnessMatrix = brightness(x);
    // All three matrices are multiplied again on each setter, so the setters may be called in any
    // order.
    combinedMatrix = brightnessMatrix * contrastMatrix * saturationMatrix;
}

void ColorGradingShader::setContrast(float x) noexcept {
    contrastMatrix = contrast(x);
    combinedMatrix = brightnessMatrix * contrastMatrix * saturationMatrix;
}

void ColorGradingShader::setSaturation(float x) noexcept {
    saturationMatrix = saturation(x);
    combinedMatrix = brightnessMatrix * contrastMatrix * saturationMatrix;
}

void ColorGradingShader::bindParameters(GraphicsState* state) {
    if (programName() == 0) return;
    bindColorTexture(*state, false);
    // Target is 0 without a table or with an invalid one. Any target other than 2D or 3D, such as
    // a cube map, takes the else branch.
    const GLenum target = lookupTable != nullptr && lookupTable->valid() ? lookupTable->bindTarget() : 0;
    if (target == GL_TEXTURE_3D || target == GL_TEXTURE_2D) {
        const bool volume = target == GL_TEXTURE_3D;
        const int unit = volume ? 2 : 1;
        // Clears the other table unit: unit 1's 2D target for a 3D table, or unit 2's 3D target
        // for a 2D table. An old table of the other kind is not left bound.
        bindUnit(volume ? 1 : 2, volume ? GL_TEXTURE_2D : GL_TEXTURE_3D, 0);
        // Texture::bind applies the table's own filters and wraps.
        gl.glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
        lookupTable->bind();
        // Binds the same texture again through bindUnit so its target is recorded for
        // unbindParameters and unit 0 is active afterwards.
        bindUnit(unit, target, lookupTable->texture);
        mode->set(gradingMode);
        lutIs3D->set(volume ? 1 : 0);
    } else {
        // Without a usable table, the mode is 0 whatever gradingMode holds. The colour matrix
        // below is still sent.
        mode->set(0);
        lutIs3D->set(0);
    }
    colorMatrix->set(combinedMatrix);
    ScreenShader::bindParameters(state);
}

// ---- FilmGrainShader --------------------------------------------------------------

FilmGrainShader::FilmGrainShader(ostrel::Owner* owner)
    : ScreenShader(fragmentPath, owner, "corvale.render.postproc.FilmGrainShader") {
    localTime = floatParameter("localTime", 0.0f);
    enabled = intParameter("enabled", 1);
}

void FilmGrainShader::bindParameters(GraphicsState* state) {
    if (programName() == 0) return;
    bindColorTexture(*state, false);
    // The state's local time changes each frame, which moves the grain.
    localTime->set(state->localTime);
    ScreenShader::bindParameters(state);
}

// ---- DenoiseShader ----------------------------------------------------------------

DenoiseShader::DenoiseShader(ostrel::Owner* owner)
    : ScreenShader(fragmentPath, owner, "corvale.render.postproc.DenoiseShader") {
    // Defaults to 0.5. bindParameters leaves factor and enabled at whatever was last set on them.
    factor = floatParameter("factor", 0.5f);
    enabled = intParameter("enabled", 1);
}

void DenoiseShader::bindParameters(GraphicsState* state) {
    if (programName() == 0) return;
    bindColorTexture(*state, false);
    ScreenShader::bindParameters(state);
}

}  // namespace corvale
