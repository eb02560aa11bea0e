#version 430 core

// Sky domes: the eye-space position of each vertex; the fragment shaders
// turn it into the world direction seen through the fragment.

layout(location = 0) in vec3 va_Vertex;
layout(location = 1) in vec3 va_Normal;
layout(location = 2) in vec2 va_Texcoord;

uniform mat4 modelViewMatrix;
uniform mat4 projectionMatrix;

out vec3 eyePosition;

void main()
{
    vec4 eye = modelViewMatrix * vec4(va_Vertex, 1.0);
    eyePosition = eye.xyz;
    gl_Position = projectionMatrix * eye;
}
