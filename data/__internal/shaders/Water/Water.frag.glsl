#version 430 core

// Water: the scene behind it (sceneTexture) refracted by the waves and tinted
// by the water colour, the ambient light reflected with a Fresnel term, a sun
// glint under the sun's cascaded shadows, optional foam, and fog.

#include <effects.glsl>

in vec3 eyePosition;
in vec3 eyeNormal;
in vec2 texCoord;
in vec3 worldPosition;
in vec4 currPosition;
in vec4 prevPosition;

uniform mat4 viewMatrix;
uniform mat4 invViewMatrix;
uniform vec2 resolution;
uniform vec4 waterColor;
uniform float waveStrength;
uniform float refractionDistortion;
uniform float reflectivity;

uniform vec3 sunDirection;  // view space, towards the sun
uniform vec4 sunColor;
uniform float sunEnergy;
uniform float shadowStrength;
uniform float sunScatteringDensity;
uniform int sunScattering;
uniform int sunScatteringSamples;
uniform float sunScatteringAnisotropy;
uniform int sunScatteringDither;
uniform int shaded;

uniform sampler2D sceneTexture;        // unit 0
uniform sampler2D normalTexture;       // unit 1
uniform int hasNormalTexture;
uniform vec4 wavePhases;

uniform vec4 fogColor;
uniform float fogStart;
uniform float fogEnd;
uniform vec4 ambientColor;
uniform float ambientEnergy;
uniform int ambientMode;
uniform sampler2D ambientTexture;      // unit 2
uniform samplerCube ambientCubemap;    // unit 3

uniform sampler2DArrayShadow shadowTextureArray;  // unit 4
uniform float shadowResolution;
uniform mat4 shadowMatrix1;
uniform mat4 shadowMatrix2;
uniform mat4 shadowMatrix3;
uniform int shadowEnabled;

uniform sampler2D detailNormalTexture; // unit 5
uniform int hasDetailNormalTexture;
uniform sampler2D foamTexture;         // unit 6
uniform int hasFoamTexture;
uniform float time;

layout(location = 0) out vec4 fragColor;
layout(location = 1) out vec4 fragVelocity;

// Four travelling waves over the world XZ plane: directions, wave numbers
// (cycles per unit) and amplitudes.
const vec2 waveDirections[4] = vec2[](vec2(1.0, 0.0), vec2(0.6, 0.8), vec2(-0.8, 0.6), vec2(-0.3, -0.95));
const float waveNumbers[4] = float[](0.35, 0.6, 1.1, 1.9);
const float waveAmplitudes[4] = float[](0.5, 0.3, 0.15, 0.08);

float shadowAt(vec3 eye)
{
    if (shadowEnabled == 0) return 1.0;
    vec4 p = vec4(eye, 1.0);
    vec3 c = (shadowMatrix1 * p).xyz;
    float layer = 0.0;
    if (any(lessThan(c, vec3(0.0))) || any(greaterThan(c, vec3(1.0)))) {
        c = (shadowMatrix2 * p).xyz;
        layer = 1.0;
        if (any(lessThan(c, vec3(0.0))) || any(greaterThan(c, vec3(1.0)))) {
            c = (shadowMatrix3 * p).xyz;
            layer = 2.0;
            if (any(lessThan(c, vec3(0.0))) || any(greaterThan(c, vec3(1.0)))) return 1.0;
        }
    }
    // A 2×2 filter of texel steps.
    float texel = 1.0 / max(shadowResolution, 1.0);
    float lit = 0.0;
    for (int i = 0; i < 4; ++i) {
        vec2 o = (vec2(i & 1, i >> 1) - 0.5) * texel;
        lit += texture(shadowTextureArray, vec4(c.xy + o, layer, c.z - 0.0005));
    }
    return lit * 0.25;
}

void main()
{
    vec3 baseNormal = normalize((invViewMatrix * vec4(eyeNormal, 0.0)).xyz);

    // Height slope of the waves, and how high the crest is (0..1).
    vec2 slope = vec2(0.0);
    float crest = 0.0;
    for (int k = 0; k < 4; ++k) {
        float theta = 2.0 * EFFECT_PI * (waveNumbers[k] * dot(waveDirections[k], worldPosition.xz) - wavePhases[k]);
        slope += waveAmplitudes[k] * 2.0 * EFFECT_PI * waveNumbers[k] * cos(theta) * waveDirections[k];
        crest += waveAmplitudes[k] * sin(theta);
    }
    if (hasNormalTexture == 1)
        slope -= (texture(normalTexture, texCoord + wavePhases.xy * 0.05).xy * 2.0 - 1.0);
    if (hasDetailNormalTexture == 1)
        slope -= 0.5 * (texture(detailNormalTexture, texCoord * 3.0 - wavePhases.zw * 0.05).xy * 2.0 - 1.0);
    vec3 tilt = waveStrength * vec3(-slope.x, 0.0, -slope.y);
    vec3 n = normalize(baseNormal + tilt);
    vec3 nView = normalize(mat3(viewMatrix) * n);
    vec3 V = normalize(-eyePosition);

    // Refraction: the scene behind, displaced by the tilt.
    vec2 screen = gl_FragCoord.xy / max(resolution, vec2(1.0));
    vec2 displaced = screen + (mat3(viewMatrix) * tilt).xy * refractionDistortion;
    vec3 behind = texture(sceneTexture, displaced).rgb;
    vec3 body = mix(behind, waterColor.rgb, clamp(waterColor.a, 0.0, 1.0));

    // Reflection of the ambient light.
    float cosTheta = max(dot(nView, V), 0.0);
    float F = effectFresnel(cosTheta, reflectivity);
    vec3 Vworld = normalize((invViewMatrix * vec4(V, 0.0)).xyz);
    vec3 R = reflect(-Vworld, n);
    vec3 reflected = effectAmbient(R, ambientMode, ambientTexture, ambientCubemap, ambientColor, ambientEnergy);
    vec3 c = mix(body, reflected, F);

    if (shaded == 1) {
        vec3 L = normalize(sunDirection);
        float shadow = mix(1.0, shadowAt(eyePosition), clamp(shadowStrength, 0.0, 1.0));
        if (dot(nView, L) > 0.0) {
            vec3 H = normalize(L + V);
            float glint = pow(max(dot(nView, H), 0.0), 256.0) * 8.0 * F;
            c += glint * sunColor.rgb * sunEnergy * shadow;
        }
        if (sunScattering == 1) {
            float phase = effectPhaseHG(dot(-V, L), sunScatteringAnisotropy);
            c += waterColor.rgb * sunColor.rgb * sunEnergy * sunScatteringDensity * phase * shadow * 0.1;
        }
    }
    if (hasFoamTexture == 1) {
        float foam = texture(foamTexture, texCoord * 4.0 + vec2(time * 0.01)).r;
        c += vec3(foam * clamp(crest * waveStrength * 4.0, 0.0, 1.0));
    }

    c = mix(c, fogColor.rgb, effectFog(length(eyePosition), fogStart, fogEnd));
    fragColor = vec4(c, 1.0);
    fragVelocity = vec4(effectVelocity(currPosition, prevPosition), 0.0, 1.0);
}
