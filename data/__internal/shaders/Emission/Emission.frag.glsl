#version 430 core

// The G-buffer's emission (unit 0), added over the radiance (blended with
// source alpha and one): pixels without emission are left alone, so the
// radiance's alpha (1 on surfaces, 0 on the background) stays as it is.

uniform sampler2D emissionBuffer;
uniform vec2 resolution;

out vec4 fragColor;

void main()
{
    vec3 emission = texture(emissionBuffer, gl_FragCoord.xy / max(resolution, vec2(1.0))).rgb;
    if (all(lessThanEqual(emission, vec3(0.0)))) discard;
    fragColor = vec4(emission, 1.0);
}
