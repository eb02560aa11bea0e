#version 430 core

// One G-buffer channel on screen. Modes: 0 base colour, 1 normal (mapped to
// 0..1), 2 material terms, 3 linear depth (near black, far white), 4 occlusion,
// 5 view-space position (fraction of each coordinate).

#include <gbuffer.glsl>

uniform int outputMode;
uniform sampler2D occlusionBuffer; // unit 4
uniform int haveOcclusion;

in vec2 texCoord;
out vec4 fragColor;

void main()
{
    vec2 uv = texCoord;
    float depth = texture(depthBuffer, uv).r;
    vec3 c;
    if (outputMode == 1)
        c = texture(normalBuffer, uv).xyz * 0.5 + 0.5;
    else if (outputMode == 2)
        c = texture(pbrBuffer, uv).rgb;
    else if (outputMode == 3)
        c = vec3(clamp((-eyePositionAt(uv, depth).z - zNear) / max(zFar - zNear, 1e-6), 0.0, 1.0));
    else if (outputMode == 4)
        c = vec3(haveOcclusion == 1 ? texture(occlusionBuffer, uv).r : 1.0);
    else if (outputMode == 5)
        c = fract(eyePositionAt(uv, depth));
    else
        c = texture(colorBuffer, uv).rgb;
    fragColor = vec4(c, 1.0);
}
