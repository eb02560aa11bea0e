#pragma once
// Sky shaders for background (sky dome) entities. Both write the G-buffer's
// targets as the background pass expects: the sky's colour, in linear light,
// goes into the radiance target (5) and every surface target stays empty,
// so no light touches the sky. The view direction of a fragment is the
// direction from the eye through it, turned into world space.
//
// The sun direction points towards the sun, in world space: the sun light's
// absolute Z axis, or the negated default direction without a sun (so by
// default the sun stands high, along (1, 1, 1)).
//
// RayleighShader: single scattering in a thin atmosphere. The sky colour for
// the view direction v and the sun direction s (cosine μ = v·s) is
//     (βR·phaseR(μ)·optR + βM·phaseM(μ)·optM) × sunIntensity
// with Rayleigh coefficients βR ∝ λ⁻⁴ (blue scattered most), the phase
// functions phaseR(μ) = 3/(16π)(1 + μ²) and a Henyey-Greenstein Mie lobe
// around the sun; the optical depths grow towards the horizon and the light
// that reaches a point is reddened by the air it crossed, so the zenith is
// blue, the horizon pale and the sky bright around the sun. Below the horizon
// the colour of the horizon is kept. shaderFloatA × shaderFloatB scales the
// result (an entity's brightness).
//
// StarfieldSkyShader: a colour gradient from the horizon colour (at and below
// the horizon) to the zenith colour, linear in the sine of the elevation, plus
// stars and the sun. The unit directions are cut into cells of 1/starDensity;
// a cell whose hash exceeds starThreshold holds a star of brightness
// starBrightness × exp(−starSharpness × d²) (d the distance from the cell's
// centre in cells), twinkling by ±25 % with localTime and dimmed by the
// gradient's luminance. The sun is a disc of angular radius 0.02 rad in the
// sun colour, with a glow of half that colour × exp(−8 × angle) around it.
// A threshold of 1 or more shows no stars.

#include <corvale/render/deferredshaders.h>

namespace corvale {

class RayleighShader : public Shader {
public:
    static constexpr const char* vertexPath = "data/__internal/shaders/SkyDome/SkyDome.vert.glsl";
    static constexpr const char* fragmentPath = "data/__internal/shaders/Rayleigh/Rayleigh.frag.glsl";

    explicit RayleighShader(ostrel::Owner* owner);

    ostrel::Vector3f defaultSunDirection{-0.57735f, -0.57735f, -0.57735f};

    void bindParameters(GraphicsState* state) override;

private:
    shaderparts::Matrices matrices_;
    shaderparts::Param<ostrel::Vector3f>* cameraPosition_;
    shaderparts::Param<float>* shaderFloatB_;
    shaderparts::Param<float>* shaderFloatA_;
    shaderparts::Param<ostrel::Vector3f>* sunDirection_;
};

class StarfieldSkyShader : public Shader {
public:
    static constexpr const char* vertexPath = RayleighShader::vertexPath;
    static constexpr const char* fragmentPath = "data/__internal/shaders/Starfield/Starfield.frag.glsl";

    explicit StarfieldSkyShader(ostrel::Owner* owner);

    ostrel::Color4f zenithColor{0.0f, 0.0f, 0.0f, 1.0f};
    ostrel::Color4f horizonColor{0.0f, 0.0f, 0.0f, 1.0f};
    float starThreshold = 0.995f;
    float starSharpness = 8.0f;
    float starBrightness = 1.0f;
    float starDensity = 100.0f;
    ostrel::Vector3f defaultSunDirection{-0.57735f, -0.57735f, -0.57735f};
    ostrel::Color4f defaultSunColor{1.0f, 1.0f, 1.0f, 1.0f};

    void bindParameters(GraphicsState* state) override;

private:
    shaderparts::Matrices matrices_;
    shaderparts::Param<float>* shaderFloatB_;
    shaderparts::Param<float>* shaderFloatA_;
    shaderparts::Param<ostrel::Color4f>* zenithColor_;
    shaderparts::Param<ostrel::Color4f>* horizonColor_;
    shaderparts::Param<float>* starThreshold_;
    shaderparts::Param<float>* starSharpness_;
    shaderparts::Param<float>* starBrightness_;
    shaderparts::Param<float>* starDensity_;
    shaderparts::Param<float>* localTime_;
    shaderparts::Param<ostrel::Vector3f>* sunDirection_;
    shaderparts::Param<ostrel::Color4f>* sunColor_;
};

}  // namespace corvale
