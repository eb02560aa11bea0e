#version 430 core

// One area light drawn as its volume: added to the radiance of the G-buffer
// surfaces inside it. Types: 1 a sphere light, 2 a tube of lightLength along
// its direction, 4 a spot light whose cone fades from the second angle out to
// the spot angle. The falloff is the windowed inverse square of lighting.glsl
// (or only the window with lightFalloff 1). Spot lights may have a
// perspective shadow map (shadowKind 1), others a dual-paraboloid one (2).

#include <gbuffer.glsl>
#include <lighting.glsl>

uniform mat4 modelViewMatrix;
uniform vec3 lightPosition;   // view space
uniform vec4 lightColor;
uniform float lightEnergy;
uniform float lightRadius;
uniform int lightFalloff;
uniform float lightDiffuse;
uniform float lightSpecular;
uniform int lightType;
uniform float lightSpotCosCutoff;
uniform float lightSpotCosInner;
uniform vec3 lightSpotDirection;  // view space, the way the light points
uniform float lightLength;
uniform vec4 fogColor;
uniform float fogStart;
uniform float fogEnd;

uniform sampler2DArrayShadow shadowTextureArray; // unit 4, dual paraboloid
uniform sampler2DShadow shadowTexture;           // unit 5, perspective
uniform int shadowKind;
uniform float shadowResolution;
uniform mat4 shadowMatrix;        // perspective: world to the light's clip space
uniform float shadowStrength;
uniform sampler2D occlusionBuffer; // unit 6
uniform int haveOcclusion;

out vec4 fragColor;

float shadowAt(vec3 eye)
{
    if (shadowKind == 0) return 1.0;
    vec3 world = (invViewMatrix * vec4(eye, 1.0)).xyz;
    if (shadowKind == 1) {
        vec4 c = shadowMatrix * vec4(world, 1.0);
        if (c.w <= 0.0) return 1.0;
        vec3 p = c.xyz / c.w * 0.5 + 0.5;
        return texture(shadowTexture, vec3(p.xy, p.z - 0.0005));
    }
    vec3 lightWorld = (invViewMatrix * vec4(lightPosition, 1.0)).xyz;
    vec3 v = world - lightWorld;
    float len = length(v);
    float layer = v.z >= 0.0 ? 0.0 : 1.0;
    vec3 p = v / max(len, 1e-6);
    p.z = abs(p.z);
    vec2 xy = p.xy / (1.0 + p.z);
    if (layer > 0.5) xy.x = -xy.x;
    float depth = len / max(lightRadius, 0.001);
    return texture(shadowTextureArray, vec4(xy * 0.5 + 0.5, layer, depth - 0.002));
}

void main()
{
    vec2 uv = screenCoord();
    float depth = texture(depthBuffer, uv).r;
    if (depth >= 1.0) discard;
    vec3 eye = eyePositionAt(uv, depth);
    vec3 toLight = lightPosition - eye;
    if (lightType == 2) {
        vec3 a = lightPosition - lightSpotDirection * lightLength * 0.5;
        vec3 b = lightPosition + lightSpotDirection * lightLength * 0.5;
        vec3 ab = b - a;
        float t = clamp(dot(eye - a, ab) / max(dot(ab, ab), 1e-8), 0.0, 1.0);
        toLight = a + ab * t - eye;
    }
    float distance = length(toLight);
    if (distance >= lightRadius) discard;
    vec3 L = toLight / max(distance, 1e-6);
    float falloff = attenuation(distance, lightRadius);
    if (lightFalloff == 1) {
        float x = distance / lightRadius;
        float w = clamp(1.0 - x * x * x * x, 0.0, 1.0);
        falloff = w * w;
    }
    if (lightType == 4) {
        float cosTheta = dot(-L, normalize(lightSpotDirection));
        falloff *= smoothstep(lightSpotCosCutoff, max(lightSpotCosInner, lightSpotCosCutoff + 1e-4), cosTheta);
    }
    vec3 N = normalize(texture(normalBuffer, uv).xyz);
    vec3 V = normalize(-eye);
    vec3 albedo = texture(colorBuffer, uv).rgb;
    vec4 pbr = texture(pbrBuffer, uv);
    float shadow = mix(1.0, shadowAt(eye), shadowStrength);
    float occlusion = haveOcclusion == 1 ? texture(occlusionBuffer, uv).r : 1.0;
    vec3 radiance = lightColor.rgb * lightEnergy * falloff * shadow;
    vec3 result = lightRadiance(N, V, L, albedo, pbr.g, pbr.b, radiance, lightDiffuse, lightSpecular) * occlusion;
    result *= 1.0 - fogFactor(length(eye), fogStart, fogEnd);
    fragColor = vec4(result, 0.0);
}
