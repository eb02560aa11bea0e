#version 430 core

// Motion blur along the velocity (texture units per frame, as the G-buffer's
// velocity target holds it): the shutter covers framerateRatio ×
// motionValues.x of it, centred on the pixel; below motionValues.y nothing is
// blurred, beyond motionValues.z (texture units) the blur is cut.

in vec2 texCoord;

uniform sampler2D colorBuffer;
uniform sampler2D depthBuffer;
uniform sampler2D velocityBuffer;
uniform vec2 resolution;
uniform float zNear;
uniform float zFar;
uniform mat4 invProjectionMatrix;
uniform int enabled;
uniform float framerateRatio;
uniform int samples;
uniform vec4 motionValues;
uniform float localTime;

out vec4 fragColor;

void main()
{
    vec4 center = texture(colorBuffer, texCoord);
    if (enabled == 0)
    {
        fragColor = center;
        return;
    }
    vec2 blur = texture(velocityBuffer, texCoord).xy * framerateRatio * motionValues.x;
    float len = length(blur);
    if (len < motionValues.y)
    {
        fragColor = center;
        return;
    }
    if (len > motionValues.z)
        blur *= motionValues.z / len;
    int n = clamp(samples, 1, 64);
    vec3 sum = vec3(0.0);
    for (int i = 0; i < n; i++)
    {
        float t = n > 1 ? float(i) / float(n - 1) - 0.5 : 0.0;
        sum += texture(colorBuffer, texCoord + blur * t).rgb;
    }
    fragColor = vec4(sum / float(n), center.a);
}
