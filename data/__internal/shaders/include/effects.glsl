// Helpers shared by the effect shaders (skies, water, ocean, puddles).

const float EFFECT_PI = 3.14159265358979;

// Schlick's Fresnel term for a surface reflecting r0 head-on.
float effectFresnel(float cosTheta, float r0)
{
    float m = clamp(1.0 - cosTheta, 0.0, 1.0);
    return r0 + (1.0 - r0) * m * m * m * m * m;
}

// Equirectangular texture coordinates of a world direction (+Y up).
vec2 effectEquirect(vec3 dir)
{
    vec3 d = normalize(dir);
    return vec2(atan(d.z, d.x) / (2.0 * EFFECT_PI) + 0.5, acos(clamp(d.y, -1.0, 1.0)) / EFFECT_PI);
}

// 0 before fogStart, 1 after fogEnd, linear between, by view distance; no
// fog for an empty range, as for the lit surfaces (fogFactor).
float effectFog(float distance, float fogStart, float fogEnd)
{
    if (fogEnd <= fogStart) return 0.0;
    return clamp((distance - fogStart) / (fogEnd - fogStart), 0.0, 1.0);
}

// A hash of a cell in [0, 1).
float effectHash(vec3 p)
{
    p = fract(p * vec3(0.1031, 0.1030, 0.0973));
    p += dot(p, p.yxz + 33.33);
    return fract((p.x + p.y) * p.z);
}

// The ambient light seen in a world direction: mode 1 an equirectangular
// map, 2 a cube map, otherwise the colour; times the energy.
vec3 effectAmbient(vec3 dir, int mode, sampler2D map, samplerCube cubemap, vec4 color, float energy)
{
    vec3 c = color.rgb;
    if (mode == 1) c = texture(map, effectEquirect(dir)).rgb;
    else if (mode == 2) c = texture(cubemap, dir).rgb;
    return c * energy;
}

// Screen-space motion in texture units between two clip positions.
vec2 effectVelocity(vec4 current, vec4 previous)
{
    return (current.xy / current.w - previous.xy / previous.w) * 0.5;
}

// The Henyey-Greenstein phase function.
float effectPhaseHG(float cosAngle, float g)
{
    float g2 = g * g;
    return (1.0 - g2) / (4.0 * EFFECT_PI * pow(max(1.0 + g2 - 2.0 * g * cosAngle, 1e-4), 1.5));
}
