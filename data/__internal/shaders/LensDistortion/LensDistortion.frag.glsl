#version 430 core

// Barrel distortion: a pixel at distance r from the centre (in units of the
// half height) samples at centre + d × (1 + k r²) / scale, with
// distortion = (scale, k). Outside the image is black. The centre stays.

in vec2 texCoord;

uniform sampler2D colorBuffer;
uniform vec2 resolution;
uniform vec2 distortion;

out vec4 fragColor;

void main()
{
    float aspect = resolution.y > 0.0 ? resolution.x / resolution.y : 1.0;
    vec2 d = (texCoord - 0.5) * 2.0;
    d.x *= aspect;
    float r2 = dot(d, d);
    float scale = abs(distortion.x) > 1e-6 ? distortion.x : 1.0;
    d *= (1.0 + distortion.y * r2) / scale;
    d.x /= aspect;
    vec2 uv = d * 0.5 + 0.5;
    if (any(lessThan(uv, vec2(0.0))) || any(greaterThan(uv, vec2(1.0))))
        fragColor = vec4(0.0, 0.0, 0.0, 1.0);
    else
        fragColor = texture(colorBuffer, uv);
}
