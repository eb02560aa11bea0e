/*
 * Sets up and fills the uniforms of the deferred renderer's shaders. Small parameter groups in
 * shaderparts (matrices, screen size, G-buffer units, fog, ambient, flagged textures, material
 * units, skinning, sun and cascade parameters) each make their uniforms once in a shader's
 * constructor and set them from the GraphicsState in bind. Each shader class combines the groups
 * it needs on fixed texture units. Each bindParameters returns at once when the program has no
 * name; otherwise it binds its groups and then calls the base. unbindParameters calls the base
 * first and then empties the units it used, and most shaders leave unit 0 active. One-texel depth
 * textures stand in for missing shadow maps, and the decal and probe shaders cull front faces for
 * the length of their draw.
 */
#include <corvale/render/deferredshaders.h>

#include <corvale/graphics/environment.h>
#include <corvale/graphics/gbuffer.h>
#include <corvale/graphics/light.h>
#include <corvale/graphics/material.h>
#include <corvale/graphics/shaderprogram.h>
#include <corvale/graphics/shadowmap.h>
#include <corvale/graphics/state.h>
#include <corvale/graphics/texture.h>
#include <corvale/render/screensurface.h>

#include <ostrel/math/transformation.h>
#include <ostrel/math/utils.h>

#include <algorithm>
#include <cmath>

namespace corvale {

using ostrel::Color4f;
using ostrel::Matrix3x3f;
using ostrel::Matrix4x4f;
using ostrel::Vector2f;
using ostrel::Vector3f;

namespace {

// Fog and ambient values used by Fog::bind and Ambient::bind when the state has no environment:
// grey fog from 0 to 1000 and grey ambient light.
const Color4f defaultFogColor(0.5f, 0.5f, 0.5f, 1.0f);
constexpr float defaultFogStart = 0.0f;
constexpr float defaultFogEnd = 1000.0f;
const Color4f defaultAmbientColor(0.5f, 0.5f, 0.5f, 1.0f);

// Creates the shader's parameter of type Param<T> under the given uniform name; every group below
// makes its uniforms through this or through createParameter directly.
template <class T>
shaderparts::Param<T>* param(Shader* shader, const char* name) {
    return shader->createParameter<shaderparts::Param<T>>(name);
}

// A sampler uniform fixed to its unit.
void sampler(Shader* shader, const char* name, std::int32_t unit) {
    // The unit is set once, at creation; the matching bind must put its texture on this same unit
    // every draw, or the sampler reads whatever else is bound there.
    param<std::int32_t>(shader, name)->set(unit);
}

// Every shader below builds its program through this, pairing a vertex stage that is often shared
// (geometry, screen surface, volume, cascaded shadow) with its own fragment stage.
BaseShaderProgram* load(std::string_view vertex, std::string_view fragment) {
    return loadShaderProgram(vertex, fragment);
}

Vector3f toView(const Matrix4x4f& view, const Vector3f& v, float w) {
    // w picks between a point, which the view's translation moves, and a direction, which only
    // turns. The light axis goes in with w 0, so the camera's position does not shift it; a
    // light's position goes in with w 1.
    return w != 0.0f ? view.transformPoint(v) : view.transformDirection(v);
}

// The decal and probe shaders find what their box holds in the depth buffer,
// so they draw the box's far side only: every pixel the box covers once, with
// the camera outside the box or inside it, and when the near plane cuts away
// its near side. Set at each draw, after the material's bind has set culling
// as the material asks; put back to the usual state (culling off) afterwards.
void drawFarSideOnly() {
    // Culling front faces leaves the back faces, which are the far side of a closed box from any
    // eye position, inside the box or outside it.
    gl.glEnable(GL_CULL_FACE);
    gl.glCullFace(GL_FRONT);
}

void endFarSideOnly() {
    // Cull mode goes back to back faces before culling is switched off, so a later material that
    // enables culling culls back faces again, not front faces.
    gl.glCullFace(GL_BACK);
    gl.glDisable(GL_CULL_FACE);
}

// The light's absolute Z axis (the way to the light for a sun) in view space.
Vector3f lightAxisInView(const GraphicsState& state, const Light* light) {
    // Without a light the axis is +Z in world space, which the view matrix then turns like any
    // other direction.
    const Vector3f axis = light != nullptr ? light->directionAbsolute() : Vector3f(0.0f, 0.0f, 1.0f);
    return toView(state.viewMatrix, axis, 0.0f);
}

}  // namespace

namespace shaderparts {

// Leaves the given unit active; callers that need unit 0 active afterwards select it themselves.
void bindUnit(GLenum unit, GLenum target, GLuint name) noexcept {
    gl.glActiveTexture(unit);
    gl.glBindTexture(target, name);
}

// Returns 1 only for a valid, non-cubemap, two-dimensional texture. For null, invalid, cubemap or
// other-dimension textures, it binds name 0 to the unit's 2D target and returns 0. A cubemap given
// as a base colour therefore leaves the unit empty, with its has-flag set to 0.
std::int32_t bindTexture(GLenum unit, const Texture* texture) noexcept {
    gl.glActiveTexture(unit);
    if (texture != nullptr && texture->valid() && !texture->isCubemap() && texture->dimensions() == 2) {
        // Its own filters and wrapping go with it.
        const_cast<Texture*>(texture)->bind();
        return 1;
    }
    gl.glBindTexture(GL_TEXTURE_2D, 0);
    return 0;
}

Light* sunOf(const GraphicsState& state) noexcept {
    // A material's own sun takes precedence over the environment's; null when neither has one.
    // ForwardShader::bindParameters makes the same choice inline.
    if (state.material != nullptr && state.material->sun != nullptr) return state.material->sun;
    return state.environment != nullptr ? state.environment->sun : nullptr;
}

namespace {

float fract16(double x) noexcept {
    // Fractional part of 1.6·x taken with trunc, so it keeps the sign of x: x = 1 gives 0.6, x =
    // −1 gives −0.6. The fraction is taken in double before narrowing to float, so large times
    // keep their fractional part.
    const double y = 1.6 * x;
    return static_cast<float>(y - std::trunc(y));
}

}  // namespace

Color4f wavePhases(double t) noexcept {
    // Four phases from four linear functions of t; at t = 0 they are (0, 0.32, 0.72, 0.12), the
    // last from 1.6 × 0.7 = 1.12 minus its integer part.
    return Color4f(fract16(t), fract16(0.85 * t + 0.2), fract16(0.93 * t + 0.45), fract16(1.13 * t + 0.7));
}

std::int32_t parallaxModeFor(const Material& material) noexcept {
    // No height texture means no parallax, whatever the material asks: mode 0.
    if (material.heightTexture == nullptr) return 0;
    const auto mode = static_cast<std::int32_t>(material.parallaxMode);
    if (mode == 1) return 1;
    // Mode 1 stays 1, any mode of 2 or more becomes 2, and anything below 1 becomes 0: a material
    // mode of 3 gives 2.
    return mode >= 2 ? 2 : 0;
}

void Matrices::create(Shader* shader, unsigned set) {
    // Only matrices whose bit is in the set get a uniform; the others are left null, and
    // Matrices::bind skips them. Each create assigns all nine fields, so a second create with a
    // smaller set nulls the missing ones.
    auto make = [&](unsigned bit, const char* name) {
        return (set & bit) != 0 ? param<Matrix4x4f>(shader, name) : nullptr;
    };
    modelView = make(mvMatrix, "modelViewMatrix");
    projection = make(pMatrix, "projectionMatrix");
    normal = make(nMatrix, "normalMatrix");
    view = make(vMatrix, "viewMatrix");
    invView = make(ivMatrix, "invViewMatrix");
    prevModelView = make(pmvMatrix, "prevModelViewMatrix");
    invProjection = make(ipMatrix, "invProjectionMatrix");
    model = make(mMatrix, "modelMatrix");
    invModel = make(imMatrix, "invModelMatrix");
}

void Matrices::bind(const GraphicsState& state) {
    // Each parameter gets the address of the state's own matrix member, not a copy of its current
    // value; null parameters (bits not asked for) are skipped.
    auto point = [](Param<Matrix4x4f>* p, const Matrix4x4f& m) {
        if (p != nullptr) p->setSource(&m);
    };
    point(modelView, state.modelViewMatrix);
    point(projection, state.projectionMatrix);
    point(normal, state.normalMatrix);
    point(view, state.viewMatrix);
    point(invView, state.invViewMatrix);
    point(prevModelView, state.prevModelViewMatrix);
    point(invProjection, state.invProjectionMatrix);
    point(model, state.modelMatrix);
    point(invModel, state.invModelMatrix);
}

void Screen::create(Shader* shader, bool depthRange) {
    resolution = param<Vector2f>(shader, "resolution");
    // Only shaders created with a depth range get zNear and zFar; bind tests them for null and
    // leaves them unset otherwise.
    if (depthRange) {
        zNear = param<float>(shader, "zNear");
        zFar = param<float>(shader, "zFar");
    }
}

void Screen::bind(const GraphicsState& state) {
    resolution->set(state.resolution);
    if (zNear != nullptr) zNear->set(state.zNear);
    if (zFar != nullptr) zFar->set(state.zFar);
}

void GBufferUnits::create(Shader* shader) {
    // Units 0 to 3 belong to the G-buffer in every shader that uses this group, so each of them
    // places its other textures on unit 4 and above.
    sampler(shader, "colorBuffer", 0);
    sampler(shader, "depthBuffer", 1);
    sampler(shader, "normalBuffer", 2);
    sampler(shader, "pbrBuffer", 3);
}

void GBufferUnits::bind(const GraphicsState& state) {
    // The texture names come from the state, which the passes fill from their buffers each render;
    // a name of 0 leaves that unit empty.
    bindUnit(GL_TEXTURE0, GL_TEXTURE_2D, state.colorTexture);
    bindUnit(GL_TEXTURE1, GL_TEXTURE_2D, state.depthTexture);
    bindUnit(GL_TEXTURE2, GL_TEXTURE_2D, state.normalTexture);
    bindUnit(GL_TEXTURE3, GL_TEXTURE_2D, state.pbrTexture);
}

// Called without an object by the screen and volume shaders' unbind. Empties units 0 to 3 whatever
// they held.
void GBufferUnits::unbind() {
    for (GLenum unit : {GL_TEXTURE0, GL_TEXTURE1, GL_TEXTURE2, GL_TEXTURE3}) bindUnit(unit, GL_TEXTURE_2D, 0);
    // The last call of several shaders' unbind: it leaves unit 0 active for them.
    gl.glActiveTexture(GL_TEXTURE0);
}

void Fog::create(Shader* shader) {
    color = param<Color4f>(shader, "fogColor");
    // Fog start and end are plain floats handed to the shader; nothing here checks that start lies
    // below end.
    start = param<float>(shader, "fogStart");
    end = param<float>(shader, "fogEnd");
}

void Fog::bind(const GraphicsState& state) {
    const Environment* env = state.environment;
    // Each value falls back separately to its default when the state has no environment.
    color->set(env != nullptr ? env->fogColor : defaultFogColor);
    start->set(env != nullptr ? env->fogStart : defaultFogStart);
    end->set(env != nullptr ? env->fogEnd : defaultFogEnd);
}

void Ambient::create(Shader* shader, std::int32_t texture2D, std::int32_t textureCube,
                     const char* textureName, const char* cubemapName, const char* modeName) {
    // Colour, energy and mode are always made; only the mode's name and the two sampler names are
    // chosen by the caller.
    color = param<Color4f>(shader, "ambientColor");
    energy = param<float>(shader, "ambientEnergy");
    mode = param<std::int32_t>(shader, modeName);
    // Units arrive as indices and are kept as GL unit enums for bindUnit; the environment shader
    // uses 4 and 5, the forward shader 5 and 6.
    unit2D = GL_TEXTURE0 + static_cast<GLenum>(texture2D);
    unitCube = GL_TEXTURE0 + static_cast<GLenum>(textureCube);
    sampler(shader, textureName, texture2D);
    sampler(shader, cubemapName, textureCube);
}

void Ambient::bind(const GraphicsState& state) {
    const Environment* env = state.environment;
    color->set(env != nullptr ? env->ambientColor : defaultAmbientColor);
    energy->set(env != nullptr ? env->ambientEnergy : 1.0f);
    // Both units are emptied first, so whichever one the map does not use holds no texture from an
    // earlier draw.
    bindUnit(unit2D, GL_TEXTURE_2D, 0);
    bindUnit(unitCube, GL_TEXTURE_CUBE_MAP, 0);
    Texture* map = env != nullptr ? env->ambientMap : nullptr;
    // A cubemap is accepted in any case and a non-cube map only when two-dimensional; any other
    // valid texture (three-dimensional, say) is ignored and gives mode 0.
    if (map != nullptr && map->valid() && (map->isCubemap() || map->dimensions() == 2)) {
        // The map's unit is chosen by its kind before its bind: the cube unit for a cubemap, the
        // 2D unit otherwise.
        gl.glActiveTexture(map->isCubemap() ? unitCube : unit2D);
        map->bind();
        // Mode 2 for a cubemap, 1 for a 2D map, 0 below for none or an unusable one: the shader
        // picks its sampler by this value.
        mode->set(map->isCubemap() ? 2 : 1);
    } else {
        mode->set(0);
    }
}

void Ambient::unbind() const {
    // Both units are emptied whatever mode the last bind chose.
    bindUnit(unit2D, GL_TEXTURE_2D, 0);
    bindUnit(unitCube, GL_TEXTURE_CUBE_MAP, 0);
}

void FlaggedTexture::create(Shader* shader, std::int32_t u, const char* samplerName, const char* flagName) {
    // A sampler fixed to unit u plus an integer flag that tells the shader whether a texture is
    // bound there.
    unit = GL_TEXTURE0 + static_cast<GLenum>(u);
    sampler(shader, samplerName, u);
    flag = param<std::int32_t>(shader, flagName);
}

void FlaggedTexture::bind(const Texture* texture) {
    // The flag is bindTexture's own result: 1 only when a usable 2D texture went onto the unit.
    flag->set(bindTexture(unit, texture));
}

void FlaggedTexture::bindName(GLuint name) {
    // For raw GL names such as the occlusion buffer: 0, or a name GL no longer reports as a
    // texture, leaves the unit empty with the flag 0.
    const bool exists = name != 0 && gl.glIsTexture(name) == GL_TRUE;
    bindUnit(unit, GL_TEXTURE_2D, exists ? name : 0);
    flag->set(exists ? 1 : 0);
}

void FlaggedTexture::unbind() const {
    bindUnit(unit, GL_TEXTURE_2D, 0);
}

void MaterialUnits::create(Shader* shader, const std::int32_t (&units)[5]) {
    // The five units arrive in this order: base colour, normal, roughness-metallic, emission,
    // height.
    baseColor.create(shader, units[0], "baseColorTexture", "hasBaseColorTexture");
    normal.create(shader, units[1], "normalTexture", "hasNormalTexture");
    roughnessMetallic.create(shader, units[2], "roughnessMetallicTexture", "hasRoughnessMetallicTexture");
    emission.create(shader, units[3], "emissionTexture", "hasEmissionTexture");
    height.create(shader, units[4], "heightTexture", "hasHeightTexture");
    baseColorFactor = param<Color4f>(shader, "baseColorFactor");
    useNormalTexture = param<std::int32_t>(shader, "useNormalTexture");
    normalFactor = param<Vector3f>(shader, "normalFactor");
    normalYSign = param<float>(shader, "normalYSign");
    pbrFactor = param<Color4f>(shader, "pbrFactor");
    emissionFactor = param<Color4f>(shader, "emissionFactor");
    emissionEnergy = param<float>(shader, "emissionEnergy");
    parallaxMode = param<std::int32_t>(shader, "parallaxMode");
    heightFactor = param<float>(shader, "heightFactor");
    parallaxScale = param<float>(shader, "parallaxScale");
    parallaxBias = param<float>(shader, "parallaxBias");
    textureMatrix = param<Matrix3x3f>(shader, "textureMatrix");
    alphaTestThreshold = param<float>(shader, "alphaTestThreshold");
    linearColor = param<std::int32_t>(shader, "linearColor");
    sphericalNormal = param<std::int32_t>(shader, "sphericalNormal");
    textureMappingMode = param<std::int32_t>(shader, "textureMappingMode");
}

void MaterialUnits::bind(const Material* material) {
    // A single material made with a null owner on first use, shared by every MaterialUnits.
    // Binding with no material uses its constructed values, so every uniform is still set on each
    // draw.
    static const Material* const fallback = [] {
        static Material m(nullptr);
        return &m;
    }();
    const Material& m = material != nullptr ? *material : *fallback;
    baseColor.bind(m.baseColorTexture);
    normal.bind(m.normalTexture);
    // Copies the flag normal.bind has just set, so useNormalTexture is 1 exactly when a usable
    // normal texture is on its unit.
    useNormalTexture->set(normal.flag->value);
    roughnessMetallic.bind(m.roughnessMetallicTexture);
    emission.bind(m.emissionTexture);
    height.bind(m.heightTexture);
    // The five texture binds left the height unit active; unit 0 is selected again for the code
    // that follows.
    gl.glActiveTexture(GL_TEXTURE0);
    baseColorFactor->set(m.baseColorFactor);
    normalFactor->set(m.normalFactor);
    normalYSign->set(m.invertNormalY ? -1.0f : 1.0f);
    // Packed as x = 1, y = roughness, z = metallic, w = 0: roughness 0.4 and metallic 1 give (1,
    // 0.4, 1, 0).
    pbrFactor->set(Color4f(1.0f, m.roughnessFactor, m.metallicFactor, 0.0f));
    emissionFactor->set(m.emissionFactor);
    emissionEnergy->set(m.emissionEnergy);
    parallaxMode->set(parallaxModeFor(m));
    heightFactor->set(m.heightFactor);
    parallaxScale->set(m.parallaxScale);
    parallaxBias->set(m.parallaxBias);
    textureMatrix->set(m.textureTransformation);
    alphaTestThreshold->set(m.alphaTestThreshold);
    // Booleans go to integer uniforms as 1 or 0.
    linearColor->set(m.linearColor ? 1 : 0);
    sphericalNormal->set(m.sphericalNormal ? 1 : 0);
    textureMappingMode->set(static_cast<std::int32_t>(m.textureMappingMode));
}

void MaterialUnits::unbind() const {
    // Empties the five units without changing the active unit; the shaders' unbind selects unit 0
    // afterwards where it needs it.
    for (const FlaggedTexture* t : {&baseColor, &normal, &roughnessMetallic, &emission, &height}) t->unbind();
}

void Skinning::create(Shader* shader, bool withPrevious) {
    // Current bone matrices are always made. Previous ones only with withPrevious: the geometry
    // and forward shaders, which write motion, ask for them, while the shadow casters do not.
    bones = shader->createParameter<SkinMatrixBuffer>(SkinMatrixBuffer::blockName);
    if (withPrevious)
        previousBones = shader->createParameter<SkinMatrixBuffer>(SkinMatrixBuffer::previousBlockName,
                                                                  SkinMatrixBuffer::Frame::previous);
    skinned = param<std::int32_t>(shader, "skinned");
}

void Skinning::bind(const GraphicsState& state) {
    if (previousBones != nullptr) previousBones->set(state.entityObject);
    // The previous frame's bones are set first. skinned is 1 exactly when setting the current
    // bones from the state's entity object returns true.
    skinned->set(bones->set(state.entityObject) ? 1 : 0);
}

}  // namespace shaderparts

using namespace shaderparts;

GlTexture makePlaceholderShadowTexture(std::uint32_t layers) {
    // A one-texel depth texture, with depth 1 in every layer, stands in for a light's missing
    // shadow map. With comparison LEQUAL, any reference depth of at most 1 passes, so lookups read
    // as lit. Layers 0 gives a plain 2D texture, and any other count gives a 2D array: 3 for the
    // sun's cascades, 2 for the area light's array, 0 for the spot texture.
    GlTexture texture = GlTexture::generate();
    const GLenum target = layers == 0 ? GL_TEXTURE_2D : GL_TEXTURE_2D_ARRAY;
    gl.glActiveTexture(GL_TEXTURE0);
    gl.glBindTexture(target, texture.name());
    gl.glTexParameteri(target, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    gl.glTexParameteri(target, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    gl.glTexParameteri(target, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl.glTexParameteri(target, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    gl.glTexParameteri(target, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
    gl.glTexParameteri(target, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
    // At least one value, so layers 0 still uploads its single texel; three layers upload three
    // ones.
    std::vector<float> ones(std::max<std::uint32_t>(layers, 1), 1.0f);
    if (layers == 0)
        gl.glTexImage2D(target, 0, GL_DEPTH_COMPONENT24, 1, 1, 0, GL_DEPTH_COMPONENT, GL_FLOAT, ones.data());
    else
        gl.glTexImage3D(target, 0, GL_DEPTH_COMPONENT24, 1, 1, static_cast<GLsizei>(layers), 0,
                        GL_DEPTH_COMPONENT, GL_FLOAT, ones.data());
    // Leaves unit 0 active with nothing bound to the target used.
    gl.glBindTexture(target, 0);
    return texture;
}

// ---- GeometryShader ---------------------------------------------------------------

GeometryShader::GeometryShader(ostrel::Owner* owner)
    : Shader(load(vertexPath, fragmentPath), owner, "corvale.render.deferred.GeometryShader") {
    addOwnedObject(program);
    // Includes the previous model-view matrix beside the current one; units 0 to 4 carry the
    // material's five textures.
    matrices_.create(this, mvMatrix | pMatrix | nMatrix | vMatrix | ivMatrix | pmvMatrix);
    material_.create(this, {0, 1, 2, 3, 4});
    skinning_.create(this, true);
    opacity_ = param<float>(this, "opacity");
    shaderFloatA_ = param<float>(this, "shaderFloatA");
    shaderFloatB_ = param<float>(this, "shaderFloatB");
    subsurface_ = param<float>(this, "subsurfaceScattering");
}

void GeometryShader::bindParameters(GraphicsState* state) {
    // Without a program name (a failed load) nothing is bound, and the base bind is not called
    // either.
    if (programName() == 0) return;
    matrices_.bind(*state);
    material_.bind(state->material);
    skinning_.bind(*state);
    const Material* m = state->material;
    // The material's opacity times the state's: 0.5 and 0.5 give 0.25; without a material the
    // state's opacity alone.
    opacity_->set((m != nullptr ? m->opacity : 1.0f) * state->opacity);
    shaderFloatA_->set(state->shaderFloatA);
    shaderFloatB_->set(state->shaderFloatB);
    subsurface_->set(m != nullptr ? m->subsurfaceScattering : 0.0f);
    Shader::bindParameters(state);
}

void GeometryShader::unbindParameters(GraphicsState* state) {
    // The base unbind runs first and runs even when the program has no name; the texture units are
    // emptied only for a named program.
    Shader::unbindParameters(state);
    if (programName() == 0) return;
    material_.unbind();
    gl.glActiveTexture(GL_TEXTURE0);
}

// ---- TerrainGeometryShader ----------------------------------------------------------

TerrainGeometryShader::TerrainGeometryShader(ostrel::Owner* owner)
    : Shader(load(GeometryShader::vertexPath, fragmentPath), owner,
             "corvale.render.deferred.TerrainGeometryShader") {
    // Shares GeometryShader's vertex stage. Texture matrix, texture scale and skinned get fixed
    // values here (identity, 1, 0), as bindParameters never sets them again.
    addOwnedObject(program);
    matrices_.create(this, mvMatrix | pMatrix | nMatrix | vMatrix | ivMatrix | pmvMatrix);
    textureMatrix_ = param<Matrix3x3f>(this, "textureMatrix");
    textureMatrix_->set(Matrix3x3f::identity());
    textureScale_ = param<float>(this, "textureScale");
    textureScale_->set(1.0f);
    shaderFloatA_ = param<float>(this, "shaderFloatA");
    skinned_ = param<std::int32_t>(this, "skinned");
    skinned_->set(0);
}

void TerrainGeometryShader::bindParameters(GraphicsState* state) {
    // Binds no material: only matrices and shaderFloatA change per draw.
    if (programName() == 0) return;
    matrices_.bind(*state);
    shaderFloatA_->set(state->shaderFloatA);
    Shader::bindParameters(state);
}

// ---- TerrainTextureLayerShader --------------------------------------------------------

TerrainTextureLayerShader::TerrainTextureLayerShader(ostrel::Owner* owner)
    : Shader(load(ScreenSurface::vertexShaderPath, fragmentPath), owner,
             "corvale.render.deferred.TerrainTextureLayerShader") {
    // Draws over the screen surface. Units: 0 terrain normals, 1 terrain texture coordinates, 2
    // mask, 3 to 7 the layer material (see below).
    addOwnedObject(program);
    matrices_.create(this, vMatrix | ivMatrix | pMatrix | ipMatrix);
    screen_.create(this);
    sampler(this, "terrainNormalBuffer", 0);
    sampler(this, "terrainTexcoordBuffer", 1);
    mask_.create(this, 2, "maskTexture", "hasMaskTexture");
    // Base colour 3, normal 4, roughness-metallic 6, emission 7, height 5.
    material_.create(this, {3, 4, 6, 7, 5});
    maskFactor_ = param<float>(this, "maskFactor");
    opacity_ = param<float>(this, "opacity");
}

void TerrainTextureLayerShader::bindParameters(GraphicsState* state) {
    if (programName() == 0) return;
    matrices_.bind(*state);
    screen_.bind(*state);
    // The terrain normals come from the state's normalTexture and the coordinates from its
    // auxTexture, on units 0 and 1 matching the samplers above.
    bindUnit(GL_TEXTURE0, GL_TEXTURE_2D, state->normalTexture);
    bindUnit(GL_TEXTURE1, GL_TEXTURE_2D, state->auxTexture);
    const Material* m = state->material;
    mask_.bind(m != nullptr ? m->maskTexture : nullptr);
    // Without a material, no mask texture and a mask factor of 1.
    maskFactor_->set(m != nullptr ? m->maskFactor : 1.0f);
    material_.bind(m);
    // The layer's own opacity: the state's is not applied to layers.
    opacity_->set(m != nullptr ? m->opacity : 1.0f);
    // MaterialUnits::bind has already selected unit 0 at its end; it stays active for the base
    // bind.
    gl.glActiveTexture(GL_TEXTURE0);
    Shader::bindParameters(state);
}

void TerrainTextureLayerShader::unbindParameters(GraphicsState* state) {
    Shader::unbindParameters(state);
    if (programName() == 0) return;
    // Units 1 to 7 are emptied by the three calls here, and unit 0 last, which also leaves it
    // active.
    bindUnit(GL_TEXTURE1, GL_TEXTURE_2D, 0);
    mask_.unbind();
    material_.unbind();
    bindUnit(GL_TEXTURE0, GL_TEXTURE_2D, 0);
}

// ---- DecalShader ---------------------------------------------------------------------

DecalShader::DecalShader(GBuffer* gbuffer, ostrel::Owner* owner)
    : Shader(load(deferredshaders::volumeVertexPath, fragmentPath), owner,
             "corvale.render.deferred.DecalShader"),
      gbuffer(gbuffer) {
    // Units: 0 the G-buffer's depth, then base colour 1, normal 2, height 3, roughness-metallic 4,
    // emission 5.
    addOwnedObject(program);
    matrices_.create(this, mvMatrix | pMatrix | ipMatrix | nMatrix | vMatrix | ivMatrix | imMatrix);
    // No zNear or zFar uniforms: only the resolution.
    screen_.create(this, false);
    sampler(this, "depthBuffer", 0);
    material_.create(this, {1, 2, 4, 5, 3});
    opacity_ = param<float>(this, "opacity");
    outputs_[0] = param<std::int32_t>(this, "outputColor");
    outputs_[1] = param<std::int32_t>(this, "outputNormal");
    outputs_[2] = param<std::int32_t>(this, "outputPBR");
    outputs_[3] = param<std::int32_t>(this, "outputEmission");
}

void DecalShader::bindParameters(GraphicsState* state) {
    if (programName() == 0) return;
    matrices_.bind(*state);
    screen_.bind(*state);
    // Depth is taken from the shader's own gbuffer member, not from the state; without a gbuffer,
    // unit 0 is left empty.
    bindUnit(GL_TEXTURE0, GL_TEXTURE_2D, gbuffer != nullptr ? gbuffer->depthTexture() : 0);
    const Material* m = state->material;
    material_.bind(m);
    opacity_->set((m != nullptr ? m->opacity : 1.0f) * state->opacity);
    // Colour, normal, material terms and emission: draw buffers 0 to 3.
    const bool outputs[4] = {m == nullptr || m->outputColor, m == nullptr || m->outputNormal,
                             m == nullptr || m->outputPBR, m == nullptr || m->outputEmission};
    for (GLuint i = 0; i < 4; ++i) {
        outputs_[i]->set(outputs[i] ? 1 : 0);
        // A disabled output gets its flag 0 and its draw buffer's colour mask off: a material with
        // outputNormal false leaves draw buffer 1 untouched.
        if (!outputs[i]) gl.glColorMaski(i, GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    }
    // The shader writes no velocity or radiance: draw buffers 4 and 5 would
    // receive undefined values. Masked at each draw, since the material's
    // unbind after the previous decal turned every mask back on.
    gl.glColorMaski(4, GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    gl.glColorMaski(5, GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    // After the material's bind has set culling, this switches it to front faces for the box.
    drawFarSideOnly();
    gl.glActiveTexture(GL_TEXTURE0);
    Shader::bindParameters(state);
}

void DecalShader::unbindParameters(GraphicsState* state) {
    Shader::unbindParameters(state);
    if (programName() == 0) return;
    // Draw buffers 0 to 5 are all unmasked, including the two masked at every draw and any the
    // material turned off.
    for (GLuint i = 0; i < 6; ++i) gl.glColorMaski(i, GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    endFarSideOnly();
    material_.unbind();
    bindUnit(GL_TEXTURE0, GL_TEXTURE_2D, 0);
}

// ---- SkyShader ----------------------------------------------------------------------

SkyShader::SkyShader(ostrel::Owner* owner)
    : Shader(load(GeometryShader::vertexPath, fragmentPath), owner, "corvale.render.deferred.SkyShader") {
    // Shares the geometry vertex stage with a fixed identity texture matrix and no skinning. The
    // sky's image goes on unit 4 (2D) or unit 5 (cubemap).
    addOwnedObject(program);
    matrices_.create(this, mvMatrix | pMatrix | nMatrix | vMatrix | ivMatrix | pmvMatrix);
    param<Matrix3x3f>(this, "textureMatrix")->set(Matrix3x3f::identity());
    param<std::int32_t>(this, "skinned")->set(0);
    shaderFloatA_ = param<float>(this, "shaderFloatA");
    shaderFloatB_ = param<float>(this, "shaderFloatB");
    gamma_ = param<std::int32_t>(this, "gammaCorrection");
    energy_ = param<float>(this, "emissionEnergy");
    mode_ = param<std::int32_t>(this, "skyMode");
    color_ = param<Color4f>(this, "baseColorFactor");
    sampler(this, "skyTexture", 4);
    sampler(this, "skyCubemap", 5);
}

void SkyShader::bindParameters(GraphicsState* state) {
    if (programName() == 0) return;
    matrices_.bind(*state);
    shaderFloatA_->set(state->shaderFloatA);
    shaderFloatB_->set(state->shaderFloatB);
    const Material* m = state->material;
    // Gamma correction is on unless the material says its colour is linear; with no material it is
    // on.
    gamma_->set(m != nullptr && m->linearColor ? 0 : 1);
    energy_->set(m != nullptr ? m->emissionEnergy : 1.0f);
    bindUnit(GL_TEXTURE4, GL_TEXTURE_2D, 0);
    bindUnit(GL_TEXTURE5, GL_TEXTURE_CUBE_MAP, 0);
    Texture* t = m != nullptr ? m->baseColorTexture : nullptr;
    // A cubemap is tried first, then a 2D texture; a valid texture of any other kind falls through
    // to the colour in mode 0.
    if (t != nullptr && t->valid() && t->isCubemap()) {
        gl.glActiveTexture(GL_TEXTURE5);
        t->bind();
        mode_->set(2);
    } else if (t != nullptr && t->valid() && t->dimensions() == 2) {
        gl.glActiveTexture(GL_TEXTURE4);
        t->bind();
        mode_->set(1);
    } else {
        // The colour is set only in mode 0, where the shader uses it; white when there is no
        // material.
        color_->set(m != nullptr ? m->baseColorFactor : Color4f(1.0f, 1.0f, 1.0f, 1.0f));
        mode_->set(0);
    }
    // The sky textures went onto units 4 or 5; unit 0 is selected again before the base bind.
    gl.glActiveTexture(GL_TEXTURE0);
    Shader::bindParameters(state);
}

void SkyShader::unbindParameters(GraphicsState* state) {
    Shader::unbindParameters(state);
    if (programName() == 0) return;
    bindUnit(GL_TEXTURE4, GL_TEXTURE_2D, 0);
    bindUnit(GL_TEXTURE5, GL_TEXTURE_CUBE_MAP, 0);
    gl.glActiveTexture(GL_TEXTURE0);
}

// ---- EnvironmentShader ------------------------------------------------------------

EnvironmentShader::EnvironmentShader(ostrel::Owner* owner)
    : Shader(load(ScreenSurface::vertexShaderPath, fragmentPath), owner,
             "corvale.render.deferred.EnvironmentShader") {
    // Units: 0 to 3 G-buffer, 4 and 5 ambient map (2D or cube), 6 occlusion, 7 irradiance.
    addOwnedObject(program);
    matrices_.create(this, vMatrix | ivMatrix | pMatrix | ipMatrix);
    screen_.create(this);
    gbuffer_.create(this);
    fog_.create(this);
    ambient_.create(this, 4, 5, "ambientTexture", "ambientCubemap", "ambientMode");
    occlusion_.create(this, 6, "occlusionBuffer", "haveOcclusion");
    irradiance_.create(this, 7, "irradianceTexture", "haveIrradianceTexture");
}

void EnvironmentShader::bindParameters(GraphicsState* state) {
    if (programName() == 0) return;
    matrices_.bind(*state);
    screen_.bind(*state);
    gbuffer_.bind(*state);
    fog_.bind(*state);
    ambient_.bind(*state);
    // The occlusion comes as a GL name; 0 gives haveOcclusion 0.
    occlusion_.bindName(state->occlusionTexture);
    // The irradiance texture is the environment's second ambient map; with no environment, unit 7
    // is emptied and its flag set to 0.
    irradiance_.bind(state->environment != nullptr ? state->environment->secondAmbientMap : nullptr);
    gl.glActiveTexture(GL_TEXTURE0);
    Shader::bindParameters(state);
}

void EnvironmentShader::unbindParameters(GraphicsState* state) {
    Shader::unbindParameters(state);
    if (programName() == 0) return;
    // GBufferUnits::unbind goes last, so unit 0 is left active.
    occlusion_.unbind();
    irradiance_.unbind();
    ambient_.unbind();
    GBufferUnits::unbind();
}

// ---- SunParameters, CascadeParameters ---------------------------------------------------

void SunParameters::create(Shader* shader, const char* prefix, float densityWithoutLight) {
    // Kept for bind, which gives this density when there is no light: 0 in the sun light shader, 1
    // in the forward shader.
    scatteringDensityWithoutLight = densityWithoutLight;
    // Uniform names are the prefix plus a suffix: "light" gives lightDirection, "sun" gives
    // sunDirection.
    auto name = [&](const char* suffix) { return std::string(prefix) + suffix; };
    direction = shader->createParameter<Param<Vector3f>>(name("Direction"));
    color = shader->createParameter<Param<Color4f>>(name("Color"));
    energy = shader->createParameter<Param<float>>(name("Energy"));
    size = shader->createParameter<Param<float>>(name("Size"));
    // shadowStrength never takes the prefix.
    shadowStrength = shader->createParameter<Param<float>>("shadowStrength");
    scatteringDensity = shader->createParameter<Param<float>>(
        std::string(prefix) == "light" ? "scatteringDensity" : name("ScatteringDensity"));
    scattering = shader->createParameter<Param<std::int32_t>>(name("Scattering"));
    scatteringSamples = shader->createParameter<Param<std::int32_t>>(
        std::string(prefix) == "light" ? "scatteringSamples" : name("ScatteringSamples"));
    scatteringAnisotropy = shader->createParameter<Param<float>>(
        std::string(prefix) == "light" ? "scatteringAnisotropy" : name("ScatteringAnisotropy"));
    scatteringDither = shader->createParameter<Param<std::int32_t>>(
        std::string(prefix) == "light" ? "scatteringDither" : name("ScatteringDither"));
    diffuse = shader->createParameter<Param<float>>(name("Diffuse"));
    specular = shader->createParameter<Param<float>>(name("Specular"));
}

void SunParameters::bind(const GraphicsState& state, const Light* light) {
    // The direction is the light's absolute Z axis in view space, +Z in world space without a
    // light.
    direction->set(lightAxisInView(state, light));
    if (light != nullptr) {
        color->set(light->color);
        energy->set(light->energy);
        size->set(light->reservedFloat0);
        // Stored inverted: shadowParam0 of 0.25 gives a shadow strength of 0.75.
        shadowStrength->set(1.0f - light->shadowParam0);
        scatteringDensity->set(light->shadowParam1);
        scattering->set(light->scatteringEnabled ? 1 : 0);
        // The light's shadowParam2 goes in as the integer sample count.
        scatteringSamples->set(light->shadowParam2);
        scatteringAnisotropy->set(light->shadowParam3);
        scatteringDither->set(light->reservedSwitch ? 1 : 0);
        diffuse->set(light->reservedFloat2);
        specular->set(light->reservedFloat3);
    } else {
        // Without a light: white, energy 1, no size, no shadow, no scattering, one sample, full
        // diffuse and specular.
        color->set(Color4f(1.0f, 1.0f, 1.0f, 1.0f));
        energy->set(1.0f);
        size->set(0.0f);
        shadowStrength->set(0.0f);
        scatteringDensity->set(scatteringDensityWithoutLight);
        scattering->set(0);
        scatteringSamples->set(1);
        scatteringAnisotropy->set(0.0f);
        scatteringDither->set(0);
        diffuse->set(1.0f);
        specular->set(1.0f);
    }
}

void CascadeParameters::create(Shader* shader, std::int32_t u) {
    // A sampler on unit u for the cascade array, three shadow matrices and an enabled switch.
    unit = GL_TEXTURE0 + static_cast<GLenum>(u);
    sampler(shader, "shadowTextureArray", u);
    resolution = param<float>(shader, "shadowResolution");
    matrices[0] = param<Matrix4x4f>(shader, "shadowMatrix1");
    matrices[1] = param<Matrix4x4f>(shader, "shadowMatrix2");
    matrices[2] = param<Matrix4x4f>(shader, "shadowMatrix3");
    enabled = param<std::int32_t>(shader, "shadowEnabled");
}

void CascadeParameters::bind(const Light* light, GLuint placeholder, const Matrix4x4f& defaultMatrix) {
    // The map is used only with shadows on and only when the cached map is a CascadedShadowMap;
    // any other map type gives null here.
    auto* map = light != nullptr && light->shadowsEnabled
                    ? dynamic_cast<CascadedShadowMap*>(light->cachedShadowMap)
                    : nullptr;
    // A map whose depth texture has no name is treated like no map.
    if (map != nullptr && map->depthTexture() != 0) {
        bindUnit(unit, GL_TEXTURE_2D_ARRAY, map->depthTexture());
        resolution->set(static_cast<float>(map->resolution));
        // Cascade areas 0 to 2 feed shadowMatrix1 to shadowMatrix3.
        for (int i = 0; i < 3; ++i) matrices[i]->set(map->areas[static_cast<std::size_t>(i)].shadowMatrix);
        enabled->set(1);
    } else {
        // The placeholder keeps a depth array on the unit; all three matrices get the default,
        // resolution 1 and enabled 0.
        bindUnit(unit, GL_TEXTURE_2D_ARRAY, placeholder);
        resolution->set(1.0f);
        for (auto* m : matrices) m->set(defaultMatrix);
        enabled->set(0);
    }
}

void CascadeParameters::unbind() const {
    // Only the unit's 2D array target is emptied.
    bindUnit(unit, GL_TEXTURE_2D_ARRAY, 0);
}

// ---- SunLightShader --------------------------------------------------------------

SunLightShader::SunLightShader(ostrel::Owner* owner)
    : Shader(load(ScreenSurface::vertexShaderPath, fragmentPath), owner,
             "corvale.render.deferred.SunLightShader"),
      placeholder_(makePlaceholderShadowTexture(3)) {
    addOwnedObject(program);
    matrices_.create(this, vMatrix | ivMatrix | pMatrix | ipMatrix);
    cameraView_ = param<Matrix4x4f>(this, "cameraViewMatrix");
    screen_.create(this);
    gbuffer_.create(this);
    fog_.create(this);
    sun_.create(this, "light", 0.0f);
    cascades_.create(this, 4);
    occlusion_.create(this, 5, "occlusionBuffer", "haveOcclusion");
    localTime_ = param<float>(this, "localTime");
    shadowFilter_ = param<std::int32_t>(this, "shadowFilter");
}

SunLightShader::~SunLightShader() {
    // The placeholder is released only while it holds a name that GL still reports as a texture.
    if (placeholder_ && gl.glIsTexture(placeholder_.name()) == GL_TRUE) placeholder_.release();
}

void SunLightShader::bindParameters(GraphicsState* state) {
    if (programName() == 0) return;
    matrices_.bind(*state);
    // Like the other matrices, the camera view is handed by address rather than by value.
    cameraView_->setSource(&state->cameraViewMatrix);
    screen_.bind(*state);
    gbuffer_.bind(*state);
    fog_.bind(*state);
    sun_.bind(*state, state->light);
    // A light without a cascaded map gets this shader's placeholder and defaultShadowMatrix in all
    // three cascades.
    cascades_.bind(state->light, placeholder_.name(), defaultShadowMatrix);
    // The filter switch is this shader's own setting, the same for every light it draws.
    shadowFilter_->set(shadowFilter ? 1 : 0);
    occlusion_.bindName(state->occlusionTexture);
    localTime_->set(state->localTime);
    gl.glActiveTexture(GL_TEXTURE0);
    Shader::bindParameters(state);
}

void SunLightShader::unbindParameters(GraphicsState* state) {
    Shader::unbindParameters(state);
    if (programName() == 0) return;
    cascades_.unbind();
    occlusion_.unbind();
    GBufferUnits::unbind();
}

// ---- AreaLightParameters, AreaLightShader --------------------------------------------

void AreaLightParameters::create(Shader* shader) {
    position = param<Vector3f>(shader, "lightPosition");
    color = param<Color4f>(shader, "lightColor");
    energy = param<float>(shader, "lightEnergy");
    radius = param<float>(shader, "lightRadius");
    falloff = param<std::int32_t>(shader, "lightFalloff");
    diffuse = param<float>(shader, "lightDiffuse");
    specular = param<float>(shader, "lightSpecular");
    type = param<std::int32_t>(shader, "lightType");
    spotCosCutoff = param<float>(shader, "lightSpotCosCutoff");
    spotCosInner = param<float>(shader, "lightSpotCosInner");
    spotDirection = param<Vector3f>(shader, "lightSpotDirection");
    length = param<float>(shader, "lightLength");
    shadowStrength = param<float>(shader, "shadowStrength");
}

void AreaLightParameters::bind(const GraphicsState& state) {
    const Light* light = state.light;
    if (light == nullptr) {
        // Without a light, every value is neutral: black colour, zero radius, type 0, no shadow.
        position->set(Vector3f(0.0f, 0.0f, 0.0f));
        color->set(Color4f(0.0f, 0.0f, 0.0f, 0.0f));
        energy->set(1.0f);
        radius->set(0.0f);
        falloff->set(0);
        diffuse->set(0.0f);
        specular->set(0.0f);
        type->set(0);
        spotCosCutoff->set(0.0f);
        spotCosInner->set(0.0f);
        spotDirection->set(Vector3f(0.0f, 0.0f, 0.0f));
        length->set(0.0f);
        shadowStrength->set(0.0f);
        return;
    }
    // The absolute position goes into view space as a point (w 1), so the camera's translation
    // applies.
    position->set(toView(state.viewMatrix, light->positionAbsolute(), 1.0f));
    color->set(light->color);
    energy->set(light->energy);
    radius->set(light->volumeRadius);
    // The light's reservedInt0 goes in unchanged as the falloff selector.
    falloff->set(light->reservedInt0);
    diffuse->set(light->reservedFloat2);
    specular->set(light->reservedFloat3);
    type->set(light->type);
    // A spot light shines along its −Z axis, like a camera looks.
    const Vector3f axis = lightAxisInView(state, light);
    // The axis is negated: a light whose Z axis lies along view +Z shines along (0, 0, −1).
    spotDirection->set(Vector3f(-axis.x, -axis.y, -axis.z));
    // Angles are in degrees and become cosines: a spotAngle of 60 gives 0.5.
    spotCosCutoff->set(std::cos(ostrel::utils::degToRad(light->spotAngle)));
    spotCosInner->set(std::cos(ostrel::utils::degToRad(light->secondAngle)));
    // Only areaType2 lights get a length, taken from reservedFloat1; every other type gets 0.
    length->set(light->type == Light::areaType2 ? light->reservedFloat1 : 0.0f);
    // With shadows off the strength is 0, whatever shadowParam0 holds.
    shadowStrength->set(light->shadowsEnabled ? 1.0f - light->shadowParam0 : 0.0f);
}

AreaLightShader::AreaLightShader(ostrel::Owner* owner)
    : Shader(load(deferredshaders::volumeVertexPath, fragmentPath), owner,
             "corvale.render.deferred.AreaLightShader"),
      placeholderArray_(makePlaceholderShadowTexture(2)),
      placeholder2D_(makePlaceholderShadowTexture(0)) {
    addOwnedObject(program);
    // Includes the model-view matrix for the light volume the vertex stage draws.
    matrices_.create(this, vMatrix | ivMatrix | mvMatrix | pMatrix | ipMatrix);
    screen_.create(this);
    gbuffer_.create(this);
    fog_.create(this);
    light_.create(this);
    sampler(this, "shadowTextureArray", 4);
    sampler(this, "shadowTexture", 5);
    occlusion_.create(this, 6, "occlusionBuffer", "haveOcclusion");
    shadowKind_ = param<std::int32_t>(this, "shadowKind");
    shadowResolution_ = param<float>(this, "shadowResolution");
    shadowMatrix_ = param<Matrix4x4f>(this, "shadowMatrix");
}

AreaLightShader::~AreaLightShader() {
    if (placeholderArray_ && gl.glIsTexture(placeholderArray_.name()) == GL_TRUE) placeholderArray_.release();
    if (placeholder2D_ && gl.glIsTexture(placeholder2D_.name()) == GL_TRUE) placeholder2D_.release();
}

void AreaLightShader::bindParameters(GraphicsState* state) {
    if (programName() == 0) return;
    matrices_.bind(*state);
    screen_.bind(*state);
    gbuffer_.bind(*state);
    fog_.bind(*state);
    light_.bind(*state);
    occlusion_.bindName(state->occlusionTexture);
    // Both shadow units start with their placeholders, kind 0 and resolution 1; a usable map below
    // replaces one of them.
    GLuint arrayTexture = placeholderArray_.name();
    GLuint texture2D = placeholder2D_.name();
    std::int32_t kind = 0;
    float resolution = 1.0f;
    const Light* light = state->light;
    if (light != nullptr && light->shadowsEnabled && light->cachedShadowMap != nullptr) {
        // A perspective map is used only for spot lights. A perspective map on another light type
        // fails the dual paraboloid cast too, so kind stays 0.
        if (auto* spot = dynamic_cast<PerspectiveShadowMap*>(light->cachedShadowMap);
            spot != nullptr && light->type == Light::spotType && spot->depthTexture() != 0) {
            texture2D = spot->depthTexture();
            shadowMatrix_->set(spot->shadowMatrix);
            resolution = static_cast<float>(spot->resolution);
            kind = 1;
        } else if (auto* point = dynamic_cast<DualParaboloidShadowMap*>(light->cachedShadowMap);
                   point != nullptr && point->depthTexture() != 0) {
            arrayTexture = point->depthTexture();
            resolution = static_cast<float>(point->resolution);
            kind = 2;
        }
    }
    // Every kind except the spot one gets the identity shadow matrix, so the uniform never keeps
    // the previous light's matrix.
    if (kind != 1) shadowMatrix_->set(Matrix4x4f::identity());
    // Both units always hold a depth texture of the sampler's kind, one real map and one
    // placeholder, or two placeholders.
    bindUnit(GL_TEXTURE4, GL_TEXTURE_2D_ARRAY, arrayTexture);
    bindUnit(GL_TEXTURE5, GL_TEXTURE_2D, texture2D);
    shadowKind_->set(kind);
    shadowResolution_->set(resolution);
    gl.glActiveTexture(GL_TEXTURE0);
    Shader::bindParameters(state);
}

void AreaLightShader::unbindParameters(GraphicsState* state) {
    Shader::unbindParameters(state);
    if (programName() == 0) return;
    bindUnit(GL_TEXTURE4, GL_TEXTURE_2D_ARRAY, 0);
    bindUnit(GL_TEXTURE5, GL_TEXTURE_2D, 0);
    occlusion_.unbind();
    GBufferUnits::unbind();
}

// ---- VolumetricScatteringShader ---------------------------------------------------------

VolumetricScatteringShader::VolumetricScatteringShader(ostrel::Owner* owner)
    : Shader(load(deferredshaders::volumeVertexPath, fragmentPath), owner,
             "corvale.render.deferred.VolumetricScatteringShader") {
    addOwnedObject(program);
    // Same volume vertex stage and light parameters as the area light shader; occlusion on unit 6.
    matrices_.create(this, vMatrix | ivMatrix | mvMatrix | pMatrix | ipMatrix);
    screen_.create(this);
    gbuffer_.create(this);
    fog_.create(this);
    light_.create(this);
    occlusion_.create(this, 6, "occlusionBuffer", "haveOcclusion");
    density_ = param<float>(this, "scatteringDensity");
    samples_ = param<std::int32_t>(this, "scatteringSamples");
    inside_ = param<std::int32_t>(this, "insideLightVolume");
    fade_ = param<float>(this, "scatteringFade");
}

void VolumetricScatteringShader::bindParameters(GraphicsState* state) {
    if (programName() == 0) return;
    matrices_.bind(*state);
    screen_.bind(*state);
    gbuffer_.bind(*state);
    fog_.bind(*state);
    light_.bind(*state);
    occlusion_.bindName(state->occlusionTexture);
    const Light* light = state->light;
    // Density and samples are the same shadowParam1 and shadowParam2 that SunParameters passes as
    // scattering values; without a light, 0 and 1.
    density_->set(light != nullptr ? light->shadowParam1 : 0.0f);
    samples_->set(light != nullptr ? light->shadowParam2 : 1);
    // Inside-volume and fade are per-draw state values, passed through unchanged with no clamping
    // here.
    inside_->set(state->insideLightVolume ? 1 : 0);
    fade_->set(state->scatteringFade);
    gl.glActiveTexture(GL_TEXTURE0);
    Shader::bindParameters(state);
}

void VolumetricScatteringShader::unbindParameters(GraphicsState* state) {
    Shader::unbindParameters(state);
    if (programName() == 0) return;
    occlusion_.unbind();
    GBufferUnits::unbind();
}

// ---- EmissionShader ---------------------------------------------------------------------

EmissionShader::EmissionShader(ostrel::Owner* owner)
    : Shader(load(ScreenSurface::vertexShaderPath, fragmentPath), owner,
             "corvale.render.deferred.EmissionShader") {
    addOwnedObject(program);
    // Only the resolution, without zNear or zFar; the emission buffer goes on unit 0.
    screen_.create(this, false);
    sampler(this, "emissionBuffer", 0);
}

void EmissionShader::bindParameters(GraphicsState* state) {
    if (programName() == 0) return;
    screen_.bind(*state);
    // The emission texture is taken from the state by name; a name of 0 leaves unit 0 empty.
    bindUnit(GL_TEXTURE0, GL_TEXTURE_2D, state->emissionTexture);
    Shader::bindParameters(state);
}

void EmissionShader::unbindParameters(GraphicsState* state) {
    Shader::unbindParameters(state);
    if (programName() == 0) return;
    // Emptying unit 0 also leaves it active.
    bindUnit(GL_TEXTURE0, GL_TEXTURE_2D, 0);
}

// ---- SSAOShader --------------------------------------------------------------------------

SSAOShader::SSAOShader(ostrel::Owner* owner)
    : Shader(load(ScreenSurface::vertexShaderPath, fragmentPath), owner,
             "corvale.render.deferred.SSAOShader") {
    addOwnedObject(program);
    matrices_.create(this, vMatrix | ivMatrix | pMatrix | ipMatrix);
    screen_.create(this);
    gbuffer_.create(this);
    samples_ = param<std::int32_t>(this, "ssaoSamples");
    radius_ = param<float>(this, "ssaoRadius");
    power_ = param<float>(this, "ssaoPower");
}

void SSAOShader::bindParameters(GraphicsState* state) {
    if (programName() == 0) return;
    matrices_.bind(*state);
    screen_.bind(*state);
    gbuffer_.bind(*state);
    // Sample count, radius and power come from the shader's own members, not the state, so they
    // are the same for every draw until changed.
    samples_->set(samples);
    radius_->set(radius);
    power_->set(power);
    gl.glActiveTexture(GL_TEXTURE0);
    Shader::bindParameters(state);
}

void SSAOShader::unbindParameters(GraphicsState* state) {
    Shader::unbindParameters(state);
    if (programName() == 0) return;
    GBufferUnits::unbind();
}

// ---- DebugOutputShader ----------------------------------------------------------------

DebugOutputShader::DebugOutputShader(ostrel::Owner* owner)
    : Shader(load(ScreenSurface::vertexShaderPath, fragmentPath), owner,
             "corvale.render.deferred.DebugOutputShader") {
    addOwnedObject(program);
    matrices_.create(this, vMatrix | ivMatrix | pMatrix | ipMatrix);
    screen_.create(this);
    gbuffer_.create(this);
    // Occlusion on unit 4, just above the G-buffer units.
    occlusion_.create(this, 4, "occlusionBuffer", "haveOcclusion");
    outputMode_ = param<std::int32_t>(this, "outputMode");
}

void DebugOutputShader::bindParameters(GraphicsState* state) {
    if (programName() == 0) return;
    matrices_.bind(*state);
    screen_.bind(*state);
    gbuffer_.bind(*state);
    occlusion_.bindName(state->occlusionTexture);
    // The mode is the shader's own member; the debug pass keeps its own outputMode beside it.
    outputMode_->set(outputMode);
    gl.glActiveTexture(GL_TEXTURE0);
    Shader::bindParameters(state);
}

void DebugOutputShader::unbindParameters(GraphicsState* state) {
    Shader::unbindParameters(state);
    if (programName() == 0) return;
    occlusion_.unbind();
    GBufferUnits::unbind();
}

// ---- EnvironmentProbeShader -------------------------------------------------------------

EnvironmentProbeShader::EnvironmentProbeShader(ostrel::Owner* owner)
    : Shader(load(deferredshaders::volumeVertexPath, fragmentPath), owner,
             "corvale.render.deferred.EnvironmentProbeShader") {
    addOwnedObject(program);
    // Includes the inverse model matrix beside the volume's model-view. Units: 4 probe 2D map, 5
    // probe cubemap, 6 occlusion.
    matrices_.create(this, mvMatrix | vMatrix | ivMatrix | imMatrix | pMatrix | ipMatrix);
    screen_.create(this);
    gbuffer_.create(this);
    fog_.create(this);
    occlusion_.create(this, 6, "occlusionBuffer", "haveOcclusion");
    sampler(this, "probeTexture", 4);
    sampler(this, "probeCubemap", 5);
    mode_ = param<std::int32_t>(this, "probeMode");
    color_ = param<Color4f>(this, "probeColor");
    energy_ = param<float>(this, "probeEnergy");
    boxProjection_ = param<std::int32_t>(this, "probeBoxProjection");
    extent_ = param<Vector3f>(this, "probeExtent");
    margin_ = param<float>(this, "probeMargin");
}

void EnvironmentProbeShader::bindParameters(GraphicsState* state) {
    if (programName() == 0) return;
    matrices_.bind(*state);
    screen_.bind(*state);
    gbuffer_.bind(*state);
    fog_.bind(*state);
    occlusion_.bindName(state->occlusionTexture);
    const Material* m = state->material;
    // The probe's image is its material's emission texture.
    Texture* map = m != nullptr ? m->emissionTexture : nullptr;
    bindUnit(GL_TEXTURE4, GL_TEXTURE_2D, 0);
    bindUnit(GL_TEXTURE5, GL_TEXTURE_CUBE_MAP, 0);
    // A cubemap first, then a 2D map; with neither, mode 0 uses the colour below.
    if (map != nullptr && map->valid() && map->isCubemap()) {
        gl.glActiveTexture(GL_TEXTURE5);
        map->bind();
        mode_->set(2);
    } else if (map != nullptr && map->valid() && map->dimensions() == 2) {
        gl.glActiveTexture(GL_TEXTURE4);
        map->bind();
        mode_->set(1);
    } else {
        // The colour is set only in mode 0; black with alpha 1 without a material.
        color_->set(m != nullptr ? m->emissionFactor : Color4f(0.0f, 0.0f, 0.0f, 1.0f));
        mode_->set(0);
    }
    // The energy is set in every mode; 1 without a material.
    energy_->set(m != nullptr ? m->emissionEnergy : 1.0f);
    // Box projection, extent and margin are this shader's members, not the material's, so they
    // stay as set until changed.
    boxProjection_->set(probeSwitch ? 1 : 0);
    extent_->set(probeExtent);
    margin_->set(probeMargin);
    bindUnit(GL_TEXTURE7, GL_TEXTURE_2D, 0);
    // Set after the material's bind has chosen its culling, overriding it for the probe box.
    drawFarSideOnly();
    gl.glActiveTexture(GL_TEXTURE0);
    Shader::bindParameters(state);
}

void EnvironmentProbeShader::unbindParameters(GraphicsState* state) {
    Shader::unbindParameters(state);
    if (programName() == 0) return;
    // Back-face mode and culling off are restored before the units are emptied.
    endFarSideOnly();
    bindUnit(GL_TEXTURE4, GL_TEXTURE_2D, 0);
    bindUnit(GL_TEXTURE5, GL_TEXTURE_CUBE_MAP, 0);
    occlusion_.unbind();
    GBufferUnits::unbind();
}

// ---- ForwardShader ---------------------------------------------------------------------

ForwardShader::ForwardShader(ostrel::Owner* owner)
    : Shader(load(GeometryShader::vertexPath, fragmentPath), owner, "corvale.render.deferred.ForwardShader"),
      placeholder_(makePlaceholderShadowTexture(3)) {
    // Units: 0 to 4 material, 5 and 6 ambient, 7 sun cascades, 8 irradiance. The sun uniforms are
    // prefixed "sun", with density 1 when there is no sun.
    addOwnedObject(program);
    matrices_.create(this, mvMatrix | pMatrix | nMatrix | vMatrix | ivMatrix | pmvMatrix);
    material_.create(this, {0, 1, 2, 3, 4});
    skinning_.create(this, true);
    fog_.create(this);
    ambient_.create(this, 5, 6, "ambientTexture", "ambientCubemap", "ambientMode");
    sun_.create(this, "sun", 1.0f);
    cascades_.create(this, 7);
    irradiance_.create(this, 8, "irradianceTexture", "haveIrradianceTexture");
    opacity_ = param<float>(this, "opacity");
    stateOpacity_ = param<float>(this, "stateOpacity");
    layer_ = param<float>(this, "layer");
    shaderFloatA_ = param<float>(this, "shaderFloatA");
    resolution_ = param<Vector2f>(this, "resolution");
    localTime_ = param<float>(this, "localTime");
    shaded_ = param<std::int32_t>(this, "shaded");
    scatteringInFront_ = param<std::int32_t>(this, "sunScatteringInFront");
}

ForwardShader::~ForwardShader() {
    if (placeholder_ && gl.glIsTexture(placeholder_.name()) == GL_TRUE) placeholder_.release();
}

void ForwardShader::bindParameters(GraphicsState* state) {
    if (programName() == 0) return;
    matrices_.bind(*state);
    const Material* m = state->material;
    material_.bind(m);
    skinning_.bind(*state);
    fog_.bind(*state);
    ambient_.bind(*state);
    // The same choice as sunOf: the material's sun, else the environment's, else none.
    const Light* sun = m != nullptr && m->sun != nullptr ? m->sun
                       : state->environment != nullptr   ? state->environment->sun
                                                         : nullptr;
    sun_.bind(*state, sun);
    // A sun without a cascaded map, or no sun at all, gets this shader's three-layer placeholder.
    cascades_.bind(sun, placeholder_.name(), defaultShadowMatrix);
    irradiance_.bind(state->environment != nullptr ? state->environment->secondAmbientMap : nullptr);
    // Unlike the geometry shader, material and state opacity go in as two separate uniforms rather
    // than their product.
    opacity_->set(m != nullptr ? m->opacity : 1.0f);
    stateOpacity_->set(state->opacity);
    layer_->set(static_cast<float>(state->layer));
    shaderFloatA_->set(state->shaderFloatA);
    resolution_->set(state->resolution);
    localTime_->set(state->localTime);
    // Shadeless materials get shaded 0; no material counts as shaded.
    shaded_->set(m != nullptr && m->shadeless ? 0 : 1);
    // What lies behind the surface already holds the light the sun's air
    // scatters in front of it (the sun light pass added it); a surface
    // composited over it (the pass's blending, which only an additive material
    // replaces) must carry that light itself, an additive one adds its own
    // light alone. A sun that does not shine scatters nothing, as the sun
    // light pass skips it.
    const bool over = m == nullptr || m->blendMode != BlendMode::Additive;
    // An alpha-blended material under a shining sun gives 1; an additive material, a sun that does
    // not shine, or no sun gives 0.
    scatteringInFront_->set(sun != nullptr && sun->shining && over ? 1 : 0);
    gl.glActiveTexture(GL_TEXTURE0);
    Shader::bindParameters(state);
}

void ForwardShader::unbindParameters(GraphicsState* state) {
    // The base unbind runs first; the four texture groups are then emptied, and unit 0 is selected
    // last.
    Shader::unbindParameters(state);
    if (programName() == 0) return;
    material_.unbind();
    ambient_.unbind();
    cascades_.unbind();
    irradiance_.unbind();
    gl.glActiveTexture(GL_TEXTURE0);
}

// ---- Shadow casters ------------------------------------------------------------------

CascadedShadowShader::CascadedShadowShader(ostrel::Owner* owner)
    : Shader(load(vertexPath, fragmentPath), owner, "corvale.render.deferred.CascadedShadowShader") {
    addOwnedObject(program);
    // Casters keep an alpha test: base colour on unit 0 with its factor, opacity and threshold.
    // Skinning uses current bones only.
    matrices_.create(this, vMatrix | ivMatrix | mvMatrix | nMatrix | pMatrix);
    skinning_.create(this);
    baseColor_.create(this, 0, "baseColorTexture", "hasBaseColorTexture");
    baseColorFactor_ = param<Color4f>(this, "baseColorFactor");
    opacity_ = param<float>(this, "opacity");
    alphaTestThreshold_ = param<float>(this, "alphaTestThreshold");
    textureMatrix_ = param<Matrix3x3f>(this, "textureMatrix");
}

void CascadedShadowShader::bindParameters(GraphicsState* state) {
    if (programName() == 0) return;
    matrices_.bind(*state);
    skinning_.bind(*state);
    const Material* m = state->material;
    baseColor_.bind(m != nullptr ? m->baseColorTexture : nullptr);
    // Without a material: white factor, opacity from the state alone, a threshold of 0.5 and
    // identity texture transform.
    baseColorFactor_->set(m != nullptr ? m->baseColorFactor : Color4f(1.0f, 1.0f, 1.0f, 1.0f));
    opacity_->set((m != nullptr ? m->opacity : 1.0f) * state->opacity);
    alphaTestThreshold_->set(m != nullptr ? m->alphaTestThreshold : 0.5f);
    textureMatrix_->set(m != nullptr ? m->textureTransformation : Matrix3x3f::identity());
    Shader::bindParameters(state);
}

void CascadedShadowShader::unbindParameters(GraphicsState* state) {
    Shader::unbindParameters(state);
    if (programName() == 0) return;
    // The base colour is on unit 0, so emptying it leaves unit 0 active; the explicit selection
    // then keeps it so.
    baseColor_.unbind();
    gl.glActiveTexture(GL_TEXTURE0);
}

PerspectiveShadowShader::PerspectiveShadowShader(ostrel::Owner* owner)
    : Shader(load(CascadedShadowShader::vertexPath, fragmentPath), owner,
             "corvale.render.deferred.PerspectiveShadowShader") {
    // Shares the cascaded vertex stage with only the model-view and projection matrices; the
    // texture matrix is fixed to identity here.
    addOwnedObject(program);
    matrices_.create(this, mvMatrix | pMatrix);
    skinning_.create(this);
    param<Matrix3x3f>(this, "textureMatrix")->set(Matrix3x3f::identity());
}

// Binds no material values: only matrices and bones change per draw.
void PerspectiveShadowShader::bindParameters(GraphicsState* state) {
    if (programName() == 0) return;
    matrices_.bind(*state);
    skinning_.bind(*state);
    Shader::bindParameters(state);
}

DualParaboloidShadowShader::DualParaboloidShadowShader(ostrel::Owner* owner)
    : Shader(load(vertexPath, fragmentPath), owner, "corvale.render.deferred.DualParaboloidShadowShader") {
    addOwnedObject(program);
    // Only the model matrix; the light position below is absolute too, not in view space.
    matrices_.create(this, mMatrix);
    skinning_.create(this);
    lightPosition_ = param<Vector3f>(this, "lightPosition");
    zFar_ = param<float>(this, "zFar");
    direction_ = param<float>(this, "direction");
}

void DualParaboloidShadowShader::bindParameters(GraphicsState* state) {
    if (programName() == 0) return;
    matrices_.bind(*state);
    skinning_.bind(*state);
    const Light* light = state->light;
    lightPosition_->set(light != nullptr ? light->positionAbsolute() : Vector3f(0.0f, 0.0f, 0.0f));
    // The far distance is the light's volume radius but never below 0.001: a radius of 10 gives
    // 10, while a radius of 0 or no light gives 0.001.
    zFar_->set(std::max(0.001f, light != nullptr ? light->volumeRadius : 0.0f));
    // The direction is this shader's own member, the same for every caster until it is changed.
    direction_->set(direction);
    Shader::bindParameters(state);
}

}  // namespace corvale
