// The G-buffer as the screen-space passes read it: base colour on unit 0,
// depth on 1, view-space normal on 2, material terms (1, roughness, metallic,
// subsurface) on 3. Positions are rebuilt in view space from the depth.
uniform sampler2D colorBuffer;
uniform sampler2D depthBuffer;
uniform sampler2D normalBuffer;
uniform sampler2D pbrBuffer;

uniform mat4 viewMatrix;
uniform mat4 invViewMatrix;
uniform mat4 projectionMatrix;
uniform mat4 invProjectionMatrix;
uniform vec2 resolution;
uniform float zNear;
uniform float zFar;

// Where the fragment lies in the G-buffer (0..1).
vec2 screenCoord()
{
    return gl_FragCoord.xy / max(resolution, vec2(1.0));
}

vec3 eyePositionAt(vec2 uv, float depth)
{
    vec4 clip = vec4(uv * 2.0 - 1.0, depth * 2.0 - 1.0, 1.0);
    vec4 eye = invProjectionMatrix * clip;
    return eye.xyz / eye.w;
}
