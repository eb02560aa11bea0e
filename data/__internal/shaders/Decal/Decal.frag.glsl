#version 430 core

// A decal: a unit box (−1..1) whose contents are projected down its Y axis
// onto the G-buffer surfaces inside it. The surface position comes from the
// G-buffer's depth (unit 0); the pass has depth writes and the depth test
// off, and the outputs the material does not want are masked by the shader,
// which also sends the material's four output switches (1 on, 0 off): a
// decal that writes none of its targets is discarded at once. Velocity and
// radiance (draw buffers 4 and 5) are not written here: the shader masks them.
//
// The shader's bind culls the box's near side, so that every pixel the box
// covers is painted once, from outside the box or inside it, and when the
// near plane cuts away its near side. The decal's surface faces along its Y
// axis, though its fragments come from the box's back faces.

#define MATERIAL_FRONT_FACING true
#include <material.glsl>

uniform sampler2D depthBuffer;
uniform mat4 modelViewMatrix;
uniform mat4 projectionMatrix;
uniform mat4 invProjectionMatrix;
uniform mat4 normalMatrix;
uniform mat4 viewMatrix;
uniform mat4 invViewMatrix;
uniform mat4 invModelMatrix;
uniform mat3 textureMatrix;
uniform vec2 resolution;
uniform float opacity;
uniform int outputColor;
uniform int outputNormal;
uniform int outputPBR;
uniform int outputEmission;

layout(location = 0) out vec4 fragColor;
layout(location = 1) out vec4 fragNormal;
layout(location = 2) out vec4 fragPBR;
layout(location = 3) out vec4 fragEmission;

void main()
{
    if (outputColor == 0 && outputNormal == 0 && outputPBR == 0 && outputEmission == 0) discard;
    vec2 uv = gl_FragCoord.xy / max(resolution, vec2(1.0));
    float depth = texture(depthBuffer, uv).r;
    if (depth >= 1.0) discard;
    vec4 clip = vec4(uv * 2.0 - 1.0, depth * 2.0 - 1.0, 1.0);
    vec4 eye4 = invProjectionMatrix * clip;
    vec3 eye = eye4.xyz / eye4.w;
    vec3 local = (invModelMatrix * (invViewMatrix * vec4(eye, 1.0))).xyz;
    if (any(greaterThan(abs(local), vec3(1.0)))) discard;
    vec2 decalCoord = (textureMatrix * vec3(local.xz * 0.5 + 0.5, 1.0)).xy;
    vec3 up = normalize((normalMatrix * vec4(0.0, 1.0, 0.0, 0.0)).xyz);
    Surface s = materialSurface(eye, up, decalCoord, opacity);
    if (s.color.a < alphaTestThreshold) discard;
    fragColor = vec4(s.color.rgb, s.color.a);
    fragNormal = vec4(s.normal, s.color.a);
    fragPBR = vec4(1.0, s.roughness, s.metallic, s.color.a);
    fragEmission = vec4(s.emission, s.color.a);
}
