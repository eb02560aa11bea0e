#version 430 core

// Background entities of the simple renderer: drawn around the viewer; the
// direction of each vertex from the viewer picks the sky's colour.

layout(location = 0) in vec3 va_Vertex;
layout(location = 1) in vec3 va_Normal;
layout(location = 2) in vec2 va_Texcoord;

uniform mat4 modelViewMatrix;
uniform mat4 projectionMatrix;
uniform mat4 normalMatrix;
uniform mat4 viewMatrix;
uniform mat4 invViewMatrix;
uniform mat4 prevModelViewMatrix;

out vec3 worldDirection;
out vec2 texCoord;

void main()
{
    vec4 eye = modelViewMatrix * vec4(va_Vertex, 1.0);
    worldDirection = (invViewMatrix * vec4(eye.xyz, 0.0)).xyz;
    texCoord = va_Texcoord;
    gl_Position = projectionMatrix * eye;
}
