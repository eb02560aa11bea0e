// The G-buffer targets as a sky (background) shader writes them: its colour
// into the radiance target, every surface target empty so no light touches it.

layout(location = 0) out vec4 fragColor;
layout(location = 1) out vec4 fragNormal;
layout(location = 2) out vec4 fragPBR;
layout(location = 3) out vec4 fragEmission;
layout(location = 4) out vec4 fragVelocity;
layout(location = 5) out vec4 fragRadiance;

void writeSky(vec3 radiance)
{
    fragColor = vec4(0.0);
    fragNormal = vec4(0.0);
    fragPBR = vec4(0.0);
    fragEmission = vec4(0.0);
    fragVelocity = vec4(0.0);
    fragRadiance = vec4(radiance, 0.0);
}
