#version 430 core

// Colour grading: the colour matrix on (r, g, b, 1), then (mode not 0) the
// look-up table: a 64³ volume (lutIs3D) or the 512 × 512 picture of 8 × 8
// tiles, one per blue step, red along x and green along y inside a tile.

in vec2 texCoord;

uniform sampler2D colorBuffer;
uniform sampler2D lookupTable2D;
uniform sampler3D lookupTable3D;
uniform vec2 resolution;
uniform int mode;
uniform int lutIs3D;
uniform mat4 colorMatrix;

out vec4 fragColor;

vec3 lookup2D(vec3 c)
{
    float blue = c.b * 63.0;
    float b0 = floor(blue);
    float b1 = min(b0 + 1.0, 63.0);
    vec2 inTile = (c.rg * 63.0 + 0.5) / 512.0;
    vec2 tile0 = vec2(mod(b0, 8.0), floor(b0 / 8.0)) * (64.0 / 512.0);
    vec2 tile1 = vec2(mod(b1, 8.0), floor(b1 / 8.0)) * (64.0 / 512.0);
    vec3 s0 = texture(lookupTable2D, tile0 + inTile).rgb;
    vec3 s1 = texture(lookupTable2D, tile1 + inTile).rgb;
    return mix(s0, s1, blue - b0);
}

void main()
{
    vec4 c = texture(colorBuffer, texCoord);
    vec3 graded = (colorMatrix * vec4(c.rgb, 1.0)).rgb;
    if (mode != 0)
    {
        graded = clamp(graded, 0.0, 1.0);
        if (lutIs3D != 0)
            graded = texture(lookupTable3D, graded * (63.0 / 64.0) + 0.5 / 64.0).rgb;
        else
            graded = lookup2D(graded);
    }
    fragColor = vec4(graded, c.a);
}
