#version 430 core

// The finished image to the target: sampled with the texture's filters, or
// with `nearest` the texel under the pixel exactly; the colour is scaled by
// presentValue and written opaque.

in vec2 texCoord;

uniform sampler2D colorBuffer;
uniform sampler2D depthBuffer;
uniform vec2 resolution;
uniform int nearest;
uniform float presentValue;

out vec4 fragColor;

void main()
{
    vec4 c;
    if (nearest != 0)
    {
        ivec2 size = textureSize(colorBuffer, 0);
        c = texelFetch(colorBuffer, clamp(ivec2(floor(texCoord * vec2(size))), ivec2(0), size - 1), 0);
    }
    else
        c = texture(colorBuffer, texCoord);
    fragColor = vec4(c.rgb * presentValue, 1.0);
}
