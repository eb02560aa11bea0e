#version 430 core

// Puddles as a terrain layer: where the terrain was drawn (its texture
// coordinates on unit 1, alpha 1; its view-space normal on unit 0) and the
// ground is level, a dark glossy film is blended into the G-buffer, its alpha
// the mask × the puddle colour's alpha × the layer's opacity; where that
// alpha is below the layer's alpha-test threshold nothing is written. Rain rings
// expand from four points per cell with the wave phases and tilt the normal.

#include <effects.glsl>

in vec2 texCoord;

uniform sampler2D terrainNormalBuffer;    // unit 0
uniform sampler2D terrainTexcoordBuffer;  // unit 1
uniform sampler2D layerMaskTexture;       // unit 2
uniform int hasLayerMask;
uniform float maskFactor;
uniform mat4 viewMatrix;
uniform mat4 invViewMatrix;
uniform mat4 projectionMatrix;
uniform mat4 invProjectionMatrix;
uniform mat4 normalMatrix;
uniform vec2 resolution;
uniform float zNear;
uniform float zFar;
uniform float opacity;
uniform vec2 textureScale;
uniform float alphaTestThreshold;
uniform vec4 puddleColor;
uniform float coverage;
uniform float rippleStrength;
uniform float rippleScale;
uniform sampler2D rippleTexture;          // unit 3
uniform int hasRippleTexture;
uniform sampler2D maskTexture;            // unit 4
uniform int hasMaskTexture;
uniform sampler2D noiseTexture;           // unit 5
uniform int hasNoiseTexture;
uniform vec4 wavePhases;
uniform float time;

layout(location = 0) out vec4 fragColor;
layout(location = 1) out vec4 fragNormal;
layout(location = 2) out vec4 fragPBR;
layout(location = 3) out vec4 fragEmission;

// The slope of the rain rings around four hashed points of a cell.
vec2 rippleSlope(vec2 p)
{
    vec2 cell = floor(p);
    vec2 slope = vec2(0.0);
    for (int k = 0; k < 4; ++k) {
        vec2 centre = cell + vec2(effectHash(vec3(cell, float(k))), effectHash(vec3(cell, float(k) + 7.0)));
        vec2 d = p - centre;
        float r = length(d);
        float radius = wavePhases[k] * 0.5;
        float ring = sin((r - radius) * 40.0) * exp(-abs(r - radius) * 30.0) * (1.0 - wavePhases[k]);
        if (r > 1e-4) slope += ring * d / r;
    }
    return slope;
}

void main()
{
    vec2 uv = gl_FragCoord.xy / max(resolution, vec2(1.0));
    vec4 coord = texture(terrainTexcoordBuffer, uv);
    if (coord.a < 0.5) discard;
    vec2 terrainCoord = coord.xy;
    vec3 N = normalize(texture(terrainNormalBuffer, uv).xyz);

    float mask = maskFactor * coverage;
    if (hasLayerMask == 1) mask *= texture(layerMaskTexture, terrainCoord).r;
    if (hasMaskTexture == 1) mask *= texture(maskTexture, terrainCoord * textureScale).r;
    if (hasNoiseTexture == 1) mask *= 0.5 + texture(noiseTexture, terrainCoord * textureScale * 4.0).r;
    // Water gathers on level ground only.
    vec3 worldNormal = normalize(mat3(invViewMatrix) * N);
    mask *= smoothstep(0.8, 0.95, worldNormal.y);
    float alpha = clamp(mask * puddleColor.a * opacity, 0.0, 1.0);
    if (alpha < alphaTestThreshold || alpha <= 0.0) discard;

    vec2 p = terrainCoord * textureScale * rippleScale * 8.0;
    vec2 slope = rippleSlope(p);
    if (hasRippleTexture == 1) slope += texture(rippleTexture, p * 0.25 + wavePhases.xy).xy * 2.0 - 1.0;
    vec3 tilted = normalize(worldNormal + rippleStrength * vec3(slope.x, 0.0, slope.y));
    vec3 normal = normalize(mat3(viewMatrix) * tilted);

    fragColor = vec4(puddleColor.rgb, alpha);
    fragNormal = vec4(normal, alpha);
    fragPBR = vec4(1.0, 0.05, 0.0, alpha);
    fragEmission = vec4(0.0, 0.0, 0.0, alpha);
}
