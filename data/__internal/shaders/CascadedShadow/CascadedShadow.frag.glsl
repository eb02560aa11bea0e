#version 430 core

// Depth only; texels of an alpha-tested base colour below the threshold cast no shadow.

in vec2 texCoord;

uniform sampler2D baseColorTexture;
uniform int hasBaseColorTexture;
uniform vec4 baseColorFactor;
uniform float opacity;
uniform float alphaTestThreshold;

void main()
{
    if (hasBaseColorTexture == 1 &&
        texture(baseColorTexture, texCoord).a * baseColorFactor.a * opacity < alphaTestThreshold)
        discard;
}
