#version 430 core

// The particle's colour (the material's base colour factor), times the base
// colour texture when there is one; alpha scaled by the opacity. Shaded
// particles are lit by the ambient light and their material's sun through a
// normal (from the normal texture, or a sphere bulging towards the camera).
// With the scene's depth (unit 1) a particle fades where it meets a surface,
// and fog covers it with distance.

#include <lighting.glsl>

in vec2 texCoord;
in vec3 eyePosition;

uniform sampler2D diffuseTexture;
uniform int diffuseFunc;
uniform vec4 diffuseVector;
uniform float opacity;
uniform float emissionEnergy;
uniform float alphaTestThreshold;

uniform sampler2D depthTexture;   // unit 1
uniform int haveDepthTexture;
uniform mat4 invProjectionMatrix;
uniform vec2 resolution;
uniform vec3 particlePosition;    // view space

uniform sampler2D normalTexture;  // unit 2
uniform int normalMode;           // 0 facing the camera, 1 normal texture, 2 sphere
uniform vec3 normalFactor;
uniform float normalYSign;

uniform vec3 sunDirection;
uniform vec4 sunColor;
uniform float sunEnergy;
uniform float shadowStrength;
uniform float sunScatteringDensity;
uniform int sunScattering;
uniform int shaded;

uniform vec4 fogColor;
uniform float fogStart;
uniform float fogEnd;
uniform float ambientEnergy;
uniform vec4 ambientColor;
uniform sampler2D ambientTexture;   // unit 4
uniform samplerCube ambientCubemap; // unit 5
uniform int ambientMode;
uniform mat4 invViewMatrix;

out vec4 fragColor;

vec3 ambientLookup(vec3 dir)
{
    if (ambientMode == 1) return texture(ambientTexture, equirectCoord(dir)).rgb;
    if (ambientMode == 2) return texture(ambientCubemap, dir).rgb;
    return ambientColor.rgb;
}

void main()
{
    vec4 color = diffuseVector;
    if (diffuseFunc == 1)
        color *= texture(diffuseTexture, texCoord);
    color.a *= opacity;
    if (shaded == 1) {
        vec3 N = vec3(0.0, 0.0, 1.0);
        if (normalMode == 1) {
            N = texture(normalTexture, texCoord).xyz * 2.0 - 1.0;
            N.y *= normalYSign;
            N = normalize(N);
        } else if (normalMode == 2) {
            vec2 p = texCoord * 2.0 - 1.0;
            N = normalize(vec3(p, sqrt(max(1.0 - dot(p, p), 0.0))));
        }
        vec3 worldN = (invViewMatrix * vec4(N, 0.0)).xyz;
        float diffuse = max(dot(N, normalize(sunDirection)), 0.0);
        color.rgb *= ambientLookup(worldN) * ambientEnergy + sunColor.rgb * sunEnergy * diffuse;
    }
    color.rgb *= max(emissionEnergy, 0.0);
    if (haveDepthTexture == 1) {
        vec2 uv = gl_FragCoord.xy / max(resolution, vec2(1.0));
        vec4 scene = invProjectionMatrix * vec4(uv * 2.0 - 1.0, texture(depthTexture, uv).r * 2.0 - 1.0, 1.0);
        float gap = eyePosition.z - scene.z / scene.w;
        color.a *= clamp(gap * 4.0, 0.0, 1.0);
    }
    color.rgb = mix(color.rgb, fogColor.rgb, fogFactor(length(particlePosition), fogStart, fogEnd));
    fragColor = color;
}
