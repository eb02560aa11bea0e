#version 430 core

// Transparent surfaces drawn forward over the radiance: the material's
// surface lit by the sun (with its cascaded shadows) and the ambient light,
// plus emission, in fog, and the sun's light scattered by the air in front
// of it when the sun shines and scatters and the surface is blended over
// what lies behind it; alpha is the base colour's alpha × the material's
// opacity × the state's. The second target is the G-buffer's velocity.

#include <material.glsl>
#include <lighting.glsl>

in vec3 eyePosition;
in vec3 eyeNormal;
in vec2 texCoord;
in vec4 currPosition;
in vec4 prevPosition;

uniform mat4 viewMatrix;
uniform mat4 invViewMatrix;
uniform float opacity;        // the material's
uniform float stateOpacity;   // the entity's
uniform float layer;
uniform float shaderFloatA;
uniform vec2 resolution;
uniform float localTime;

uniform vec3 sunDirection;    // view space, towards the sun
uniform vec4 sunColor;
uniform float sunEnergy;
uniform float sunSize;
uniform float shadowStrength;
uniform float sunScatteringDensity;
uniform int sunScattering;
uniform int sunScatteringSamples;
uniform float sunScatteringAnisotropy;
uniform int sunScatteringDither;
uniform int sunScatteringInFront; // the sun shines and the surface is blended over
uniform int shaded;

uniform vec4 fogColor;
uniform float fogStart;
uniform float fogEnd;
uniform float ambientEnergy;
uniform vec4 ambientColor;
uniform sampler2D ambientTexture;   // unit 5
uniform samplerCube ambientCubemap; // unit 6
uniform int ambientMode;
uniform sampler2DArrayShadow shadowTextureArray; // unit 7
uniform float shadowResolution;
uniform mat4 shadowMatrix1;
uniform mat4 shadowMatrix2;
uniform mat4 shadowMatrix3;
uniform int shadowEnabled;
uniform sampler2D irradianceTexture; // unit 8
uniform int haveIrradianceTexture;

layout(location = 0) out vec4 fragColor;
layout(location = 1) out vec4 fragVelocity;

vec3 ambientLookup(vec3 dir)
{
    if (ambientMode == 1) return texture(ambientTexture, equirectCoord(dir)).rgb;
    if (ambientMode == 2) return texture(ambientCubemap, dir).rgb;
    return ambientColor.rgb;
}

float shadowAt(vec3 eye)
{
    if (shadowEnabled == 0) return 1.0;
    vec4 p = vec4(eye, 1.0);
    vec3 c = (shadowMatrix1 * p).xyz;
    float layerIndex = 0.0;
    if (any(lessThan(c, vec3(0.0))) || any(greaterThan(c, vec3(1.0)))) {
        c = (shadowMatrix2 * p).xyz;
        layerIndex = 1.0;
        if (any(lessThan(c, vec3(0.0))) || any(greaterThan(c, vec3(1.0)))) {
            c = (shadowMatrix3 * p).xyz;
            layerIndex = 2.0;
            if (any(lessThan(c, vec3(0.0))) || any(greaterThan(c, vec3(1.0)))) return 1.0;
        }
    }
    return texture(shadowTextureArray, vec4(c.xy, layerIndex, c.z - 0.00002));
}

#include <sunscattering.glsl>

void main()
{
    Surface s = materialSurface(eyePosition, eyeNormal, texCoord, opacity * stateOpacity);
    if (s.color.a <= 0.0) discard;
    vec3 color = s.color.rgb;
    if (shaded == 1) {
        vec3 N = s.normal;
        vec3 V = normalize(-eyePosition);
        vec3 worldN = (invViewMatrix * vec4(N, 0.0)).xyz;
        vec3 worldR = (invViewMatrix * vec4(reflect(-V, N), 0.0)).xyz;
        vec3 irradiance = haveIrradianceTexture == 1 ? texture(irradianceTexture, equirectCoord(worldN)).rgb
                                                     : ambientLookup(worldN);
        vec3 f0 = mix(vec3(0.04), color, s.metallic);
        vec3 F = fresnelSchlickRoughness(max(dot(N, V), 0.0), f0, s.roughness);
        vec3 kd = (1.0 - F) * (1.0 - s.metallic);
        vec3 ambient = (kd * color * irradiance + F * ambientLookup(worldR)) * ambientEnergy;
        float shadow = mix(1.0, shadowAt(eyePosition), shadowStrength);
        vec3 sun = lightRadiance(N, V, normalize(sunDirection), color, s.roughness, s.metallic,
                                 sunColor.rgb * sunEnergy * shadow, 1.0, 1.0);
        color = ambient + sun;
    }
    color += s.emission;
    color = mix(color, fogColor.rgb, fogFactor(length(eyePosition), fogStart, fogEnd));
    // The light the air scatters in front of the surface, as the sun light
    // pass adds it in front of opaque ones. Only a surface blended over what
    // lies behind it carries it: behind an additive one it is already there.
    if (sunScattering == 1 && sunScatteringInFront == 1)
        color += scatteredSunlight(eyePosition, normalize(sunDirection), sunColor.rgb * sunEnergy,
                                   sunScatteringDensity, sunScatteringSamples, sunScatteringAnisotropy,
                                   sunScatteringDither == 1, localTime);
    vec2 velocity = (currPosition.xy / currPosition.w - prevPosition.xy / prevPosition.w) * 0.5;
    fragColor = vec4(color, s.color.a);
    fragVelocity = vec4(velocity, 0.0, s.color.a);
}
