// The sun's light that the air scatters towards the camera between the camera
// and a point seen at eye (view space), shared by the sun light and forward
// shaders: the light reaching `samples` points spread along the way (shadowAt
// of each, 1 lit and 0 in shadow), averaged, times the density and the
// Henyey-Greenstein phase of the angle between the view ray and the light.
// With dithering the points move by a per-pixel hash that changes with time;
// without it they sit in the middle of their steps.
//
// Include after lighting.glsl and after the shader's own float shadowAt(vec3 eye).

float scatteringHash(vec2 p, float time)
{
    return fract(sin(dot(p, vec2(12.9898, 78.233)) + time) * 43758.5453);
}

vec3 scatteredSunlight(vec3 eye, vec3 L, vec3 radiance, float density, int samples, float anisotropy,
                       bool dither, float time)
{
    int n = clamp(samples, 1, 64);
    float offset = dither ? scatteringHash(gl_FragCoord.xy, time) : 0.5;
    float lit = 0.0;
    for (int i = 0; i < n; ++i) {
        vec3 p = eye * ((float(i) + offset) / float(n));
        lit += shadowAt(p);
    }
    float cosTheta = dot(normalize(eye), -L);
    return radiance * (lit / float(n) * density * phaseHG(cosTheta, anisotropy));
}
