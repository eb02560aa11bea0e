#version 430 core

// Liquid surfaces of the forward pass (water, ocean): view-space position and
// normal, world position for the waves, and the clip positions of this frame
// and the last for the velocity target.

layout(location = 0) in vec3 va_Vertex;
layout(location = 1) in vec3 va_Normal;
layout(location = 2) in vec2 va_Texcoord;

uniform mat4 modelViewMatrix;
uniform mat4 projectionMatrix;
uniform mat4 normalMatrix;
uniform mat4 invViewMatrix;
uniform mat4 prevModelViewMatrix;

out vec3 eyePosition;
out vec3 eyeNormal;
out vec2 texCoord;
out vec3 worldPosition;
out vec4 currPosition;
out vec4 prevPosition;

void main()
{
    vec4 position = vec4(va_Vertex, 1.0);
    vec4 eye = modelViewMatrix * position;
    eyePosition = eye.xyz;
    eyeNormal = (normalMatrix * vec4(va_Normal, 0.0)).xyz;
    texCoord = va_Texcoord;
    worldPosition = (invViewMatrix * eye).xyz;
    currPosition = projectionMatrix * eye;
    prevPosition = projectionMatrix * (prevModelViewMatrix * position);
    gl_Position = currPosition;
}
