#version 430 core

// Background (sky) geometry: its colour goes straight into the radiance
// target; the surface targets stay empty, so no light touches it. Mode 0 the
// base colour, 1 an equirectangular map (unit 4), 2 a cube map (unit 5),
// looked up in the world direction of the fragment.

#include <lighting.glsl>

in vec3 eyePosition;
in vec3 eyeNormal;
in vec2 texCoord;
in vec4 currPosition;
in vec4 prevPosition;

uniform mat4 invViewMatrix;
uniform sampler2D skyTexture;
uniform samplerCube skyCubemap;
uniform int skyMode;
uniform vec4 baseColorFactor;
uniform int gammaCorrection;
uniform float emissionEnergy;
uniform float shaderFloatA;
uniform float shaderFloatB;

layout(location = 0) out vec4 fragColor;
layout(location = 1) out vec4 fragNormal;
layout(location = 2) out vec4 fragPBR;
layout(location = 3) out vec4 fragEmission;
layout(location = 4) out vec4 fragVelocity;
layout(location = 5) out vec4 fragRadiance;

void main()
{
    vec3 dir = (invViewMatrix * vec4(normalize(eyePosition), 0.0)).xyz;
    vec3 c = baseColorFactor.rgb;
    if (skyMode == 1)
        c = texture(skyTexture, equirectCoord(dir)).rgb;
    else if (skyMode == 2)
        c = texture(skyCubemap, dir).rgb;
    if (gammaCorrection == 1) c = pow(max(c, vec3(0.0)), vec3(2.2));
    fragColor = vec4(0.0);
    fragNormal = vec4(0.0);
    fragPBR = vec4(0.0);
    fragEmission = vec4(0.0);
    fragVelocity = vec4(0.0);
    fragRadiance = vec4(c * emissionEnergy * shaderFloatA * shaderFloatB, 0.0);
}
