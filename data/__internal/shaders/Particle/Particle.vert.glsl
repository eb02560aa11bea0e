#version 430 core

// A particle quad: the model-view matrix already turns it to face the camera.

layout(location = 0) in vec3 va_Vertex;
layout(location = 2) in vec2 va_Texcoord;

uniform mat4 modelViewMatrix;
uniform mat4 projectionMatrix;

out vec2 texCoord;
out vec3 eyePosition;

void main()
{
    texCoord = va_Texcoord;
    vec4 eye = modelViewMatrix * vec4(va_Vertex, 1.0);
    eyePosition = eye.xyz;
    gl_Position = projectionMatrix * eye;
}
