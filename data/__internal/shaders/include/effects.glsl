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

// 0 before fogStart, 1 after fogEnd, linear between, by view distance.
float effectFog(float distance, float fogStart, float fogEnd)
{
    return clamp((distance - fogStart) / max(fogEnd - fogStart, 1e-6), 0.0, 1.0);
}

// A hash of a cell in [0, 1).
float effectHash(vec3 p)
{
    p = fract(p * vec3(0.1031, 0.1030, 0.0973));
    p += dot(p, p.yxz + 33.33);
    return fract((p.x + p.y) * p.z);
}
