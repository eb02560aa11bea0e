#version 430 core

// Screen-space ambient occlusion: samples on a spiral in the hemisphere
// around the surface normal, each counted as occluded when the depth buffer
// holds something nearer than the sample within the radius; a sample off the
// screen counts as open. Writes the visibility (1 open, 0 closed) raised to
// the power.

#include <gbuffer.glsl>

uniform int ssaoSamples;
uniform float ssaoRadius;
uniform float ssaoPower;

in vec2 texCoord;
out vec4 fragColor;

float hash(vec2 p)
{
    return fract(sin(dot(p, vec2(12.9898, 78.233))) * 43758.5453);
}

void main()
{
    vec2 uv = texCoord;
    float depth = texture(depthBuffer, uv).r;
    if (depth >= 1.0) {
        fragColor = vec4(1.0);
        return;
    }
    vec3 eye = eyePositionAt(uv, depth);
    vec3 N = normalize(texture(normalBuffer, uv).xyz);
    vec3 T = normalize(abs(N.y) < 0.99 ? cross(N, vec3(0.0, 1.0, 0.0)) : cross(N, vec3(1.0, 0.0, 0.0)));
    vec3 B = cross(N, T);
    int samples = clamp(ssaoSamples, 1, 64);
    float angle0 = hash(gl_FragCoord.xy) * 6.2831853;
    float occlusion = 0.0;
    for (int i = 0; i < samples; ++i) {
        float f = (float(i) + 0.5) / float(samples);
        float angle = angle0 + float(i) * 2.3999632;
        float r = sqrt(f);
        vec3 h = vec3(cos(angle) * r, sin(angle) * r, sqrt(max(1.0 - f, 0.0)));
        vec3 p = eye + (T * h.x + B * h.y + N * h.z) * ssaoRadius * mix(0.2, 1.0, f);
        vec4 clip = projectionMatrix * vec4(p, 1.0);
        // Off the screen (|x| or |y| beyond w, or behind the eye) the depth
        // buffer knows nothing: such a sample is open.
        float onScreen = float(max(abs(clip.x), abs(clip.y)) < clip.w);
        vec2 suv = clip.xy / clip.w * 0.5 + 0.5;
        float sceneDepth = texture(depthBuffer, suv).r;
        vec3 scene = eyePositionAt(suv, sceneDepth);
        float range = smoothstep(0.0, 1.0, ssaoRadius / max(abs(eye.z - scene.z), 1e-4));
        occlusion += (scene.z >= p.z + 0.01 * ssaoRadius ? onScreen : 0.0) * range;
    }
    float visibility = pow(clamp(1.0 - occlusion / float(samples), 0.0, 1.0), max(ssaoPower, 0.0));
    fragColor = vec4(visibility, visibility, visibility, 1.0);
}
