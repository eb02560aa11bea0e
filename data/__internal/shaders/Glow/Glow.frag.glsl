#version 430 core

// The colour plus the blurred bright parts times the intensity.

in vec2 texCoord;

uniform sampler2D colorBuffer;
uniform sampler2D blurredBuffer;
uniform vec2 resolution;
uniform int enabled;
uniform float intensity;

out vec4 fragColor;

void main()
{
    vec4 c = texture(colorBuffer, texCoord);
    if (enabled == 0)
    {
        fragColor = c;
        return;
    }
    fragColor = vec4(c.rgb + texture(blurredBuffer, texCoord).rgb * intensity, c.a);
}
