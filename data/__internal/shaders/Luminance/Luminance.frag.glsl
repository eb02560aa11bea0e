#version 430 core

// The Rec. 709 luminance of the colour, in the red channel; the mipmap chain of
// the target then averages it.

in vec2 texCoord;

uniform sampler2D colorBuffer;
uniform vec2 resolution;

out vec4 fragColor;

void main()
{
    vec3 c = max(texture(colorBuffer, texCoord).rgb, vec3(0.0));
    float luminance = dot(c, vec3(0.2126, 0.7152, 0.0722));
    fragColor = vec4(luminance, 0.0, 0.0, 1.0);
}
