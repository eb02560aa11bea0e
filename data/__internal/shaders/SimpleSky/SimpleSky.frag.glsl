#version 430 core

// Sky: the cube map in the view direction (mode 2), the 2D texture (mode 1)
// or the colour (mode 0), gamma-decoded (2.2) when gammaCorrection is set,
// times the energy.

in vec3 worldDirection;
in vec2 texCoord;

uniform int gammaCorrection;
uniform float energy;
uniform int skyMode;
uniform vec4 skyColor;
uniform sampler2D skyTexture;
uniform samplerCube skyCubemap;

out vec4 fragColor;

void main()
{
    vec4 c = skyColor;
    if (skyMode == 2)
        c = texture(skyCubemap, normalize(worldDirection));
    else if (skyMode == 1)
        c = texture(skyTexture, texCoord);
    vec3 rgb = gammaCorrection != 0 ? pow(max(c.rgb, vec3(0.0)), vec3(2.2)) : c.rgb;
    fragColor = vec4(rgb * energy, 1.0);
}
