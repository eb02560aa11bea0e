#version 430 core

in vec3 eyeNormal;
in vec2 texCoord;

out vec4 fragColor;

void main()
{
    vec3 n = normalize(eyeNormal);
    float light = 0.25 + 0.75 * clamp(abs(n.z), 0.0, 1.0);
    fragColor = vec4(vec3(0.5 * light), 1.0);
}
