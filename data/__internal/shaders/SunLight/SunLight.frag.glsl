#version 430 core

// One sun (directional) light added to the radiance of every G-buffer
// surface, darkened by its cascaded shadow map and by fog; optionally the
// light scattered towards the camera by the air in front of the surface.

#include <gbuffer.glsl>
#include <lighting.glsl>

uniform mat4 cameraViewMatrix;
uniform vec3 lightDirection;   // view space, towards the light
uniform vec4 lightColor;
uniform float lightEnergy;
uniform float lightSize;       // widens the shadow filter
uniform int lightScattering;
uniform float shadowStrength;  // 0 no shadow, 1 black shadow
uniform float scatteringDensity;
uniform int scatteringSamples;
uniform float scatteringAnisotropy;
uniform int scatteringDither;
uniform float lightDiffuse;
uniform float lightSpecular;
uniform float localTime;
uniform vec4 fogColor;
uniform float fogStart;
uniform float fogEnd;

uniform sampler2DArrayShadow shadowTextureArray; // unit 4
uniform float shadowResolution;
uniform mat4 shadowMatrix1;
uniform mat4 shadowMatrix2;
uniform mat4 shadowMatrix3;
uniform int shadowEnabled;
uniform int shadowFilter;
uniform sampler2D occlusionBuffer; // unit 5
uniform int haveOcclusion;

out vec4 fragColor;

const float shadowBias = 0.00002;

bool inCascade(vec3 c)
{
    return all(greaterThan(c, vec3(0.0))) && all(lessThan(c, vec3(1.0)));
}

float cascadeLookup(vec3 c, float layer)
{
    if (shadowFilter == 0)
        return texture(shadowTextureArray, vec4(c.xy, layer, c.z - shadowBias));
    float texel = max(lightSize, 1.0) / max(shadowResolution, 1.0);
    float sum = 0.0;
    for (int y = -1; y <= 1; ++y)
        for (int x = -1; x <= 1; ++x)
            sum += texture(shadowTextureArray, vec4(c.xy + vec2(x, y) * texel, layer, c.z - shadowBias));
    return sum / 9.0;
}

// 1 lit, 0 in shadow.
float shadowAt(vec3 eye)
{
    if (shadowEnabled == 0) return 1.0;
    vec4 p = vec4(eye, 1.0);
    vec3 c1 = (shadowMatrix1 * p).xyz;
    if (inCascade(c1)) return cascadeLookup(c1, 0.0);
    vec3 c2 = (shadowMatrix2 * p).xyz;
    if (inCascade(c2)) return cascadeLookup(c2, 1.0);
    vec3 c3 = (shadowMatrix3 * p).xyz;
    if (inCascade(c3)) return cascadeLookup(c3, 2.0);
    return 1.0;
}

#include <sunscattering.glsl>

void main()
{
    vec2 uv = screenCoord();
    float depth = texture(depthBuffer, uv).r;
    vec3 L = normalize(lightDirection);
    vec3 eye = eyePositionAt(uv, depth);
    vec3 result = vec3(0.0);
    if (depth < 1.0) {
        vec3 N = normalize(texture(normalBuffer, uv).xyz);
        vec3 V = normalize(-eye);
        vec3 albedo = texture(colorBuffer, uv).rgb;
        vec4 pbr = texture(pbrBuffer, uv);
        float shadow = mix(1.0, shadowAt(eye), shadowStrength);
        float occlusion = haveOcclusion == 1 ? texture(occlusionBuffer, uv).r : 1.0;
        vec3 radiance = lightColor.rgb * lightEnergy * shadow;
        result = lightRadiance(N, V, L, albedo, pbr.g, pbr.b, radiance, lightDiffuse, lightSpecular) * occlusion;
        result *= 1.0 - fogFactor(length(eye), fogStart, fogEnd);
    }
    if (lightScattering == 1 && depth < 1.0)
        result += scatteredSunlight(eye, L, lightColor.rgb * lightEnergy, scatteringDensity, scatteringSamples,
                                    scatteringAnisotropy, scatteringDither == 1, localTime);
    fragColor = vec4(result, 0.0);
}
