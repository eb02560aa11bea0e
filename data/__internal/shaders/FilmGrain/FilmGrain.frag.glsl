#version 430 core

// Grain of zero mean (a hash of the pixel and the time, ±0.04 at most) added to
// the colour.

in vec2 texCoord;

uniform sampler2D colorBuffer;
uniform vec2 resolution;
uniform float localTime;
uniform int enabled;

out vec4 fragColor;

float hash(vec2 p)
{
    vec3 p3 = fract(vec3(p.xyx) * 0.1031);
    p3 += dot(p3, p3.yzx + 33.33);
    return fract((p3.x + p3.y) * p3.z);
}

void main()
{
    vec4 c = texture(colorBuffer, texCoord);
    if (enabled == 0)
    {
        fragColor = c;
        return;
    }
    float n = hash(gl_FragCoord.xy + fract(localTime) * 1000.0) - 0.5;
    fragColor = vec4(c.rgb + n * 0.08, c.a);
}
