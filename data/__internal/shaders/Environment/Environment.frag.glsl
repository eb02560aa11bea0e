#version 430 core

// Ambient light of every G-buffer surface (sky pixels are left alone): diffuse
// irradiance and specular reflection from the ambient colour or map, times
// the occlusion, then fog. Writes (replaces) the radiance.

#include <gbuffer.glsl>
#include <lighting.glsl>

uniform sampler2D ambientTexture;   // unit 4, equirectangular
uniform samplerCube ambientCubemap; // unit 5
uniform int ambientMode;            // 0 colour, 1 2D map, 2 cube map
uniform vec4 ambientColor;
uniform float ambientEnergy;
uniform sampler2D occlusionBuffer;  // unit 6
uniform int haveOcclusion;
uniform sampler2D irradianceTexture; // unit 7: diffuse light from a second, equirectangular map
uniform int haveIrradianceTexture;
uniform vec4 fogColor;
uniform float fogStart;
uniform float fogEnd;

out vec4 fragColor;

vec3 ambientLookup(vec3 worldDir)
{
    if (ambientMode == 1) return texture(ambientTexture, equirectCoord(worldDir)).rgb;
    if (ambientMode == 2) return texture(ambientCubemap, worldDir).rgb;
    return ambientColor.rgb;
}

void main()
{
    vec2 uv = screenCoord();
    float depth = texture(depthBuffer, uv).r;
    if (depth >= 1.0) discard;
    vec3 eye = eyePositionAt(uv, depth);
    vec3 N = normalize(texture(normalBuffer, uv).xyz);
    vec3 V = normalize(-eye);
    vec3 albedo = texture(colorBuffer, uv).rgb;
    vec4 pbr = texture(pbrBuffer, uv);
    float roughness = pbr.g;
    float metallic = pbr.b;

    vec3 worldN = (invViewMatrix * vec4(N, 0.0)).xyz;
    vec3 worldR = (invViewMatrix * vec4(reflect(-V, N), 0.0)).xyz;
    vec3 irradiance = haveIrradianceTexture == 1 ? texture(irradianceTexture, equirectCoord(worldN)).rgb
                                                 : ambientLookup(worldN);
    vec3 reflection = ambientLookup(worldR);
    vec3 f0 = mix(vec3(0.04), albedo, metallic);
    vec3 F = fresnelSchlickRoughness(max(dot(N, V), 0.0), f0, roughness);
    vec3 kd = (1.0 - F) * (1.0 - metallic);
    float occlusion = pbr.r * (haveOcclusion == 1 ? texture(occlusionBuffer, uv).r : 1.0);
    vec3 ambient = (kd * albedo * irradiance + F * reflection) * ambientEnergy * occlusion;
    float fog = fogFactor(length(eye), fogStart, fogEnd);
    fragColor = vec4(mix(ambient, fogColor.rgb, fog), 1.0);
}
