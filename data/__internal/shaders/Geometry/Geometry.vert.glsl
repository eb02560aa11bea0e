#version 430 core

// Meshes of the geometry and forward passes: view-space position and normal,
// transformed texture coordinates, and the clip positions of this frame and
// the last for the velocity target. Skinned meshes blend up to four bones.

layout(location = 0) in vec3 va_Vertex;
layout(location = 1) in vec3 va_Normal;
layout(location = 2) in vec2 va_Texcoord;
layout(location = 3) in uvec4 va_Joints;
layout(location = 4) in vec4 va_Weights;

uniform mat4 modelViewMatrix;
uniform mat4 projectionMatrix;
uniform mat4 normalMatrix;
uniform mat4 prevModelViewMatrix;
uniform mat3 textureMatrix;
uniform int skinned;
#include <skinning.glsl>

out vec3 eyePosition;
out vec3 eyeNormal;
out vec2 texCoord;
out vec4 currPosition;
out vec4 prevPosition;

void main()
{
    vec4 position = vec4(va_Vertex, 1.0);
    vec4 normal = vec4(va_Normal, 0.0);
    // Where the vertex was last update: by last update's joints.
    vec4 prevLocal = position;
    if (skinned == 1) {
        mat4 skin = skinMatrix(va_Joints, va_Weights);
        prevLocal = prevSkinMatrix(va_Joints, va_Weights) * position;
        position = skin * position;
        normal = skin * normal;
    }
    vec4 eye = modelViewMatrix * position;
    eyePosition = eye.xyz;
    eyeNormal = (normalMatrix * normal).xyz;
    texCoord = (textureMatrix * vec3(va_Texcoord, 1.0)).xy;
    currPosition = projectionMatrix * eye;
    prevPosition = projectionMatrix * (prevModelViewMatrix * prevLocal);
    gl_Position = currPosition;
}
