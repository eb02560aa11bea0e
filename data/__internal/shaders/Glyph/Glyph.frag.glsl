#version 430 core
// The glyph's coverage (the texture's second channel) as the alpha of its colour.

in vec2 texCoord;

uniform sampler2D glyphTexture;
uniform vec4 glyphColor;

out vec4 fragColor;

void main()
{
    float coverage = texture(glyphTexture, texCoord).g;
    fragColor = vec4(glyphColor.rgb, glyphColor.a * coverage);
}
