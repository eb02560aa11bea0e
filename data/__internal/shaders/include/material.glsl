// A material's surface at a fragment, for the shaders that draw geometry:
// base colour (unit 0), normal (1), roughness-metallic (2), emission (3) and
// height (4) textures, each with a flag that says whether it is bound.
uniform sampler2D baseColorTexture;
uniform int hasBaseColorTexture;
uniform vec4 baseColorFactor;
uniform sampler2D normalTexture;
uniform int hasNormalTexture;
uniform int useNormalTexture;
uniform vec3 normalFactor;
uniform float normalYSign;
uniform sampler2D roughnessMetallicTexture;
uniform int hasRoughnessMetallicTexture;
uniform vec4 pbrFactor;
uniform sampler2D emissionTexture;
uniform int hasEmissionTexture;
uniform vec4 emissionFactor;
uniform float emissionEnergy;
uniform sampler2D heightTexture;
uniform int hasHeightTexture;
uniform int parallaxMode;
uniform float heightFactor;
uniform float parallaxScale;
uniform float parallaxBias;
uniform int linearColor;
uniform int sphericalNormal;
uniform int textureMappingMode;
uniform float alphaTestThreshold;

// Tangent frame from screen derivatives (no tangent attribute needed).
mat3 cotangentFrame(vec3 N, vec3 p, vec2 uv)
{
    vec3 dp1 = dFdx(p);
    vec3 dp2 = dFdy(p);
    vec2 duv1 = dFdx(uv);
    vec2 duv2 = dFdy(uv);
    vec3 dp2perp = cross(dp2, N);
    vec3 dp1perp = cross(N, dp1);
    vec3 T = dp2perp * duv1.x + dp1perp * duv2.x;
    vec3 B = dp2perp * duv1.y + dp1perp * duv2.y;
    float invmax = inversesqrt(max(max(dot(T, T), dot(B, B)), 1e-20));
    return mat3(T * invmax, B * invmax, N);
}

// Texture coordinates moved by the height map: 1 simple offset, 2 occlusion mapping.
vec2 parallaxCoord(vec2 uv, vec3 tangentView)
{
    if (hasHeightTexture == 0 || parallaxMode == 0) return uv;
    vec3 v = normalize(tangentView);
    if (parallaxMode == 1) {
        float h = texture(heightTexture, uv).r * heightFactor;
        return uv + (h * parallaxScale + parallaxBias) * v.xy;
    }
    const int layers = 16;
    float layerDepth = 1.0 / float(layers);
    vec2 step = v.xy / max(v.z, 0.05) * parallaxScale * heightFactor / float(layers);
    vec2 coord = uv;
    float depth = 0.0;
    float sampleDepth = 1.0 - texture(heightTexture, coord).r;
    for (int i = 0; i < layers && depth < sampleDepth; ++i) {
        coord -= step;
        depth += layerDepth;
        sampleDepth = 1.0 - texture(heightTexture, coord).r;
    }
    return coord;
}

vec3 toLinear(vec3 c)
{
    return linearColor == 1 ? c : pow(max(c, vec3(0.0)), vec3(2.2));
}

struct Surface {
    vec4 color;     // linear base colour, alpha × opacity
    vec3 normal;    // view space
    float roughness;
    float metallic;
    vec3 emission;  // linear, × energy
};

// The side of the surface a fragment shows: its triangle's facing, unless the
// including shader says otherwise before the include. A decal's fragments come
// from the far side of its box, which says nothing about the surface it paints.
#ifndef MATERIAL_FRONT_FACING
#define MATERIAL_FRONT_FACING gl_FrontFacing
#endif

Surface materialSurface(vec3 eyePosition, vec3 eyeNormal, vec2 uv, float opacity)
{
    Surface s;
    // The back of a double-sided surface is the front turned over: its whole
    // tangent frame reverses. The derivative frame below, built around the
    // reversed N, comes out with T and B unchanged, so those are turned here.
    float side = MATERIAL_FRONT_FACING ? 1.0 : -1.0;
    vec3 N = normalize(eyeNormal) * side;
    if (sphericalNormal == 1) {
        vec2 p = uv * 2.0 - 1.0;
        N = normalize(vec3(p, sqrt(max(1.0 - dot(p, p), 0.0))));
    }
    if (textureMappingMode == 1) uv = N.xy * 0.5 + 0.5;
    mat3 tbn = cotangentFrame(N, eyePosition, uv);
    tbn[0] *= side;
    tbn[1] *= side;
    uv = parallaxCoord(uv, transpose(tbn) * normalize(-eyePosition));
    vec4 base = baseColorFactor;
    if (hasBaseColorTexture == 1) base *= texture(baseColorTexture, uv);
    s.color = vec4(toLinear(base.rgb), base.a * opacity);
    // Without a normal texture the normal factor is the tangent-space normal.
    vec3 tn = normalFactor;
    if (hasNormalTexture == 1 && useNormalTexture == 1) {
        tn = texture(normalTexture, uv).xyz * 2.0 - 1.0;
        tn.y *= normalYSign;
    }
    if (dot(tn, tn) > 0.0) N = normalize(tbn * tn);
    s.normal = N;
    vec4 pbr = pbrFactor;
    if (hasRoughnessMetallicTexture == 1) {
        vec4 t = texture(roughnessMetallicTexture, uv);
        pbr.y *= t.g;
        pbr.z *= t.b;
    }
    s.roughness = clamp(pbr.y, 0.02, 1.0);
    s.metallic = clamp(pbr.z, 0.0, 1.0);
    vec3 e = emissionFactor.rgb;
    if (hasEmissionTexture == 1) e *= texture(emissionTexture, uv).rgb;
    s.emission = toLinear(e) * emissionEnergy;
    return s;
}
