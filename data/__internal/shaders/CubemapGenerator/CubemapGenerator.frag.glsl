#version 430 core

// One face of a cube map from an equirectangular picture (longitude along u,
// latitude along v, v = 0 at the top row). faceMatrix turns the view straight
// down +Z into the view down the face; the face's texel (s, t) looks along
// faceMatrix * (2s - 1, 1 - 2t, 1).

in vec2 texCoord;

uniform sampler2D sourceTexture;
uniform mat4 faceMatrix;

out vec4 fragColor;

const float PI = 3.14159265358979;

void main()
{
    vec3 local = normalize(vec3(2.0 * texCoord.x - 1.0, 1.0 - 2.0 * texCoord.y, 1.0));
    vec3 d = (faceMatrix * vec4(local, 0.0)).xyz;
    float u = (atan(d.x, d.z) + PI) / (2.0 * PI);
    float v = acos(clamp(d.y, -1.0, 1.0)) / PI;
    fragColor = texture(sourceTexture, vec2(u, v));
}
