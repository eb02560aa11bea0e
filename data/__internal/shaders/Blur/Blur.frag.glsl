#version 430 core

// One direction of a separable Gaussian blur: nine taps at multiples of `step`
// pixels (direction × radius). The weights sum to 1, so a flat image stays flat.

in vec2 texCoord;

uniform sampler2D colorBuffer;
uniform vec2 resolution;
uniform vec2 step;
uniform int enabled;

out vec4 fragColor;

const float weights[5] = float[](0.227027027, 0.194594595, 0.121621622, 0.054054054, 0.016216216);

void main()
{
    vec4 sum = texture(colorBuffer, texCoord) * weights[0];
    if (enabled == 0)
    {
        fragColor = texture(colorBuffer, texCoord);
        return;
    }
    vec2 offset = step / max(resolution, vec2(1.0));
    for (int i = 1; i < 5; i++)
    {
        sum += texture(colorBuffer, texCoord + offset * float(i)) * weights[i];
        sum += texture(colorBuffer, texCoord - offset * float(i)) * weights[i];
    }
    fragColor = sum;
}
