#version 430 core

// Casters around a point light into one hemisphere of its dual-paraboloid map
// (direction 1 the front, towards +Z; -1 the back). Depth is the distance
// from the light over zFar; the other hemisphere is clipped away.

layout(location = 0) in vec3 va_Vertex;
layout(location = 3) in uvec4 va_Joints;
layout(location = 4) in vec4 va_Weights;

uniform mat4 modelMatrix;
uniform vec3 lightPosition;
uniform float zFar;
uniform float direction;
uniform int skinned;
#include <skinning.glsl>

out float hemisphere;

void main()
{
    vec4 position = vec4(va_Vertex, 1.0);
    if (skinned == 1) {
        mat4 skin = skinMatrix(va_Joints, va_Weights);
        position = skin * position;
    }
    vec3 v = (modelMatrix * position).xyz - lightPosition.xyz;
    float len = length(v);
    vec3 p = v / max(len, 1e-6);
    p.z *= direction;
    hemisphere = p.z;
    vec2 xy = p.xy / (1.0 + max(p.z, 0.0));
    if (direction < 0.0) xy.x = -xy.x;
    gl_Position = vec4(xy, clamp(len / zFar, 0.0, 1.0) * 2.0 - 1.0, 1.0);
}
