#version 430 core

// One face of a cube map prefiltered for a roughness: GGX importance sampling
// around the texel's direction (view = normal), 2^sampleCountLog2 samples,
// alpha = roughness^roughnessExponent, each sample read from the source level
// whose texel matches the sample's solid angle, plus lodBias. At roughness 0
// the source is read in the texel's direction.

in vec2 texCoord;

uniform samplerCube sourceCubemap;
uniform float resolution;
uniform int faceIndex;
uniform float roughness;
uniform float lodBias;
uniform float sampleCountLog2;
uniform float roughnessExponent;

out vec4 fragColor;

const float PI = 3.14159265358979;

// The direction of face texel (s, t) as cube-map sampling defines it.
vec3 faceDirection(int face, vec2 st)
{
    float sc = 2.0 * st.x - 1.0;
    float tc = 2.0 * st.y - 1.0;
    if (face == 0) return vec3(1.0, -tc, -sc);
    if (face == 1) return vec3(-1.0, -tc, sc);
    if (face == 2) return vec3(sc, 1.0, tc);
    if (face == 3) return vec3(sc, -1.0, -tc);
    if (face == 4) return vec3(sc, -tc, 1.0);
    return vec3(-sc, -tc, -1.0);
}

vec2 hammersley(uint i, uint n)
{
    uint bits = bitfieldReverse(i);
    return vec2(float(i) / float(n), float(bits) * 2.3283064365386963e-10);
}

void main()
{
    vec3 n = normalize(faceDirection(faceIndex, texCoord));
    if (roughness <= 0.0) {
        fragColor = vec4(textureLod(sourceCubemap, n, 0.0).rgb, 1.0);
        return;
    }
    float alpha = pow(roughness, roughnessExponent);
    float a2 = alpha * alpha;
    uint count = uint(exp2(clamp(floor(sampleCountLog2), 0.0, 14.0)));
    vec3 up = abs(n.z) < 0.999 ? vec3(0.0, 0.0, 1.0) : vec3(1.0, 0.0, 0.0);
    vec3 tangentX = normalize(cross(up, n));
    vec3 tangentY = cross(n, tangentX);
    float texelSolidAngle = 4.0 * PI / (6.0 * resolution * resolution);

    vec3 color = vec3(0.0);
    float weight = 0.0;
    for (uint i = 0u; i < count; ++i) {
        vec2 xi = hammersley(i, count);
        float phi = 2.0 * PI * xi.x;
        float cosTheta = sqrt((1.0 - xi.y) / (1.0 + (a2 - 1.0) * xi.y));
        float sinTheta = sqrt(1.0 - cosTheta * cosTheta);
        vec3 h = normalize(tangentX * (sinTheta * cos(phi)) + tangentY * (sinTheta * sin(phi)) + n * cosTheta);
        vec3 l = 2.0 * dot(n, h) * h - n;
        float nDotL = dot(n, l);
        if (nDotL <= 0.0) continue;
        float nDotH = max(dot(n, h), 0.0);
        float denominator = nDotH * nDotH * (a2 - 1.0) + 1.0;
        float distribution = a2 / (PI * denominator * denominator);
        // With view = normal, the pdf of l is D(h) / 4.
        float pdf = distribution * 0.25 + 0.0001;
        float sampleSolidAngle = 1.0 / (float(count) * pdf + 0.0001);
        float level = max(0.5 * log2(sampleSolidAngle / texelSolidAngle) + lodBias, 0.0);
        color += textureLod(sourceCubemap, l, level).rgb * nDotL;
        weight += nDotL;
    }
    fragColor = vec4(color / max(weight, 0.0001), 1.0);
}
