#version 430 core

// An atmospheric sky: single Rayleigh and Mie scattering of the sunlight in
// an exponential atmosphere, with path lengths from the relative air mass of
// each direction (Kasten and Young), so the zenith is blue, the horizon pale
// and reddened, and the sky bright around the sun. Written into the radiance
// target of the G-buffer; the surface targets stay empty.

#include <effects.glsl>
#include <skytargets.glsl>

in vec3 eyePosition;

uniform mat4 invViewMatrix;
uniform vec3 cameraPosition;
uniform float shaderFloatA;
uniform float shaderFloatB;
uniform vec3 sunDirection;  // world space, towards the sun


// Scattering coefficients at sea level, per metre (red, green, blue).
const vec3 betaR = vec3(5.8e-6, 13.5e-6, 33.1e-6);
const vec3 betaM = vec3(21.0e-6);
const float heightR = 8000.0;
const float heightM = 1200.0;
const float mieG = 0.76;
const float sunIntensity = 20.0;

// Air mass relative to the zenith for a direction of that elevation sine.
float airMass(float sinElevation)
{
    float s = clamp(sinElevation, 0.0, 1.0);
    float zenithDegrees = degrees(acos(s));
    return 1.0 / (s + 0.50572 * pow(max(96.07995 - zenithDegrees, 1e-3), -1.6364));
}

vec3 extinction(float sinElevation, float altitudeFactor)
{
    float m = airMass(sinElevation) * altitudeFactor;
    return exp(-(betaR * heightR + betaM * heightM) * m);
}

void main()
{
    vec3 v = normalize((invViewMatrix * vec4(normalize(eyePosition), 0.0)).xyz);
    vec3 s = normalize(sunDirection);
    // Thinner air above the viewer as it climbs (metres above zero height).
    float altitudeFactor = exp(-max(cameraPosition.y, 0.0) / heightR);

    float mu = dot(v, s);
    float phaseR = 3.0 / (16.0 * EFFECT_PI) * (1.0 + mu * mu);
    float g2 = mieG * mieG;
    float phaseM = 3.0 / (8.0 * EFFECT_PI) * ((1.0 - g2) * (1.0 + mu * mu)) /
                   ((2.0 + g2) * pow(max(1.0 + g2 - 2.0 * mieG * mu, 1e-4), 1.5));

    float viewElevation = max(v.y, 0.0);
    vec3 viewExtinction = extinction(viewElevation, altitudeFactor);
    vec3 sunExtinction = extinction(s.y, altitudeFactor);
    // The sun sets: its light fades out just below the horizon.
    float sunE = sunIntensity * clamp((s.y + 0.1) * 5.0, 0.0, 1.0);

    vec3 scatter = (betaR * phaseR + betaM * phaseM) / (betaR + betaM);
    vec3 inscatter = sunE * scatter * (1.0 - viewExtinction) * mix(vec3(1.0), sunExtinction, 0.5);

    writeSky(inscatter * shaderFloatA * shaderFloatB);
}
