#version 430 core

// A night (or stylised) sky: a gradient from the horizon colour to the zenith
// colour by the sine of the elevation, stars in a grid of cells over the unit
// directions, and the sun as a disc with a glow. Written into the radiance
// target of the G-buffer; the surface targets stay empty.

#include <effects.glsl>
#include <skytargets.glsl>

in vec3 eyePosition;

uniform mat4 invViewMatrix;
uniform float shaderFloatA;
uniform float shaderFloatB;
uniform vec4 zenithColor;
uniform vec4 horizonColor;
uniform float starThreshold;   // a cell whose hash exceeds it holds a star
uniform float starSharpness;   // falloff of a star's light from its cell centre
uniform float starBrightness;
uniform float starDensity;     // cells per unit of direction
uniform float localTime;
uniform vec3 sunDirection;     // world space, towards the sun
uniform vec4 sunColor;


const float sunRadius = 0.02;     // radians
const float twinkleRate = 3.0;    // radians per second

void main()
{
    vec3 v = normalize((invViewMatrix * vec4(normalize(eyePosition), 0.0)).xyz);
    vec3 sky = mix(horizonColor.rgb, zenithColor.rgb, clamp(v.y, 0.0, 1.0));

    vec3 cell = floor(v * starDensity);
    float h = effectHash(cell);
    float star = 0.0;
    if (h > starThreshold) {
        vec3 offset = v * starDensity - (cell + 0.5);
        float twinkle = 0.75 + 0.25 * sin(localTime * twinkleRate + h * 6.2831853 * 97.0);
        float luminance = dot(sky, vec3(0.2126, 0.7152, 0.0722));
        star = starBrightness * twinkle * exp(-starSharpness * dot(offset, offset)) * clamp(1.0 - luminance, 0.0, 1.0);
    }

    vec3 s = normalize(sunDirection);
    float angle = acos(clamp(dot(v, s), -1.0, 1.0));
    float sun = angle <= sunRadius ? 1.0 : 0.5 * exp(-8.0 * angle);

    vec3 c = sky + vec3(star) + sunColor.rgb * sun;
    writeSky(c * shaderFloatA * shaderFloatB);
}
