#version 430 core

// One layer of the terrain material blended into the G-buffer where the
// terrain was drawn: its mask (times the mask factor) is the alpha of each
// target the layer writes. The terrain's normal (unit 0) and texture
// coordinates (unit 1) come from the terrain step.

#include <material.glsl>

uniform sampler2D terrainNormalBuffer;
uniform sampler2D terrainTexcoordBuffer;
uniform sampler2D maskTexture;     // unit 2
uniform int hasMaskTexture;
uniform float maskFactor;
uniform mat4 viewMatrix;
uniform mat4 invViewMatrix;
uniform mat4 projectionMatrix;
uniform mat4 invProjectionMatrix;
uniform vec2 resolution;
uniform float zNear;
uniform float zFar;
uniform float opacity;
uniform mat3 textureMatrix;

layout(location = 0) out vec4 fragColor;
layout(location = 1) out vec4 fragNormal;
layout(location = 2) out vec4 fragPBR;
layout(location = 3) out vec4 fragEmission;

void main()
{
    vec2 uv = gl_FragCoord.xy / max(resolution, vec2(1.0));
    vec4 coord = texture(terrainTexcoordBuffer, uv);
    if (coord.a < 0.5) discard;
    vec2 terrainCoord = coord.xy;
    vec3 N = normalize(texture(terrainNormalBuffer, uv).xyz);
    float mask = maskFactor * (hasMaskTexture == 1 ? texture(maskTexture, terrainCoord).r : 1.0);
    vec2 layerCoord = (textureMatrix * vec3(terrainCoord, 1.0)).xy;
    // No view position here: a flat frame for the normal map.
    vec3 T = normalize(abs(N.y) < 0.99 ? cross(vec3(0.0, 1.0, 0.0), N) : cross(vec3(1.0, 0.0, 0.0), N));
    vec4 base = baseColorFactor;
    if (hasBaseColorTexture == 1) base *= texture(baseColorTexture, layerCoord);
    float alpha = clamp(mask * base.a * opacity, 0.0, 1.0);
    if (alpha <= 0.0) discard;
    vec3 normal = N;
    if (hasNormalTexture == 1 && useNormalTexture == 1) {
        vec3 tn = texture(normalTexture, layerCoord).xyz * 2.0 - 1.0;
        tn.y *= normalYSign;
        normal = normalize(mat3(T, cross(N, T), N) * tn);
    }
    vec4 pbr = pbrFactor;
    if (hasRoughnessMetallicTexture == 1) {
        vec4 t = texture(roughnessMetallicTexture, layerCoord);
        pbr.y *= t.g;
        pbr.z *= t.b;
    }
    vec3 e = emissionFactor.rgb;
    if (hasEmissionTexture == 1) e *= texture(emissionTexture, layerCoord).rgb;
    fragColor = vec4(toLinear(base.rgb), alpha);
    fragNormal = vec4(normal, alpha);
    fragPBR = vec4(pbr.x, clamp(pbr.y, 0.02, 1.0), clamp(pbr.z, 0.0, 1.0), alpha);
    fragEmission = vec4(toLinear(e) * emissionEnergy, alpha);
}
