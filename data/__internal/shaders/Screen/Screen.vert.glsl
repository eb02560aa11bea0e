#version 430 core

// The vertex shader of screen-space passes over the ScreenSurface quad: its
// positions run 0..1 with y growing downwards, so y is flipped on the way to
// clip space; the triangles then face forwards and the texture's top row
// (t = 1) lands at the top of the target.

layout(location = 0) in vec2 va_Vertex;
layout(location = 1) in vec2 va_Texcoord;

out vec2 texCoord;

void main()
{
    texCoord = va_Texcoord;
    gl_Position = vec4(2.0 * va_Vertex.x - 1.0, 1.0 - 2.0 * va_Vertex.y, 0.0, 1.0);
}
