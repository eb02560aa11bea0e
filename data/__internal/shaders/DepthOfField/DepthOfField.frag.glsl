#version 430 core

// Depth of field: a blur amount from the distance of each pixel (thin lens of
// focalLength mm at fStop focused at focalDepth, or with manualFocus the near
// and far ranges around focalDepth), then a disc of taps of up to
// maxBlur × 32 pixels. showFocus tints what is in focus.

in vec2 texCoord;

uniform sampler2D colorBuffer;
uniform sampler2D depthBuffer;
uniform vec2 resolution;
uniform int enabled;
uniform float zNear;
uniform float zFar;
uniform mat4 invProjectionMatrix;
uniform int dofEnabled;
uniform float focalDepth;
uniform float focalLength;
uniform float fStop;
uniform int manualFocus;
uniform float nearStart;
uniform float nearDistance;
uniform float farStart;
uniform float farDistance;
uniform float circleOfConfusion;
uniform int showFocus;
uniform float maxBlur;

out vec4 fragColor;

float viewDistance(float depth)
{
    vec4 p = invProjectionMatrix * vec4(0.0, 0.0, depth * 2.0 - 1.0, 1.0);
    return clamp(-p.z / p.w, zNear, zFar);
}

float blurAmount(float distance)
{
    if (manualFocus != 0)
    {
        float a = distance - focalDepth;
        if (a > 0.0)
            return clamp((a - farStart) / max(farDistance, 1e-4), 0.0, 1.0);
        return clamp((-a - nearStart) / max(nearDistance, 1e-4), 0.0, 1.0);
    }
    float f = focalLength;
    float d = max(focalDepth * 1000.0, f + 1.0);
    float o = max(distance * 1000.0, f + 1.0);
    float a = (o * f) / (o - f);
    float b = (d * f) / (d - f);
    float c = (d - f) / (d * max(fStop, 1e-3) * max(circleOfConfusion, 1e-4));
    return clamp(abs(a - b) * c * 0.01, 0.0, 1.0);
}

void main()
{
    vec4 center = texture(colorBuffer, texCoord);
    if (enabled == 0 || dofEnabled == 0)
    {
        fragColor = center;
        return;
    }
    float blur = blurAmount(viewDistance(texture(depthBuffer, texCoord).r));
    vec2 radius = blur * maxBlur * 32.0 / max(resolution, vec2(1.0));
    vec3 sum = center.rgb;
    float count = 1.0;
    const int taps = 16;
    for (int i = 0; i < taps; i++)
    {
        float r = sqrt((float(i) + 0.5) / float(taps));
        float angle = float(i) * 2.39996323;
        sum += texture(colorBuffer, texCoord + vec2(cos(angle), sin(angle)) * r * radius).rgb;
        count += 1.0;
    }
    vec3 result = sum / count;
    if (showFocus != 0 && blur < 0.05)
        result = mix(result, vec3(1.0, 0.5, 0.0), 0.5);
    fragColor = vec4(result, center.a);
}
