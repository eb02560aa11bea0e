/*
 * Binds the uniforms and textures of three liquid shaders (WaterShader, OceanShader and
 * PuddleShader) before each draw. Each constructor loads its program, creates one named parameter
 * per uniform and fixes every sampler's texture unit once. bindParameters then fills those
 * parameters from the public fields, the GraphicsState and its sun light, binds textures to the
 * matching units, and ends with Shader::bindParameters. unbindParameters clears the same units.
 * The unit given to setSampler in a constructor must match the unit used by bindUnit or
 * bindTexture in both bind methods.
 */
#include <corvale/effects/water.h>

#include <corvale/graphics/framebuffer.h>
#include <corvale/graphics/light.h>
#include <corvale/graphics/material.h>
#include <corvale/graphics/shaderprogram.h>
#include <corvale/graphics/shadowmap.h>
#include <corvale/graphics/state.h>
#include <corvale/graphics/texture.h>
#include <corvale/render/screensurface.h>

namespace corvale {

using ostrel::Color4f;
using ostrel::Matrix3x3f;
using ostrel::Matrix4x4f;
using ostrel::Vector2f;
using ostrel::Vector3f;
using shaderparts::bindTexture;
using shaderparts::bindUnit;
using shaderparts::Param;

namespace {

constexpr std::uint32_t rgba16f = 10;

// The view-space direction towards the sun: view × (its absolute Z axis, 0),
// or view × (0, 0, 1, 0) without a sun.
Vector3f sunViewDirection(const GraphicsState& state, const Light* sun) {
    const Vector3f world = sun != nullptr ? sun->directionAbsolute() : Vector3f(0.0f, 0.0f, 1.0f);
    return state.viewMatrix.transformDirection(world);
}

// Sampler uniforms get their unit number only here and are never reset in bindParameters, so each
// unit chosen here must be the one bound in bindParameters and cleared in unbindParameters.
void setSampler(Shader* shader, const char* name, std::int32_t unit) {
    shader->createParameter<Param<std::int32_t>>(name)->set(unit);
}

}  // namespace

// ---------------------------------------------------------------- water

WaterShader::WaterShader(ostrel::Owner* owner, std::uint32_t width, std::uint32_t height)
    : Shader(loadShaderProgram(vertexPath, fragmentPath), owner, "corvale.effects.water.WaterShader") {
    // The loaded program is registered as an owned object of this shader, just as the framebuffer
    // below is by taking this as its owner.
    addOwnedObject(program);
    // Scene-copy target of width × height (256 × 256 when not given). It is bound to unit 0 on
    // every bind, so it needs filling before the water draws.
    framebuffer = new Framebuffer(width, height, rgba16f, false, this);
    // Fallback for unit 4 when the sun has no usable cascaded shadow map, so the array sampler
    // always has a texture bound.
    placeholder_ = makePlaceholderShadowTexture(3);
    matrices_.create(this, shaderparts::drawMatrices | shaderparts::ipMatrix);
    resolution_ = createParameter<Param<Vector2f>>("resolution");
    waterColor_ = createParameter<Param<Color4f>>("waterColor");
    waveStrength_ = createParameter<Param<float>>("waveStrength");
    refractionDistortion_ = createParameter<Param<float>>("refractionDistortion");
    reflectivity_ = createParameter<Param<float>>("reflectivity");
    sunDirection_ = createParameter<Param<Vector3f>>("sunDirection");
    sunColor_ = createParameter<Param<Color4f>>("sunColor");
    sunEnergy_ = createParameter<Param<float>>("sunEnergy");
    shadowStrength_ = createParameter<Param<float>>("shadowStrength");
    scatteringDensity_ = createParameter<Param<float>>("sunScatteringDensity");
    scattering_ = createParameter<Param<std::int32_t>>("sunScattering");
    scatteringSamples_ = createParameter<Param<std::int32_t>>("sunScatteringSamples");
    scatteringAnisotropy_ = createParameter<Param<float>>("sunScatteringAnisotropy");
    scatteringDither_ = createParameter<Param<std::int32_t>>("sunScatteringDither");
    shaded_ = createParameter<Param<std::int32_t>>("shaded");
    // Unit layout for water: 0 scene copy, 1 normal map, 2 and 3 ambient (through ambient_), 4
    // shadow array, 5 detail normal map, 6 foam.
    setSampler(this, "sceneTexture", 0);
    setSampler(this, "normalTexture", 1);
    hasNormalTexture_ = createParameter<Param<std::int32_t>>("hasNormalTexture");
    wavePhases_ = createParameter<Param<Color4f>>("wavePhases");
    fog_.create(this);
    ambient_.create(this, 2, 3, "ambientTexture", "ambientCubemap", "ambientMode");
    setSampler(this, "shadowTextureArray", 4);
    shadowResolution_ = createParameter<Param<float>>("shadowResolution");
    // One matrix per cascade. When a cascaded map is bound, bindParameters reads its areas 0 to 2,
    // so such a map needs at least three areas.
    shadowMatrices_[0] = createParameter<Param<Matrix4x4f>>("shadowMatrix1");
    shadowMatrices_[1] = createParameter<Param<Matrix4x4f>>("shadowMatrix2");
    shadowMatrices_[2] = createParameter<Param<Matrix4x4f>>("shadowMatrix3");
    shadowEnabled_ = createParameter<Param<std::int32_t>>("shadowEnabled");
    setSampler(this, "detailNormalTexture", 5);
    hasDetailNormalTexture_ = createParameter<Param<std::int32_t>>("hasDetailNormalTexture");
    setSampler(this, "foamTexture", 6);
    hasFoamTexture_ = createParameter<Param<std::int32_t>>("hasFoamTexture");
    time_ = createParameter<Param<float>>("time");
}

// The placeholder is released only while a GL context is alive and its name still refers to a
// texture, so a destruction after the context is gone issues no GL call for it.
WaterShader::~WaterShader() {
    if (placeholder_ && glContextAlive() && gl.glIsTexture(placeholder_.name()) == GL_TRUE)
        placeholder_.release();
}

void WaterShader::bindParameters(GraphicsState* state) {
    // Without a linked program nothing is set or bound, and the base bindParameters is skipped as
    // well.
    if (programName() == 0) return;
    matrices_.bind(*state);
    resolution_->setSource(&state->resolution);
    waterColor_->set(waterColor);
    waveStrength_->set(waveStrength);
    refractionDistortion_->set(refractionDistortion);
    reflectivity_->set(reflectivity);

    Light* sun = shaderparts::sunOf(*state);
    sunDirection_->set(sunViewDirection(*state, sun));
    sunColor_->set(sun != nullptr ? sun->color : Color4f(1.0f, 1.0f, 1.0f, 1.0f));
    sunEnergy_->set(sun != nullptr ? sun->energy : 1.0f);
    // Without a sun every value falls back: white light, energy 1, no shadow darkening, and
    // scattering off with one sample. Shadow strength is the complement of shadowParam0, so 0.25
    // gives 0.75.
    shadowStrength_->set(sun != nullptr ? 1.0f - sun->shadowParam0 : 0.0f);
    scatteringDensity_->set(sun != nullptr ? sun->shadowParam1 : 1.0f);
    scattering_->set(sun != nullptr && sun->scatteringEnabled ? 1 : 0);
    scatteringSamples_->set(sun != nullptr ? sun->shadowParam2 : 1);
    scatteringAnisotropy_->set(sun != nullptr ? sun->shadowParam3 : 0.0f);
    scatteringDither_->set(sun != nullptr && sun->reservedSwitch ? 1 : 0);
    // Only a material that is present and shadeless turns shading off; a draw without a material
    // is shaded.
    shaded_->set(state->material != nullptr && state->material->shadeless ? 0 : 1);

    // Unit 0 is bound unconditionally, so the water refracts whatever the framebuffer's colour
    // texture holds at draw time.
    bindUnit(GL_TEXTURE0, GL_TEXTURE_2D, framebuffer->colorTexture());
    // The result of bindTexture becomes the has-flag, letting the shader skip an unset map; units
    // 5 and 6 follow the same pattern.
    hasNormalTexture_->set(bindTexture(GL_TEXTURE1, normalTexture));
    // Phases are derived from elapsed time by the same function the puddle shader uses.
    wavePhases_->set(shaderparts::wavePhases(state->time.elapsed));
    fog_.bind(*state);
    ambient_.bind(*state);

    const CascadedShadowMap* map = nullptr;
    // Only a cascaded shadow map counts. A sun with shadows off or with a map of another kind
    // leaves map null, and a map whose depth texture is still 0 also takes the fallback branch.
    if (sun != nullptr && sun->shadowsEnabled) map = dynamic_cast<const CascadedShadowMap*>(sun->shadowMap());
    if (map != nullptr && map->depthTexture() != 0) {
        bindUnit(GL_TEXTURE4, GL_TEXTURE_2D_ARRAY, map->depthTexture());
        shadowResolution_->set(static_cast<float>(map->resolution));
        for (std::size_t i = 0; i < shadowMatrices_.size(); ++i)
            shadowMatrices_[i]->set(map->areas[i].shadowMatrix);
        shadowEnabled_->set(1);
    } else {
        // The fallback keeps unit 4 valid: the placeholder array, resolution 1 and
        // defaultShadowMatrix (identity unless changed) in all three slots, with the shader told
        // that shadows are off.
        bindUnit(GL_TEXTURE4, GL_TEXTURE_2D_ARRAY, placeholder_.name());
        shadowResolution_->set(1.0f);
        for (auto* matrix : shadowMatrices_) matrix->set(defaultShadowMatrix);
        shadowEnabled_->set(0);
    }
    hasDetailNormalTexture_->set(bindTexture(GL_TEXTURE5, detailNormalTexture));
    hasFoamTexture_->set(bindTexture(GL_TEXTURE6, foamTexture));
    time_->set(static_cast<float>(state->time.elapsed));
    gl.glActiveTexture(GL_TEXTURE0);
    Shader::bindParameters(state);
}

void WaterShader::unbindParameters(GraphicsState* state) {
    // The base unbind runs first, even for a program that failed to load; only the unit clearing
    // depends on the program. Units 2 and 3 are cleared by ambient_, and unit 4 as an array
    // target.
    Shader::unbindParameters(state);
    if (programName() == 0) return;
    bindUnit(GL_TEXTURE0, GL_TEXTURE_2D, 0);
    bindUnit(GL_TEXTURE1, GL_TEXTURE_2D, 0);
    ambient_.unbind();
    bindUnit(GL_TEXTURE4, GL_TEXTURE_2D_ARRAY, 0);
    bindUnit(GL_TEXTURE5, GL_TEXTURE_2D, 0);
    bindUnit(GL_TEXTURE6, GL_TEXTURE_2D, 0);
    gl.glActiveTexture(GL_TEXTURE0);
}

// ---------------------------------------------------------------- ocean

OceanShader::OceanShader(ostrel::Owner* owner)
    : Shader(loadShaderProgram(vertexPath, fragmentPath), owner, "corvale.effects.water.OceanShader") {
    addOwnedObject(program);
    matrices_.create(this, shaderparts::drawMatrices);
    textureMatrix_ = createParameter<Param<Matrix3x3f>>("textureMatrix");
    cameraPosition_ = createParameter<Param<Vector3f>>("cameraPosition");
    sunDirection_ = createParameter<Param<Vector3f>>("sunDirection");
    sunColor_ = createParameter<Param<Color4f>>("sunColor");
    sunEnergy_ = createParameter<Param<float>>("sunEnergy");
    scrollOffsets_ = createParameter<Param<Vector3f>>("scrollOffsets");
    deepColor_ = createParameter<Param<Color4f>>("deepColor");
    scatterColor_ = createParameter<Param<Color4f>>("scatterColor");
    scatterStrength_ = createParameter<Param<float>>("scatterStrength");
    reflectivity_ = createParameter<Param<float>>("reflectivity");
    tiling_ = createParameter<Param<float>>("tiling");
    normalStrength_ = createParameter<Param<float>>("normalStrength");
    // Unit layout for the ocean: 0 normal map, 1 detail normal map, 2 and 3 ambient.
    setSampler(this, "normalTexture", 0);
    hasNormalTexture_ = createParameter<Param<std::int32_t>>("hasNormalTexture");
    setSampler(this, "detailNormalTexture", 1);
    hasDetailNormalTexture_ = createParameter<Param<std::int32_t>>("hasDetailNormalTexture");
    fog_.create(this);
    ambient_.create(this, 2, 3, "ambientTexture", "ambientCubemap", "ambientMode");
    opacity_ = createParameter<Param<float>>("opacity");
}

void OceanShader::bindParameters(GraphicsState* state) {
    if (programName() == 0) return;
    matrices_.bind(*state);
    const Material* material = state->material;
    // Without a material the texture coordinates pass through the identity transform.
    textureMatrix_->set(material != nullptr ? material->textureTransformation : Matrix3x3f::identity());
    cameraPosition_->setSource(&state->cameraPosition);
    Light* sun = shaderparts::sunOf(*state);
    sunDirection_->set(sunViewDirection(*state, sun));
    sunColor_->set(sun != nullptr ? sun->color : Color4f(1.0f, 1.0f, 1.0f, 1.0f));
    sunEnergy_->set(sun != nullptr ? sun->energy : 1.0f);

    // Offsets advance at each bind by speed × the frame's delta, so binding this shader twice in a
    // frame moves them twice. A value reaching 1 resets to 0 instead of keeping its fraction: 0.95
    // + 0.2 × 0.5 = 1.05 becomes 0, not 0.05. A negative speed never triggers the reset.
    const float dt = static_cast<float>(state->time.delta);
    for (std::size_t k = 0; k < scrollOffsets.size(); ++k) {
        const float next = scrollOffsets[k] + scrollSpeeds[k] * dt;
        scrollOffsets[k] = next >= 1.0f ? 0.0f : next;
    }
    scrollOffsets_->set(Vector3f(scrollOffsets[0], scrollOffsets[1], scrollOffsets[2]));
    deepColor_->set(deepColor);
    scatterColor_->set(scatterColor);
    scatterStrength_->set(scatterStrength);
    reflectivity_->set(reflectivity);
    tiling_->set(tiling);
    normalStrength_->set(normalStrength);
    hasNormalTexture_->set(bindTexture(GL_TEXTURE0, normalTexture));
    hasDetailNormalTexture_->set(bindTexture(GL_TEXTURE1, detailNormalTexture));
    fog_.bind(*state);
    ambient_.bind(*state);
    // Material opacity (1 without a material) is scaled by the state's opacity, so 0.8 × 0.5 gives
    // 0.4.
    opacity_->set((material != nullptr ? material->opacity : 1.0f) * state->opacity);
    gl.glActiveTexture(GL_TEXTURE0);
    Shader::bindParameters(state);
}

void OceanShader::unbindParameters(GraphicsState* state) {
    Shader::unbindParameters(state);
    if (programName() == 0) return;
    bindUnit(GL_TEXTURE0, GL_TEXTURE_2D, 0);
    bindUnit(GL_TEXTURE1, GL_TEXTURE_2D, 0);
    ambient_.unbind();
    gl.glActiveTexture(GL_TEXTURE0);
}

// ---------------------------------------------------------------- puddle

PuddleShader::PuddleShader(ostrel::Owner* owner)
    : Shader(loadShaderProgram(ScreenSurface::vertexShaderPath, fragmentPath), owner,
             "corvale.effects.water.PuddleShader") {
    addOwnedObject(program);
    // Camera matrices are separate parameters here rather than a shaderparts::Matrices set;
    // bindParameters links each one to the state.
    view_ = createParameter<Param<Matrix4x4f>>("viewMatrix");
    invView_ = createParameter<Param<Matrix4x4f>>("invViewMatrix");
    projection_ = createParameter<Param<Matrix4x4f>>("projectionMatrix");
    invProjection_ = createParameter<Param<Matrix4x4f>>("invProjectionMatrix");
    normal_ = createParameter<Param<Matrix4x4f>>("normalMatrix");
    resolution_ = createParameter<Param<Vector2f>>("resolution");
    zNear_ = createParameter<Param<float>>("zNear");
    zFar_ = createParameter<Param<float>>("zFar");
    opacity_ = createParameter<Param<float>>("opacity");
    textureScale_ = createParameter<Param<Vector2f>>("textureScale");
    alphaTestThreshold_ = createParameter<Param<float>>("alphaTestThreshold");
    // Unit layout for puddles: 0 terrain normals and 1 terrain coordinates from the state, 2 the
    // material's mask, 3 ripples, 4 extra mask, 5 noise.
    setSampler(this, "terrainNormalBuffer", 0);
    setSampler(this, "terrainTexcoordBuffer", 1);
    setSampler(this, "layerMaskTexture", 2);
    hasLayerMask_ = createParameter<Param<std::int32_t>>("hasLayerMask");
    maskFactor_ = createParameter<Param<float>>("maskFactor");
    puddleColor_ = createParameter<Param<Color4f>>("puddleColor");
    coverage_ = createParameter<Param<float>>("coverage");
    rippleStrength_ = createParameter<Param<float>>("rippleStrength");
    rippleScale_ = createParameter<Param<float>>("rippleScale");
    setSampler(this, "rippleTexture", 3);
    hasRippleTexture_ = createParameter<Param<std::int32_t>>("hasRippleTexture");
    setSampler(this, "maskTexture", 4);
    hasMaskTexture_ = createParameter<Param<std::int32_t>>("hasMaskTexture");
    setSampler(this, "noiseTexture", 5);
    hasNoiseTexture_ = createParameter<Param<std::int32_t>>("hasNoiseTexture");
    wavePhases_ = createParameter<Param<Color4f>>("wavePhases");
    time_ = createParameter<Param<float>>("time");
}

void PuddleShader::bindParameters(GraphicsState* state) {
    if (programName() == 0) return;
    // All camera values and the depth range are linked to the state's fields by address instead of
    // being copied as values here.
    view_->setSource(&state->viewMatrix);
    invView_->setSource(&state->invViewMatrix);
    projection_->setSource(&state->projectionMatrix);
    invProjection_->setSource(&state->invProjectionMatrix);
    normal_->setSource(&state->normalMatrix);
    resolution_->setSource(&state->resolution);
    zNear_->setSource(&state->zNear);
    zFar_->setSource(&state->zFar);
    const Material* material = state->material;
    // Defaults without a material: opacity 1, texture scale (1, 1), alpha-test threshold 0.5, no
    // layer mask and mask factor 1.
    opacity_->set(material != nullptr ? material->opacity : 1.0f);
    textureScale_->set(material != nullptr ? material->textureScale() : Vector2f(1.0f, 1.0f));
    alphaTestThreshold_->set(material != nullptr ? material->alphaTestThreshold : 0.5f);
    // The terrain buffers come from the state and carry no has-flag, so the state must hold them
    // whenever puddles are drawn.
    bindUnit(GL_TEXTURE0, GL_TEXTURE_2D, state->normalTexture);
    bindUnit(GL_TEXTURE1, GL_TEXTURE_2D, state->auxTexture);
    hasLayerMask_->set(bindTexture(GL_TEXTURE2, material != nullptr ? material->maskTexture : nullptr));
    maskFactor_->set(material != nullptr ? material->maskFactor : 1.0f);
    puddleColor_->set(puddleColor);
    coverage_->set(coverage);
    rippleStrength_->set(rippleStrength);
    rippleScale_->set(rippleScale);
    hasRippleTexture_->set(bindTexture(GL_TEXTURE3, rippleTexture));
    hasMaskTexture_->set(bindTexture(GL_TEXTURE4, maskTexture));
    hasNoiseTexture_->set(bindTexture(GL_TEXTURE5, noiseTexture));
    wavePhases_->set(shaderparts::wavePhases(state->time.elapsed));
    time_->set(static_cast<float>(state->time.elapsed));
    gl.glActiveTexture(GL_TEXTURE0);
    Shader::bindParameters(state);
}

void PuddleShader::unbindParameters(GraphicsState* state) {
    Shader::unbindParameters(state);
    if (programName() == 0) return;
    // The loop relies on GL_TEXTURE0 to GL_TEXTURE5 being consecutive enum values, which OpenGL
    // guarantees; all six units are cleared as 2D targets.
    for (GLenum unit = GL_TEXTURE0; unit <= GL_TEXTURE5; ++unit) bindUnit(unit, GL_TEXTURE_2D, 0);
    gl.glActiveTexture(GL_TEXTURE0);
}

}  // namespace corvale
