#version 430 core

// Shadow casters seen from the light (cascaded and perspective maps).

layout(location = 0) in vec3 va_Vertex;
layout(location = 2) in vec2 va_Texcoord;
layout(location = 3) in uvec4 va_Joints;
layout(location = 4) in vec4 va_Weights;

uniform mat4 modelViewMatrix;
uniform mat4 projectionMatrix;
uniform mat3 textureMatrix;
uniform int skinned;
#include <skinning.glsl>

out vec2 texCoord;

void main()
{
    vec4 position = vec4(va_Vertex, 1.0);
    if (skinned == 1) {
        mat4 skin = skinMatrix(va_Joints, va_Weights);
        position = skin * position;
    }
    texCoord = (textureMatrix * vec3(va_Texcoord, 1.0)).xy;
    gl_Position = projectionMatrix * (modelViewMatrix * position);
}
