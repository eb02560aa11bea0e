#version 430 core

// Fast approximate anti-aliasing: where the luminance of the four diagonal
// neighbours shows an edge, two or four taps along the edge replace the pixel.
// A flat region is left as it is.

in vec2 texCoord;

uniform sampler2D colorBuffer;
uniform sampler2D depthBuffer;
uniform vec2 resolution;
uniform int enabled;

out vec4 fragColor;

const float reduceMin = 1.0 / 128.0;
const float reduceMul = 1.0 / 8.0;
const float spanMax = 8.0;

float luma(vec3 c) { return dot(c, vec3(0.299, 0.587, 0.114)); }

void main()
{
    vec4 center = texture(colorBuffer, texCoord);
    if (enabled == 0)
    {
        fragColor = center;
        return;
    }
    vec2 texel = 1.0 / vec2(textureSize(colorBuffer, 0));
    float nw = luma(texture(colorBuffer, texCoord + vec2(-1.0, -1.0) * texel).rgb);
    float ne = luma(texture(colorBuffer, texCoord + vec2(1.0, -1.0) * texel).rgb);
    float sw = luma(texture(colorBuffer, texCoord + vec2(-1.0, 1.0) * texel).rgb);
    float se = luma(texture(colorBuffer, texCoord + vec2(1.0, 1.0) * texel).rgb);
    float m = luma(center.rgb);
    float lumaMin = min(m, min(min(nw, ne), min(sw, se)));
    float lumaMax = max(m, max(max(nw, ne), max(sw, se)));
    if (lumaMax - lumaMin < max(1.0 / 16.0, lumaMax / 8.0))
    {
        fragColor = center;
        return;
    }
    vec2 dir = vec2(-((nw + ne) - (sw + se)), (nw + sw) - (ne + se));
    float dirReduce = max((nw + ne + sw + se) * (0.25 * reduceMul), reduceMin);
    float rcpDirMin = 1.0 / (min(abs(dir.x), abs(dir.y)) + dirReduce);
    dir = clamp(dir * rcpDirMin, vec2(-spanMax), vec2(spanMax)) * texel;
    vec3 a = 0.5 * (texture(colorBuffer, texCoord + dir * (1.0 / 3.0 - 0.5)).rgb
                  + texture(colorBuffer, texCoord + dir * (2.0 / 3.0 - 0.5)).rgb);
    vec3 b = a * 0.5 + 0.25 * (texture(colorBuffer, texCoord - dir * 0.5).rgb
                             + texture(colorBuffer, texCoord + dir * 0.5).rgb);
    float lb = luma(b);
    fragColor = vec4((lb < lumaMin || lb > lumaMax) ? a : b, center.a);
}
