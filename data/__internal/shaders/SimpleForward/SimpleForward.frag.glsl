#version 430 core

// The simple forward renderer's lighting: the base colour (its factor, times
// the texture when there is one) lit by ambient light, the sun and up to 8
// lights (Lambert diffuse and a Blinn-Phong highlight scaled by the gloss),
// with optional cel shading, rim light and a blob shadow around shadowCenter,
// plus emission, then fog and the debug highlight. Colours are used as given.

in vec3 eyePosition;
in vec3 eyeNormal;
in vec3 worldPosition;
in vec2 texCoord;

struct Light
{
    vec4 position;   // view space
    vec4 direction;  // the light's Z axis, view space
    vec4 color;
    vec4 params;     // kind (2 sun, 1 spot, 0 point), radius, cos outer, cos inner
    vec4 factors;    // energy, two further factors, 0
};

layout(std140) uniform Lights
{
    Light lights[8];
};

uniform float opacity;
uniform float alphaTestThreshold;
uniform vec3 sunDirection;
uniform vec4 sunColor;
uniform float sunEnergy;
uniform int numFixedLights;
uniform int shaded;
uniform float gloss;
uniform int fogEnabled;
uniform vec4 fogColor;
uniform float fogStart;
uniform float fogEnd;
uniform vec4 ambientColor;
uniform float ambientEnergy;
uniform sampler2D diffuseTexture;
uniform vec4 diffuseVector;
uniform int diffuseFunc;
uniform sampler2D emissionTexture;
uniform vec4 emissionFactor;
uniform int emissionFunc;
uniform float energy;
uniform vec3 shadowCenter;
uniform int shadowEnabled;
uniform float shadowMinRadius;
uniform float shadowMaxRadius;
uniform float shadowOpacity;
uniform int celShading;
uniform int rimLight;
uniform vec4 debugHighlightColor;
uniform float debugHighlightCoef;

out vec4 fragColor;

float diffuseTerm(float nDotL)
{
    float d = max(nDotL, 0.0);
    return celShading != 0 ? floor(d * 3.0 + 0.5) / 3.0 : d;
}

vec3 lightContribution(vec3 n, vec3 v, vec3 l, vec3 radiance, vec3 albedo)
{
    vec3 h = normalize(l + v);
    float specular = gloss * pow(max(dot(n, h), 0.0), 1.0 + gloss * 127.0);
    return radiance * (albedo * diffuseTerm(dot(n, l)) + vec3(specular));
}

void main()
{
    vec4 base = diffuseVector;
    if (diffuseFunc != 0)
    {
        vec4 texel = texture(diffuseTexture, texCoord);
        if (texel.a < alphaTestThreshold)
            discard;
        base *= texel;
    }
    vec3 emission = emissionFactor.rgb * energy;
    if (emissionFunc != 0)
        emission *= texture(emissionTexture, texCoord).rgb;

    vec3 color;
    if (shaded == 0)
        color = base.rgb;
    else
    {
        // The back of a double-sided surface faces the other way.
        vec3 n = gl_FrontFacing ? normalize(eyeNormal) : -normalize(eyeNormal);
        vec3 v = normalize(-eyePosition);
        color = base.rgb * ambientColor.rgb * ambientEnergy;
        color += lightContribution(n, v, normalize(sunDirection), sunColor.rgb * sunEnergy, base.rgb);
        for (int i = 0; i < min(numFixedLights, 8); i++)
        {
            Light light = lights[i];
            vec3 radiance = light.color.rgb * light.factors.x;
            vec3 l;
            if (light.params.x == 2.0)
                l = normalize(light.direction.xyz);
            else
            {
                vec3 toLight = light.position.xyz - eyePosition;
                float distance = length(toLight);
                l = toLight / max(distance, 1e-5);
                float falloff = clamp(1.0 - distance / max(light.params.y, 1e-5), 0.0, 1.0);
                radiance *= falloff * falloff;
                if (light.params.x == 1.0)
                {
                    // The spot shines down its -Z axis.
                    float cosAngle = dot(-l, -normalize(light.direction.xyz));
                    radiance *= smoothstep(light.params.z, max(light.params.w, light.params.z + 1e-4), cosAngle);
                }
            }
            color += lightContribution(n, v, l, radiance, base.rgb);
        }
        if (rimLight != 0)
            color += base.rgb * pow(1.0 - max(dot(n, v), 0.0), 3.0) * 0.5;
    }
    if (shadowEnabled != 0)
    {
        float d = length(worldPosition.xz - shadowCenter.xz);
        float inside = 1.0 - smoothstep(shadowMinRadius, max(shadowMaxRadius, shadowMinRadius + 1e-4), d);
        color *= 1.0 - inside * shadowOpacity;
    }
    color += emission;
    if (fogEnabled != 0)
    {
        float f = clamp((length(eyePosition) - fogStart) / max(fogEnd - fogStart, 1e-4), 0.0, 1.0);
        color = mix(color, fogColor.rgb, f);
    }
    color = mix(color, debugHighlightColor.rgb, debugHighlightCoef);
    fragColor = vec4(color, base.a * opacity);
}
