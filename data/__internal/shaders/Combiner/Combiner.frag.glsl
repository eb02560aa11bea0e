#version 430 core

// Packs four single-channel maps into one texture: output channel k is the red
// channel of source k, or defaultValue k when that source is absent.

in vec2 texCoord;

uniform sampler2D source0;
uniform sampler2D source1;
uniform sampler2D source2;
uniform sampler2D source3;
uniform float defaultValue0;
uniform float defaultValue1;
uniform float defaultValue2;
uniform float defaultValue3;
uniform int present0;
uniform int present1;
uniform int present2;
uniform int present3;

out vec4 fragColor;

void main()
{
    fragColor = vec4(
        present0 != 0 ? texture(source0, texCoord).r : defaultValue0,
        present1 != 0 ? texture(source1, texCoord).r : defaultValue1,
        present2 != 0 ? texture(source2, texCoord).r : defaultValue2,
        present3 != 0 ? texture(source3, texCoord).r : defaultValue3);
}
