#version 430 core

// A solid colour (diffuseFunc 0) or the texture (diffuseFunc 1), its alpha
// scaled by the opacity. Colours are written as given: no profile conversion.

in vec2 texCoord;

uniform sampler2D diffuseTexture;
uniform vec4 diffuseVector;
uniform int diffuseFunc;
uniform float opacity;

out vec4 fragColor;

void main()
{
    vec4 color = diffuseFunc == 1 ? texture(diffuseTexture, texCoord) : diffuseVector;
    fragColor = vec4(color.rgb, color.a * opacity);
}
