#version 430 core

// The simple forward renderer's vertex stage: positions, normals and texture
// coordinates in the Mesh layout, optionally skinned (joints at location 3,
// weights at 4), optionally snapped to a coarse screen grid.

layout(location = 0) in vec3 va_Vertex;
layout(location = 1) in vec3 va_Normal;
layout(location = 2) in vec2 va_Texcoord;
layout(location = 3) in uvec4 va_Joints;
layout(location = 4) in vec4 va_Weights;

uniform mat4 modelMatrix;
uniform mat4 modelViewMatrix;
uniform mat4 projectionMatrix;
uniform mat4 normalMatrix;
uniform mat3 textureMatrix;
uniform int textureMappingMode;
uniform int vertexSnapping;
uniform int skinned;
#include <skinning.glsl>

out vec3 eyePosition;
out vec3 eyeNormal;
out vec3 worldPosition;
out vec2 texCoord;

void main()
{
    vec4 position = vec4(va_Vertex, 1.0);
    vec4 normal = vec4(va_Normal, 0.0);
    if (skinned != 0)
    {
        mat4 skin = skinMatrix(va_Joints, va_Weights);
        position = skin * position;
        normal = skin * normal;
    }
    vec4 eye = modelViewMatrix * position;
    eyePosition = eye.xyz;
    eyeNormal = normalize((normalMatrix * normal).xyz);
    worldPosition = (modelMatrix * position).xyz;
    if (textureMappingMode == 1)
        texCoord = eyeNormal.xy * 0.5 + 0.5;
    else
        texCoord = (textureMatrix * vec3(va_Texcoord, 1.0)).xy;
    vec4 clip = projectionMatrix * eye;
    if (vertexSnapping != 0 && clip.w > 0.0)
    {
        const vec2 grid = vec2(160.0, 120.0);
        clip.xy = floor(clip.xy / clip.w * grid + 0.5) / grid * clip.w;
    }
    gl_Position = clip;
}
