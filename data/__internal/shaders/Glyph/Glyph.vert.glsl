#version 430 core
// One glyph: the unit quad placed at glyphPosition and scaled to the glyph's
// bitmap, in the coordinates of the model-view matrix.

layout(location = 0) in vec2 va_Vertex;
layout(location = 1) in vec2 va_Texcoord;

uniform mat4 modelViewMatrix;
uniform mat4 projectionMatrix;
uniform vec2 glyphPosition;
uniform vec2 glyphScale;
uniform vec2 glyphTexcoordScale;

out vec2 texCoord;

void main()
{
    texCoord = va_Texcoord * glyphTexcoordScale;
    vec2 position = glyphPosition + va_Vertex * glyphScale;
    gl_Position = projectionMatrix * modelViewMatrix * vec4(position, 0.0, 1.0);
}
