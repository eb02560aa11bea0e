#version 430 core

// Edge-preserving smoothing: a 3 × 3 mean whose taps weigh less the more they
// differ from the centre, mixed into the colour by the factor.

in vec2 texCoord;

uniform sampler2D colorBuffer;
uniform vec2 resolution;
uniform float factor;
uniform int enabled;

out vec4 fragColor;

void main()
{
    ivec2 size = textureSize(colorBuffer, 0);
    ivec2 p = clamp(ivec2(texCoord * vec2(size)), ivec2(0), size - 1);
    vec4 c = texelFetch(colorBuffer, p, 0);
    if (enabled == 0)
    {
        fragColor = c;
        return;
    }
    vec4 sum = vec4(0.0);
    float total = 0.0;
    for (int y = -1; y <= 1; y++)
        for (int x = -1; x <= 1; x++)
        {
            vec4 s = texelFetch(colorBuffer, clamp(p + ivec2(x, y), ivec2(0), size - 1), 0);
            vec4 diff = s - c;
            float w = exp(-dot(diff, diff) * 16.0);
            sum += s * w;
            total += w;
        }
    fragColor = mix(c, sum / total, clamp(factor, 0.0, 1.0));
}
