#version 430 core

// The overlay shader: quads and meshes in window pixels. A quad gives two
// position components (z = 0, w = 1 are supplied by the attribute defaults).

layout(location = 0) in vec3 va_Vertex;
layout(location = 2) in vec2 va_Texcoord;

uniform mat4 modelViewMatrix;
uniform mat4 projectionMatrix;
uniform mat3 textureMatrix;

out vec2 texCoord;

void main()
{
    texCoord = (textureMatrix * vec3(va_Texcoord, 1.0)).xy;
    gl_Position = projectionMatrix * modelViewMatrix * vec4(va_Vertex, 1.0);
}
