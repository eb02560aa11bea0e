#version 430 core

// What is brighter than the threshold: the colour scaled by
// max(L - threshold, 0) / L, L its luminance. Black below the threshold.

in vec2 texCoord;

uniform sampler2D colorBuffer;
uniform vec2 resolution;
uniform int enabled;
uniform float threshold;

out vec4 fragColor;

void main()
{
    vec4 c = texture(colorBuffer, texCoord);
    if (enabled == 0)
    {
        fragColor = c;
        return;
    }
    float luminance = dot(max(c.rgb, vec3(0.0)), vec3(0.2126, 0.7152, 0.0722));
    float keep = luminance > 0.0 ? max(luminance - threshold, 0.0) / luminance : 0.0;
    fragColor = vec4(c.rgb * keep, 1.0);
}
