// Lighting shared by the deferred and forward shaders (linear colour). The
// light passes add with (one, one) and write alpha 0, so the radiance keeps
// alpha 1 on surfaces and 0 on the background.
//
// One light of colour c and energy e seen under the unit direction L adds
//     (kd · albedo + π · specular) · c · e · max(N·L, 0)
// with the GGX microfacet specular D·G·F / (4 (N·V)(N·L)), Schlick's Fresnel
// from F0 = mix(0.04, albedo, metallic), Smith-Schlick geometry with
// k = (roughness + 1)² / 8 and kd = (1 − F)(1 − metallic): a white matte
// surface facing a light of energy 1 reflects its colour.
const float PI = 3.14159265359;

vec3 fresnelSchlick(float cosTheta, vec3 f0)
{
    return f0 + (1.0 - f0) * pow(clamp(1.0 - cosTheta, 0.0, 1.0), 5.0);
}

vec3 fresnelSchlickRoughness(float cosTheta, vec3 f0, float roughness)
{
    return f0 + (max(vec3(1.0 - roughness), f0) - f0) * pow(clamp(1.0 - cosTheta, 0.0, 1.0), 5.0);
}

float distributionGGX(float NH, float roughness)
{
    float a = roughness * roughness;
    float a2 = a * a;
    float d = NH * NH * (a2 - 1.0) + 1.0;
    return a2 / max(PI * d * d, 1e-7);
}

float geometrySmith(float NV, float NL, float roughness)
{
    float k = (roughness + 1.0) * (roughness + 1.0) / 8.0;
    return (NV / (NV * (1.0 - k) + k)) * (NL / (NL * (1.0 - k) + k));
}

vec3 lightRadiance(vec3 N, vec3 V, vec3 L, vec3 albedo, float roughness, float metallic, vec3 radiance,
                   float diffuseFactor, float specularFactor)
{
    float NL = max(dot(N, L), 0.0);
    if (NL <= 0.0) return vec3(0.0);
    vec3 H = normalize(V + L);
    float NV = max(dot(N, V), 1e-4);
    float NH = max(dot(N, H), 0.0);
    float HV = max(dot(H, V), 0.0);
    vec3 f0 = mix(vec3(0.04), albedo, metallic);
    vec3 F = fresnelSchlick(HV, f0);
    vec3 specular = distributionGGX(NH, roughness) * geometrySmith(NV, NL, roughness) * F / max(4.0 * NV * NL, 1e-4);
    vec3 kd = (1.0 - F) * (1.0 - metallic);
    return (kd * albedo * diffuseFactor + PI * specular * specularFactor) * radiance * NL;
}

// 0 before fogStart, 1 from fogEnd on; no fog for an empty range.
float fogFactor(float distance, float fogStart, float fogEnd)
{
    if (fogEnd <= fogStart) return 0.0;
    return clamp((distance - fogStart) / (fogEnd - fogStart), 0.0, 1.0);
}

// Windowed inverse-square falloff: 1 / (d² + 1), brought smoothly to 0 at the radius.
float attenuation(float distance, float radius)
{
    if (radius <= 0.0) return 0.0;
    float x = distance / radius;
    float window = clamp(1.0 - x * x * x * x, 0.0, 1.0);
    return window * window / (distance * distance + 1.0);
}

// Equirectangular look-up of a world direction (y up).
vec2 equirectCoord(vec3 dir)
{
    vec3 d = normalize(dir);
    return vec2(atan(d.z, d.x) / (2.0 * PI) + 0.5, acos(clamp(d.y, -1.0, 1.0)) / PI);
}

// Henyey-Greenstein phase function.
float phaseHG(float cosTheta, float g)
{
    float g2 = g * g;
    return (1.0 - g2) / (4.0 * PI * pow(max(1.0 + g2 - 2.0 * g * cosTheta, 1e-4), 1.5));
}
