#version 430 core

// The G-buffer targets of an opaque surface: linear base colour, view-space
// normal, material terms (1, roughness, metallic, subsurface), emission,
// screen-space velocity (in texture units) and no radiance yet.

#include <material.glsl>

in vec3 eyePosition;
in vec3 eyeNormal;
in vec2 texCoord;
in vec4 currPosition;
in vec4 prevPosition;

uniform mat4 viewMatrix;
uniform mat4 invViewMatrix;
uniform float opacity;
uniform float shaderFloatA;  // scales the emission
uniform float shaderFloatB;  // scales the base colour
uniform float subsurfaceScattering;

layout(location = 0) out vec4 fragColor;
layout(location = 1) out vec4 fragNormal;
layout(location = 2) out vec4 fragPBR;
layout(location = 3) out vec4 fragEmission;
layout(location = 4) out vec4 fragVelocity;
layout(location = 5) out vec4 fragRadiance;

void main()
{
    Surface s = materialSurface(eyePosition, eyeNormal, texCoord, opacity);
    if (s.color.a < alphaTestThreshold) discard;
    vec2 velocity = (currPosition.xy / currPosition.w - prevPosition.xy / prevPosition.w) * 0.5;
    fragColor = vec4(s.color.rgb * shaderFloatB, 1.0);
    fragNormal = vec4(s.normal, 0.0);
    fragPBR = vec4(pbrFactor.x, s.roughness, s.metallic, subsurfaceScattering);
    fragEmission = vec4(s.emission * shaderFloatA, 1.0);
    fragVelocity = vec4(velocity, 0.0, 1.0);
    fragRadiance = vec4(0.0, 0.0, 0.0, 1.0);
}
