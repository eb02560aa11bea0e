#version 430 core
#include <corvale>

// Tone mapping of colour × exposure, then the output encoding.
// Modes: 0 none (clamped), 1 Reinhard, 2 Hable's filmic curve (white 11.2),
// 3 the ACES fit, 4 x(ax + b) / (x(ax + c) + d) with (a, b, c, d) the tonemap
// vector. With tonemapSwitch set the result is mixed with the clamped exposed
// colour by tonemapFactor. Disabled, the colour passes unchanged.

in vec2 texCoord;

uniform sampler2D colorBuffer;
uniform sampler2D depthBuffer;
uniform vec2 resolution;
uniform int enabled;
uniform int mode;
uniform int tonemapSwitch;
uniform float tonemapFactor;
uniform vec4 tonemapVector;
uniform float exposure;

out vec4 fragColor;

vec3 hable(vec3 x)
{
    const float A = 0.15, B = 0.50, C = 0.10, D = 0.20, E = 0.02, F = 0.30;
    return ((x * (A * x + C * B) + D * E) / (x * (A * x + B) + D * F)) - E / F;
}

vec3 tonemap(vec3 x)
{
    if (mode == 1)
        return x / (1.0 + x);
    if (mode == 2)
        return hable(x) / hable(vec3(11.2));
    if (mode == 3)
        return (x * (2.51 * x + 0.03)) / (x * (2.43 * x + 0.59) + 0.14);
    if (mode == 4)
    {
        vec4 v = tonemapVector;
        return (x * (v.x * x + v.y)) / (x * (v.x * x + v.z) + v.w);
    }
    return x;
}

vec3 encodeOutput(vec3 c)
{
#if defined(CORVALE_OUTPUT_COLOR_PROFILE) && CORVALE_OUTPUT_COLOR_PROFILE == CORVALE_COLOR_PROFILE_LINEAR
    return c;
#elif defined(CORVALE_OUTPUT_COLOR_PROFILE) && CORVALE_OUTPUT_COLOR_PROFILE == CORVALE_COLOR_PROFILE_SRGB
    return mix(c * 12.92, 1.055 * pow(c, vec3(1.0 / 2.4)) - 0.055, step(vec3(0.0031308), c));
#elif defined(CORVALE_OUTPUT_COLOR_PROFILE) && CORVALE_OUTPUT_COLOR_PROFILE == CORVALE_COLOR_PROFILE_GAMMA24
    return pow(c, vec3(1.0 / 2.4));
#else
    return pow(c, vec3(1.0 / 2.2));
#endif
}

void main()
{
    vec4 c = texture(colorBuffer, texCoord);
    if (enabled == 0)
    {
        fragColor = c;
        return;
    }
    vec3 x = max(c.rgb * exposure, vec3(0.0));
    vec3 mapped = clamp(tonemap(x), 0.0, 1.0);
    if (tonemapSwitch != 0)
        mapped = mix(clamp(x, 0.0, 1.0), mapped, tonemapFactor);
    fragColor = vec4(encodeOutput(clamp(mapped, 0.0, 1.0)), 1.0);
}
