#version 430 core

// A local environment probe: a box (−extent..extent) with its own map that
// replaces the ambient light of the surfaces inside it, faded over the margin
// at its border. With the probe switch the reflection ray is corrected to the
// box (parallax-corrected reflection).
//
// The shader's bind culls the box's near side, so that a point is lit once
// from outside the box or inside it, and when the near plane cuts away its
// near side, and its fade runs on smoothly as the camera crosses a face.

#include <gbuffer.glsl>
#include <lighting.glsl>

uniform mat4 modelViewMatrix;
uniform mat4 invModelMatrix;
uniform sampler2D probeTexture;    // unit 4
uniform samplerCube probeCubemap;  // unit 5
uniform int probeMode;             // 0 colour, 1 2D map, 2 cube map
uniform vec4 probeColor;
uniform float probeEnergy;
uniform int probeBoxProjection;
uniform vec3 probeExtent;
uniform float probeMargin;
uniform sampler2D occlusionBuffer; // unit 6
uniform int haveOcclusion;
uniform vec4 fogColor;
uniform float fogStart;
uniform float fogEnd;

out vec4 fragColor;

vec3 probeLookup(vec3 dir)
{
    if (probeMode == 1) return texture(probeTexture, equirectCoord(dir)).rgb;
    if (probeMode == 2) return texture(probeCubemap, dir).rgb;
    return probeColor.rgb;
}

void main()
{
    vec2 uv = screenCoord();
    float depth = texture(depthBuffer, uv).r;
    if (depth >= 1.0) discard;
    vec3 eye = eyePositionAt(uv, depth);
    vec3 world = (invViewMatrix * vec4(eye, 1.0)).xyz;
    vec3 local = (invModelMatrix * vec4(world, 1.0)).xyz;
    vec3 extent = max(probeExtent, vec3(1e-4));
    vec3 inside = extent - abs(local);
    if (any(lessThan(inside, vec3(0.0)))) discard;
    float weight = clamp(min(min(inside.x, inside.y), inside.z) / max(probeMargin, 1e-4), 0.0, 1.0);

    vec3 N = normalize(texture(normalBuffer, uv).xyz);
    vec3 V = normalize(-eye);
    vec3 albedo = texture(colorBuffer, uv).rgb;
    vec4 pbr = texture(pbrBuffer, uv);
    vec3 worldN = (invViewMatrix * vec4(N, 0.0)).xyz;
    vec3 worldR = (invViewMatrix * vec4(reflect(-V, N), 0.0)).xyz;
    if (probeBoxProjection == 1) {
        vec3 r = (invModelMatrix * vec4(worldR, 0.0)).xyz;
        vec3 far = max((extent - local) / max(r, vec3(1e-6)), (-extent - local) / min(r, vec3(-1e-6)));
        float d = min(min(far.x, far.y), far.z);
        worldR = local + r * d;
    }
    vec3 f0 = mix(vec3(0.04), albedo, pbr.b);
    vec3 F = fresnelSchlickRoughness(max(dot(N, V), 0.0), f0, pbr.g);
    vec3 kd = (1.0 - F) * (1.0 - pbr.b);
    float occlusion = pbr.r * (haveOcclusion == 1 ? texture(occlusionBuffer, uv).r : 1.0);
    vec3 ambient = (kd * albedo * probeLookup(worldN) + F * probeLookup(worldR)) * probeEnergy * occlusion;
    float fog = fogFactor(length(eye), fogStart, fogEnd);
    fragColor = vec4(mix(ambient, fogColor.rgb, fog), weight);
}
