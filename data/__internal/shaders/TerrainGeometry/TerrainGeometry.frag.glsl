#version 430 core

// First step of the terrain: the surface's view-space normal and its texture
// coordinates (alpha 1 marks terrain) into the terrain pass's own buffers,
// with velocity and no emission into the G-buffer.

in vec3 eyePosition;
in vec3 eyeNormal;
in vec2 texCoord;
in vec4 currPosition;
in vec4 prevPosition;

uniform float textureScale;   // 1
uniform float shaderFloatA;   // the entity's scale of the texture coordinates

layout(location = 0) out vec4 fragNormal;
layout(location = 1) out vec4 fragTexcoord;
layout(location = 2) out vec4 fragVelocity;
layout(location = 3) out vec4 fragEmission;

void main()
{
    vec2 velocity = (currPosition.xy / currPosition.w - prevPosition.xy / prevPosition.w) * 0.5;
    fragNormal = vec4(normalize(eyeNormal), 1.0);
    fragTexcoord = vec4(texCoord * textureScale * shaderFloatA, 0.0, 1.0);
    fragVelocity = vec4(velocity, 0.0, 1.0);
    fragEmission = vec4(0.0, 0.0, 0.0, 1.0);
}
