#version 430 core

// The particle's colour (the material's base colour factor), times the base
// colour texture when there is one; alpha scaled by the opacity.

in vec2 texCoord;

uniform sampler2D diffuseTexture;
uniform int diffuseFunc;
uniform vec4 diffuseVector;
uniform float opacity;

out vec4 fragColor;

void main()
{
    vec4 color = diffuseVector;
    if (diffuseFunc == 1)
        color *= texture(diffuseTexture, texCoord);
    color.a *= opacity;
    fragColor = color;
}
