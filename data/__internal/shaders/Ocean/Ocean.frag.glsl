#version 430 core

// Open sea: deep colour looking down, scattered colour at grazing angles,
// scrolling normal maps, the ambient light reflected with a Fresnel term, a
// sun glint, and fog. Alpha is the material's opacity.

#include <effects.glsl>

in vec3 eyePosition;
in vec3 eyeNormal;
in vec2 texCoord;
in vec3 worldPosition;
in vec4 currPosition;
in vec4 prevPosition;

uniform mat4 viewMatrix;
uniform mat4 invViewMatrix;
uniform mat3 textureMatrix;
uniform vec3 cameraPosition;
uniform vec3 sunDirection;  // view space, towards the sun
uniform vec4 sunColor;
uniform float sunEnergy;
uniform vec3 scrollOffsets;
uniform vec4 deepColor;
uniform vec4 scatterColor;
uniform float scatterStrength;
uniform float reflectivity;
uniform float tiling;
uniform float normalStrength;
uniform sampler2D normalTexture;        // unit 0
uniform int hasNormalTexture;
uniform sampler2D detailNormalTexture;  // unit 1
uniform int hasDetailNormalTexture;
uniform vec4 fogColor;
uniform float fogStart;
uniform float fogEnd;
uniform vec4 ambientColor;
uniform float ambientEnergy;
uniform int ambientMode;
uniform sampler2D ambientTexture;       // unit 2
uniform samplerCube ambientCubemap;     // unit 3
uniform float opacity;

layout(location = 0) out vec4 fragColor;
layout(location = 1) out vec4 fragVelocity;

void main()
{
    vec3 baseNormal = normalize((invViewMatrix * vec4(eyeNormal, 0.0)).xyz);
    vec2 uv = (textureMatrix * vec3(texCoord, 1.0)).xy * tiling;
    vec2 slope = vec2(0.0);
    if (hasNormalTexture == 1)
        slope += texture(normalTexture, uv + scrollOffsets.xy).xy * 2.0 - 1.0;
    if (hasDetailNormalTexture == 1)
        slope += texture(detailNormalTexture, uv * 2.0 + vec2(scrollOffsets.z, -scrollOffsets.z)).xy * 2.0 - 1.0;
    // Detail fades with distance, so the far sea does not shimmer.
    float fade = 1.0 / (1.0 + 0.01 * length(worldPosition - cameraPosition));
    vec3 n = normalize(baseNormal + normalStrength * fade * vec3(slope.x, 0.0, slope.y));
    vec3 nView = normalize(mat3(viewMatrix) * n);
    vec3 V = normalize(-eyePosition);

    float cosTheta = max(dot(nView, V), 0.0);
    vec3 water = mix(deepColor.rgb, scatterColor.rgb, clamp(scatterStrength * (1.0 - cosTheta), 0.0, 1.0));
    float F = effectFresnel(cosTheta, reflectivity);
    vec3 Vworld = normalize((invViewMatrix * vec4(V, 0.0)).xyz);
    vec3 reflected = effectAmbient(reflect(-Vworld, n), ambientMode, ambientTexture, ambientCubemap, ambientColor,
                                   ambientEnergy);
    vec3 c = mix(water, reflected, F);

    vec3 L = normalize(sunDirection);
    if (dot(nView, L) > 0.0) {
        vec3 H = normalize(L + V);
        c += pow(max(dot(nView, H), 0.0), 256.0) * 8.0 * F * sunColor.rgb * sunEnergy;
    }

    c = mix(c, fogColor.rgb, effectFog(length(eyePosition), fogStart, fogEnd));
    fragColor = vec4(c, opacity);
    fragVelocity = vec4(effectVelocity(currPosition, prevPosition), 0.0, 1.0);
}
