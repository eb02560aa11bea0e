#version 430 core

// The passes' fallback: meshes drawn plain grey, lit from the viewer.

layout(location = 0) in vec3 va_Vertex;
layout(location = 1) in vec3 va_Normal;
layout(location = 2) in vec2 va_Texcoord;

uniform mat4 modelViewMatrix;
uniform mat4 projectionMatrix;
uniform mat4 normalMatrix;
uniform mat4 viewMatrix;
uniform mat4 invViewMatrix;

out vec3 eyeNormal;
out vec2 texCoord;

void main()
{
    // viewMatrix * invViewMatrix is the identity; keeping both in use keeps
    // their locations for the passes that set them.
    vec4 eyePosition = viewMatrix * (invViewMatrix * (modelViewMatrix * vec4(va_Vertex, 1.0)));
    eyeNormal = (normalMatrix * vec4(va_Normal, 0.0)).xyz;
    texCoord = va_Texcoord;
    gl_Position = projectionMatrix * eyePosition;
}
