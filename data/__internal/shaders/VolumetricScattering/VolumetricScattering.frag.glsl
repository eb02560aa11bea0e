#version 430 core

// Light scattered towards the camera by the air inside an area light's
// sphere: the view ray is marched from where it enters the sphere (or the
// camera, inside it) to where it leaves it or meets a surface.

#include <gbuffer.glsl>
#include <lighting.glsl>

uniform mat4 modelViewMatrix;
uniform vec3 lightPosition;
uniform vec4 lightColor;
uniform float lightEnergy;
uniform float lightRadius;
uniform float scatteringDensity;
uniform int scatteringSamples;
uniform int lightType;
uniform float lightSpotCosCutoff;
uniform float lightSpotCosInner;
uniform vec3 lightSpotDirection;
uniform int insideLightVolume;
uniform float scatteringFade;
uniform vec4 fogColor;
uniform float fogStart;
uniform float fogEnd;
uniform sampler2D occlusionBuffer; // unit 6
uniform int haveOcclusion;

out vec4 fragColor;

void main()
{
    vec2 uv = screenCoord();
    float depth = texture(depthBuffer, uv).r;
    vec3 surface = eyePositionAt(uv, min(depth, 0.999999));
    vec3 dir = normalize(surface);
    float b = dot(dir, lightPosition);
    float c = dot(lightPosition, lightPosition) - lightRadius * lightRadius;
    float disc = b * b - c;
    if (disc <= 0.0) discard;
    float s = sqrt(disc);
    float t0 = max(b - s, 0.0);
    float t1 = min(b + s, length(surface));
    if (t1 <= t0) discard;
    int samples = clamp(scatteringSamples, 1, 64);
    float stepLength = (t1 - t0) / float(samples);
    float sum = 0.0;
    for (int i = 0; i < samples; ++i) {
        vec3 p = dir * (t0 + (float(i) + 0.5) * stepLength);
        vec3 toLight = lightPosition - p;
        float d = length(toLight);
        float a = attenuation(d, lightRadius);
        if (lightType == 4)
            a *= smoothstep(lightSpotCosCutoff, max(lightSpotCosInner, lightSpotCosCutoff + 1e-4),
                            dot(-toLight / max(d, 1e-6), normalize(lightSpotDirection)));
        sum += a * stepLength;
    }
    // Seen from outside, a volume thins to half its glow by twice its squared radius.
    float fade = insideLightVolume == 1 ? 0.0 : scatteringFade;
    vec3 result = lightColor.rgb * lightEnergy * sum * scatteringDensity * (1.0 - 0.5 * fade);
    result *= 1.0 - fogFactor(t0, fogStart, fogEnd);
    fragColor = vec4(result, 0.0);
}
