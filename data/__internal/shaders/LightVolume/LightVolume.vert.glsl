#version 430 core

// Volumes drawn over the G-buffer (light spheres, decal and probe boxes): only
// the position matters, the fragment shaders find their pixel from gl_FragCoord.

layout(location = 0) in vec3 va_Vertex;

uniform mat4 modelViewMatrix;
uniform mat4 projectionMatrix;

void main()
{
    gl_Position = projectionMatrix * (modelViewMatrix * vec4(va_Vertex, 1.0));
}
