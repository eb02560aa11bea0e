#version 430 core

// Unsharp mask: the colour plus strength × (4 × colour − its four neighbours),
// never below 0.

in vec2 texCoord;

uniform sampler2D colorBuffer;
uniform vec2 resolution;
uniform int enabled;
uniform float strength;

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
    vec3 n = texelFetch(colorBuffer, clamp(p + ivec2(1, 0), ivec2(0), size - 1), 0).rgb
           + texelFetch(colorBuffer, clamp(p - ivec2(1, 0), ivec2(0), size - 1), 0).rgb
           + texelFetch(colorBuffer, clamp(p + ivec2(0, 1), ivec2(0), size - 1), 0).rgb
           + texelFetch(colorBuffer, clamp(p - ivec2(0, 1), ivec2(0), size - 1), 0).rgb;
    fragColor = vec4(max(c.rgb + strength * (4.0 * c.rgb - n), vec3(0.0)), c.a);
}
