/*
 * Forward-renders a scene into the SimpleRenderer's own framebuffer, which is the window size
 * divided by pixelSize. The clear pass fills colour with the gamma-expanded background and clears
 * depth. The background pass draws the world's background group between two depth clears, mostly
 * with the sky shader. Each spatial pass draws the spatial entities whose spatialPassIndex matches
 * its own, using the forward shader. Lights added to a spatial pass are copied into the graphics
 * state, and the forward shader packs them into a view-space uniform block. setScene gives groups
 * only to the spatial passes that exist when it is called.
 */
#include <corvale/render/simple.h>

#include <corvale/graphics/entity.h>
#include <corvale/graphics/environment.h>
#include <corvale/graphics/framebuffer.h>
#include <corvale/graphics/light.h>
#include <corvale/graphics/material.h>
#include <corvale/graphics/shaderprogram.h>
#include <corvale/graphics/state.h>
#include <corvale/graphics/texture.h>
#include <corvale/graphics/world.h>
#include <corvale/render/view.h>
#include <corvale/resource/scene.h>

#include <ostrel/math/utils.h>

#include <algorithm>
#include <cmath>

namespace corvale {

using ostrel::Color4f;
using ostrel::Matrix3x3f;
using ostrel::Matrix4x4f;
using ostrel::Vector3f;
using ostrel::Vector4f;

// Each member sits at a 16-byte step, which is how std140 lays out consecutive vec4 members, so
// these fields line up with a vec4-based light block.
static_assert(offsetof(UBOLight, position) == 0 && offsetof(UBOLight, direction) == 16 &&
              offsetof(UBOLight, color) == 32 && offsetof(UBOLight, params) == 48 &&
              offsetof(UBOLight, factors) == 64);

// ---- light packing and colours -------------------------------------------------------

namespace {

// w = 0 makes the axis a direction: transforming it by the view matrix rotates it but drops the
// translation.
Vector4f zAxisOf(const Matrix4x4f& m) noexcept {
    return Vector4f(m[8], m[9], m[10], 0.0f);
}

// Turns a cone angle in degrees into its cosine, e.g. 60 -> 0.5 and 90 -> about 0.
float cosineOfDegrees(float degrees) noexcept {
    return std::cos(degrees * 3.14159265358979323846f / 180.0f);
}

}  // namespace

UBOLight simplerender::packLight(const Matrix4x4f& viewMatrix, const Light& light) noexcept {
    UBOLight element;
    const Vector3f position = light.positionAbsolute();
    // w = 1 lets the view matrix's translation apply, so the position ends up relative to the
    // camera.
    element.position = viewMatrix.transform(Vector4f(position.x, position.y, position.z, 1.0f));
    element.direction = viewMatrix.transform(zAxisOf(light.absoluteTransformation));
    element.color = Vector4f(light.color.r, light.color.g, light.color.b, light.color.a);
    // Type code: sun 2, spot 1, any other type 0.
    const float kind = light.type == Light::sunType ? 2.0f : light.type == Light::spotType ? 1.0f : 0.0f;
    element.params = Vector4f(kind, light.volumeRadius, cosineOfDegrees(light.spotAngle),
                              cosineOfDegrees(light.secondAngle));
    element.factors = Vector4f(light.energy, light.reservedFloat2, light.reservedFloat3, 0.0f);
    return element;
}

void simplerender::packLights(const Matrix4x4f& viewMatrix, Light* const* lights, std::size_t count,
                              std::span<UBOLight> block) noexcept {
    // used is the smallest of the caller's count, maxLights and the block size, so the loop never
    // reads past lights or writes past block.
    const std::size_t used = std::min({count, maxLights, block.size()});
    // Every block slot is written. Slots at or after used, and slots whose light pointer is null,
    // get a default UBOLight{}, so lights from an earlier draw do not linger. For example, count 3
    // with a block of 8 packs slots 0 to 2 and resets slots 3 to 7.
    for (std::size_t i = 0; i < block.size(); ++i)
        block[i] = i < used && lights[i] != nullptr ? packLight(viewMatrix, *lights[i]) : UBOLight{};
}

Color4f simplerender::linearBackground(const Environment* environment) noexcept {
    // With no environment the background is transparent black.
    if (environment == nullptr) return Color4f(0.0f, 0.0f, 0.0f, 0.0f);
    const Color4f& c = environment->backgroundColor;
    // Raises each channel to the power 2.2 to bring the colour into linear space, e.g. 0.5 ->
    // about 0.218; alpha is forced to 0.
    return Color4f(std::pow(c.r, 2.2f), std::pow(c.g, 2.2f), std::pow(c.b, 2.2f), 0.0f);
}

// ---- SimpleForwardShader -------------------------------------------------------------

SimpleForwardShader::SimpleForwardShader(ostrel::Owner* owner)
    : Shader(loadShaderProgram(vertexPath, fragmentPath), owner,
             "corvale.render.simple.SimpleForwardShader") {
    // Registers the loaded program as an owned object of this shader.
    addOwnedObject(program);
    modelMatrix = createParameter<ShaderParameter<Matrix4x4f>>("modelMatrix");
    modelViewMatrix = createParameter<ShaderParameter<Matrix4x4f>>("modelViewMatrix");
    projectionMatrix = createParameter<ShaderParameter<Matrix4x4f>>("projectionMatrix");
    normalMatrix = createParameter<ShaderParameter<Matrix4x4f>>("normalMatrix");
    vertexSnappingParameter = createParameter<ShaderParameter<std::int32_t>>("vertexSnapping");
    opacity = createParameter<ShaderParameter<float>>("opacity");
    textureMatrix = createParameter<ShaderParameter<Matrix3x3f>>("textureMatrix");
    textureMappingMode = createParameter<ShaderParameter<std::int32_t>>("textureMappingMode");
    alphaTestThreshold = createParameter<ShaderParameter<float>>("alphaTestThreshold");
    skinned = createParameter<ShaderParameter<std::int32_t>>("skinned");
    // The bone block is looked up by the name that SkinMatrixBuffer defines.
    boneMatrices = createParameter<SkinMatrixBuffer>(SkinMatrixBuffer::blockName);
    sunDirection = createParameter<ShaderParameter<Vector3f>>("sunDirection");
    sunColor = createParameter<ShaderParameter<Color4f>>("sunColor");
    sunEnergy = createParameter<ShaderParameter<float>>("sunEnergy");
    // A uniform block of maxLights UBOLight entries on binding point lightsBinding; packLights
    // fills its data span.
    lights =
        createParameter<UniformBlockParameter<UBOLight>>("Lights", simplerender::maxLights, lightsBinding);
    numFixedLights = createParameter<ShaderParameter<std::int32_t>>("numFixedLights");
    shaded = createParameter<ShaderParameter<std::int32_t>>("shaded");
    gloss = createParameter<ShaderParameter<float>>("gloss");
    fogEnabled = createParameter<ShaderParameter<std::int32_t>>("fogEnabled");
    fogColor = createParameter<ShaderParameter<Color4f>>("fogColor");
    fogStart = createParameter<ShaderParameter<float>>("fogStart");
    fogEnd = createParameter<ShaderParameter<float>>("fogEnd");
    ambientColor = createParameter<ShaderParameter<Color4f>>("ambientColor");
    ambientEnergy = createParameter<ShaderParameter<float>>("ambientEnergy");
    diffuseTexture = createParameter<ShaderParameter<std::int32_t>>("diffuseTexture");
    diffuseVector = createParameter<ShaderParameter<Color4f>>("diffuseVector");
    diffuseFunc = createParameter<ShaderParameter<std::int32_t>>("diffuseFunc");
    emissionTexture = createParameter<ShaderParameter<std::int32_t>>("emissionTexture");
    emissionFactor = createParameter<ShaderParameter<Color4f>>("emissionFactor");
    emissionFunc = createParameter<ShaderParameter<std::int32_t>>("emissionFunc");
    energy = createParameter<ShaderParameter<float>>("energy");
    shadowCenterParameter = createParameter<ShaderParameter<Vector3f>>("shadowCenter");
    shadowEnabledParameter = createParameter<ShaderParameter<std::int32_t>>("shadowEnabled");
    shadowMinRadiusParameter = createParameter<ShaderParameter<float>>("shadowMinRadius");
    shadowMaxRadiusParameter = createParameter<ShaderParameter<float>>("shadowMaxRadius");
    shadowOpacityParameter = createParameter<ShaderParameter<float>>("shadowOpacity");
    celShading = createParameter<ShaderParameter<std::int32_t>>("celShading");
    rimLight = createParameter<ShaderParameter<std::int32_t>>("rimLight");
    debugHighlightColor = createParameter<ShaderParameter<Color4f>>("debugHighlightColor");
    debugHighlightCoef = createParameter<ShaderParameter<float>>("debugHighlightCoef");
    // Fallback material for draws without one, owned by the shader.
    defaultMaterial_ = new Material(this);
}

void SimpleForwardShader::bindParameters(GraphicsState* state) {
    if (programName() == 0) return;
    // A draw without a material reads defaultMaterial_, so every material-based uniform below
    // always has a source.
    const Material& material = state->material != nullptr ? *state->material : *defaultMaterial_;
    const Environment* environment = state->environment;

    modelMatrix->set(state->modelMatrix);
    modelViewMatrix->set(state->modelViewMatrix);
    projectionMatrix->set(state->projectionMatrix);
    normalMatrix->set(state->normalMatrix);
    vertexSnappingParameter->set(vertexSnapping ? 1 : 0);
    // Material opacity times per-draw opacity, e.g. 0.5 x 0.8 = 0.4.
    opacity->set(material.opacity * state->opacity);
    textureMatrix->set(material.textureTransformation);
    textureMappingMode->set(static_cast<std::int32_t>(material.textureMappingMode));
    alphaTestThreshold->set(material.alphaTestThreshold);
    // The boolean that comes back from uploading the entity's bone matrices becomes the skinned
    // flag.
    skinned->set(boneMatrices->set(state->entityObject) ? 1 : 0);

    // Sun priority: the material's own sun, then the environment's sun, otherwise none.
    const Light* sun = material.sun != nullptr  ? material.sun
                       : environment != nullptr ? environment->sun
                                                : nullptr;
    // With no sun, +Z is used, together with white colour and energy 1 below, so the uniforms
    // always hold usable values.
    const Vector4f sunAxis = sun != nullptr ? zAxisOf(sun->absoluteTransformation) : Vector4f(0, 0, 1, 0);
    // The sun axis is moved into view space, the same space packLights uses for the other lights.
    const Vector4f viewSun = state->viewMatrix.transform(sunAxis);
    sunDirection->set(Vector3f(viewSun.x, viewSun.y, viewSun.z));
    sunColor->set(sun != nullptr ? sun->color : Color4f(1.0f, 1.0f, 1.0f, 1.0f));
    sunEnergy->set(sun != nullptr ? sun->energy : 1.0f);

    // The count sent as numFixedLights is never above maxLights, and it matches the first slots
    // that packLights fills.
    const std::size_t count = std::min<std::size_t>(state->lightCount, simplerender::maxLights);
    simplerender::packLights(state->viewMatrix, state->lights.data(), count, lights->data);
    numFixedLights->set(static_cast<std::int32_t>(count));

    shaded->set(material.shadeless ? 0 : 1);
    // Gloss is one minus roughness, kept at least 0.001: roughness 0.25 gives 0.75, and roughness
    // 1 gives 0.001.
    gloss->set(std::max(0.001f, 1.0f - material.roughnessFactor));
    fogEnabled->set(material.useFog ? 1 : 0);
    // Without an environment, fog falls back to grey from 0 to 1000, and ambient falls back to
    // black with energy 1.
    fogColor->set(environment != nullptr ? environment->fogColor : Color4f(0.5f, 0.5f, 0.5f, 1.0f));
    fogStart->set(environment != nullptr ? environment->fogStart : 0.0f);
    fogEnd->set(environment != nullptr ? environment->fogEnd : 1000.0f);
    ambientColor->set(environment != nullptr ? environment->ambientColor : Color4f(0.0f, 0.0f, 0.0f, 1.0f));
    ambientEnergy->set(environment != nullptr ? environment->ambientEnergy : 1.0f);

    // Diffuse uses unit 0 and emission uses unit 1. A missing or invalid texture leaves texture 0
    // bound and sets the matching func flag to 0.
    gl.glActiveTexture(GL_TEXTURE0);
    const bool hasDiffuse = material.baseColorTexture != nullptr && material.baseColorTexture->valid();
    if (hasDiffuse)
        material.baseColorTexture->bind();
    else
        gl.glBindTexture(GL_TEXTURE_2D, 0);
    diffuseTexture->set(0);
    diffuseVector->set(material.baseColorFactor);
    diffuseFunc->set(hasDiffuse ? 1 : 0);

    gl.glActiveTexture(GL_TEXTURE1);
    const bool hasEmission = material.emissionTexture != nullptr && material.emissionTexture->valid();
    if (hasEmission)
        material.emissionTexture->bind();
    else
        gl.glBindTexture(GL_TEXTURE_2D, 0);
    // Unit 0 is made active again, so later binds do not land on the emission unit.
    gl.glActiveTexture(GL_TEXTURE0);
    emissionTexture->set(1);
    emissionFactor->set(material.emissionFactor);
    emissionFunc->set(hasEmission ? 1 : 0);
    energy->set(material.emissionEnergy);

    shadowCenterParameter->set(shadowCenter);
    shadowEnabledParameter->set(shadowEnabled ? 1 : 0);
    shadowMinRadiusParameter->set(shadowMinRadius);
    shadowMaxRadiusParameter->set(shadowMaxRadius);
    shadowOpacityParameter->set(shadowOpacity);
    celShading->set(material.celShading ? 1 : 0);
    rimLight->set(material.rimLight ? 1 : 0);
    debugHighlightColor->set(state->color);
    // pipelineFlag turns the debug highlight almost fully on (0.99) with state->color, which
    // SimpleSpatialPass fills from its highlightColor.
    debugHighlightCoef->set(state->pipelineFlag ? 0.99f : 0.0f);
    Shader::bindParameters(state);
}

void SimpleForwardShader::unbindParameters(GraphicsState* state) {
    Shader::unbindParameters(state);
    // Each unit is cleared on the target its texture used (a cube map stays
    // bound otherwise).
    for (GLenum unit : {GL_TEXTURE1, GL_TEXTURE0}) {
        // Both the 2D and cube-map targets are cleared on each unit, emission first and diffuse
        // last, which leaves unit 0 active.
        gl.glActiveTexture(unit);
        gl.glBindTexture(GL_TEXTURE_2D, 0);
        gl.glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
    }
}

}  // namespace corvale

namespace corvale {

// ---- SimpleSkyShader -------------------------------------------------------------------

SimpleSkyShader::SimpleSkyShader(ostrel::Owner* owner)
    : Shader(loadShaderProgram(vertexPath, fragmentPath), owner, "corvale.render.simple.SimpleSkyShader") {
    // Registers the loaded program as an owned object of this shader, as the forward shader does.
    addOwnedObject(program);
    modelViewMatrix = createParameter<ShaderParameter<Matrix4x4f>>("modelViewMatrix");
    projectionMatrix = createParameter<ShaderParameter<Matrix4x4f>>("projectionMatrix");
    normalMatrix = createParameter<ShaderParameter<Matrix4x4f>>("normalMatrix");
    viewMatrix = createParameter<ShaderParameter<Matrix4x4f>>("viewMatrix");
    invViewMatrix = createParameter<ShaderParameter<Matrix4x4f>>("invViewMatrix");
    prevModelViewMatrix = createParameter<ShaderParameter<Matrix4x4f>>("prevModelViewMatrix");
    gammaCorrection = createParameter<ShaderParameter<std::int32_t>>("gammaCorrection");
    energy = createParameter<ShaderParameter<float>>("energy");
    skyMode = createParameter<ShaderParameter<std::int32_t>>("skyMode");
    skyColor = createParameter<ShaderParameter<Color4f>>("skyColor");
    skyTexture = createParameter<ShaderParameter<std::int32_t>>("skyTexture");
    skyCubemap = createParameter<ShaderParameter<std::int32_t>>("skyCubemap");
    // Sampler units are set once: 2D sky on unit 4 and cube map on unit 5. bindParameters binds
    // its textures to these same units.
    skyTexture->set(4);
    skyCubemap->set(5);
}

void SimpleSkyShader::bindParameters(GraphicsState* state) {
    if (programName() == 0) return;
    modelViewMatrix->set(state->modelViewMatrix);
    projectionMatrix->set(state->projectionMatrix);
    normalMatrix->set(state->normalMatrix);
    viewMatrix->set(state->viewMatrix);
    invViewMatrix->set(state->invViewMatrix);
    prevModelViewMatrix->set(state->prevModelViewMatrix);
    const Material* material = state->material;
    // Gamma correction stays on unless the material marks its colour as already linear; with no
    // material it is on.
    gammaCorrection->set(material != nullptr && material->linearColor ? 0 : 1);
    energy->set(material != nullptr ? material->emissionEnergy : 1.0f);
    Texture* texture = material != nullptr ? material->baseColorTexture : nullptr;
    // An invalid texture is treated as no texture.
    if (texture != nullptr && !texture->valid()) texture = nullptr;
    // Both sky units are emptied first, so no texture from an earlier draw stays bound.
    gl.glActiveTexture(GL_TEXTURE4);
    gl.glBindTexture(GL_TEXTURE_2D, 0);
    gl.glActiveTexture(GL_TEXTURE5);
    gl.glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
    // A cube map is bound while unit 5 is still active, giving skyMode 2. A 2D texture switches to
    // unit 4 and gives mode 1. Any other target, or no texture, gives mode 0.
    if (texture != nullptr && texture->isCubemap()) {
        texture->bind();
        skyMode->set(2);
    } else if (texture != nullptr && texture->bindTarget() == GL_TEXTURE_2D) {
        gl.glActiveTexture(GL_TEXTURE4);
        texture->bind();
        skyMode->set(1);
    } else {
        skyMode->set(0);
    }
    // Unit 0 is made active again for the code that follows.
    gl.glActiveTexture(GL_TEXTURE0);
    skyColor->set(material != nullptr ? material->baseColorFactor : Color4f(1.0f, 1.0f, 1.0f, 1.0f));
    Shader::bindParameters(state);
}

void SimpleSkyShader::unbindParameters(GraphicsState* state) {
    Shader::unbindParameters(state);
    // Leaves units 4 and 5 empty and unit 0 active, the same state bindParameters sets up before
    // binding.
    gl.glActiveTexture(GL_TEXTURE4);
    gl.glBindTexture(GL_TEXTURE_2D, 0);
    gl.glActiveTexture(GL_TEXTURE5);
    gl.glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
    gl.glActiveTexture(GL_TEXTURE0);
}

// ---- the passes ----------------------------------------------------------------------

namespace {

// Binds the pipeline's output framebuffer and sets scissor and viewport to its
// size; false (nothing to draw into) without a complete one.
bool beginSimpleDraw(RenderPipeline& pipeline) {
    Framebuffer* output = pipeline.outputBuffer;
    // Drawing into an incomplete framebuffer raises a GL error, so the pass is skipped instead.
    if (output == nullptr || !output->isComplete()) return false;
    output->bind();
    const auto w = static_cast<GLsizei>(output->width);
    const auto h = static_cast<GLsizei>(output->height);
    // Scissor and viewport cover the framebuffer's own size at the origin rather than the view
    // rectangle, because the output is the view size divided by pixelSize.
    gl.glScissor(0, 0, w, h);
    gl.glViewport(0, 0, w, h);
    return true;
}

}  // namespace

void SimpleClearPass::render() {
    if (!beginSimpleDraw(*pipeline)) return;
    state.environment = pipeline->environment;
    const Color4f colour = simplerender::linearBackground(pipeline->environment);
    // Depth is cleared with glClear and colour with glClearBufferfv on draw buffer 0, so the GL
    // clear colour is never changed.
    gl.glClear(GL_DEPTH_BUFFER_BIT);
    gl.glClearBufferfv(GL_COLOR, 0, &colour.r);
    // Unbinds the framebuffer that beginSimpleDraw bound.
    pipeline->outputBuffer->unbind();
}

SimpleBackgroundPass::SimpleBackgroundPass(RenderPipeline* pipeline, EntityGroup* group)
    : RenderPass(pipeline, group), shader(new SimpleSkyShader(this)) {}

void SimpleBackgroundPass::render() {
    if (group == nullptr) return;
    // The state is updated even on frames where the output cannot be bound.
    updateState();
    if (!beginSimpleDraw(*pipeline)) return;
    state.environment = pipeline->environment;
    // Depth is cleared before and after the background. Background entities depth-test only
    // against each other, and later passes start with an empty depth buffer, so the background
    // never hides scene geometry.
    gl.glClear(GL_DEPTH_BUFFER_BIT);
    group->forEach([this](Entity& entity) {
        // Hidden entities and entities without a drawable are skipped.
        if (!entity.visible || entity.drawable == nullptr) return 0;
        Material* material = entity.material != nullptr ? entity.material : defaultMaterial;
        // Each entity uses its material's shader, otherwise the sky shader, so binding and
        // unbinding happen per entity. A missing material falls back to the pass's
        // defaultMaterial.
        Shader* entityShader = material->shader != nullptr ? material->shader : shader;
        entityShader->bind();
        renderEntity(&entity, entityShader);
        entityShader->unbind();
        return 0;
    });
    gl.glClear(GL_DEPTH_BUFFER_BIT);
    pipeline->outputBuffer->unbind();
}

SimpleSpatialPass::SimpleSpatialPass(RenderPipeline* pipeline, std::int32_t passIndex)
    : RenderPass(pipeline), shader(new SimpleForwardShader(this)), passIndex(passIndex) {}

void SimpleSpatialPass::addLight(Light* light) {
    // Past maxLights the light is still stored and a warning is logged; render copies only the
    // first maxLights into the state.
    if (lights.size() >= simplerender::maxLights)
        logger::logWarning("SimpleRenderPass cannot handle more than 8 lights");
    lights.push_back(light);
}

void SimpleSpatialPass::render() {
    // A disabled pass, or one without a group (no scene, no world, or setScene not yet called),
    // draws nothing.
    if (group == nullptr || !enabled) return;
    updateState();
    if (!beginSimpleDraw(*pipeline)) return;
    state.environment = pipeline->environment;
    const std::size_t count = std::min(lights.size(), simplerender::maxLights);
    // The light pointers go into the state's light array, which the forward shader's
    // bindParameters packs into its uniform block.
    std::copy_n(lights.begin(), count, state.lights.begin());
    state.lightCount = static_cast<std::uint32_t>(count);
    state.color = highlightColor;
    // Shadow and snapping settings are pushed into the shader before every bind, so changes to the
    // pass's fields take effect on its next render.
    shader->shadowCenter = shadowCenter;
    shader->shadowMinRadius = shadowMinRadius;
    shader->shadowMaxRadius = shadowMaxRadius;
    shader->shadowOpacity = shadowOpacity;
    shader->shadowEnabled = shadowEnabled;
    shader->vertexSnapping = vertexSnapping;
    // One bind covers the whole group, because every entity in this pass uses this pass's shader.
    shader->bind();
    group->forEach([this](Entity& entity) {
        // Only entities tagged with this pass's index are drawn, so several spatial passes can
        // share one group.
        if (entity.visible && entity.drawable != nullptr && entity.spatialPassIndex == passIndex)
            renderEntity(&entity, shader);
        return 0;
    });
    shader->unbind();
    pipeline->outputBuffer->unbind();
}

// ---- SimpleRenderer ------------------------------------------------------------------

namespace {
// Integer division of a size by the pixel size, never below 1: 1280 / 3 = 426, while 2 / 4 = 0
// becomes 1.
std::uint32_t divided(std::uint32_t size, std::int32_t pixelSize) noexcept {
    // A pixel size below 1 would divide by zero (or flip the sign).
    return std::max<std::uint32_t>(size / static_cast<std::uint32_t>(std::max(pixelSize, 1)), 1);
}
}  // namespace

SimpleRenderer::SimpleRenderer(const RenderHost* host, ostrel::Owner* owner) : Renderer(host, owner) {
    // The renderer's framebuffer is the view size divided by pixelSize. Renderer::render binds it
    // around the pipeline and hands it to the passes through pipeline->outputBuffer.
    outputBuffer =
        new Framebuffer(divided(view->width, pixelSize), divided(view->height, pixelSize), 10, true, this);
    // The clear and background passes are created here; spatial passes come only from
    // createSpatialPass.
    clearPass = new SimpleClearPass(pipeline);
    clearPass->view = view;
    // The background pass gets its group from setScene.
    backgroundPass = new SimpleBackgroundPass(pipeline);
    backgroundPass->view = view;
}

SimpleSpatialPass* SimpleRenderer::createSpatialPass(std::int32_t index) {
    auto* pass = new SimpleSpatialPass(pipeline, index);
    pass->view = view;
    // Stored in spatialPasses so setScene can hand each pass the world's spatial group. A pass
    // created after setScene has no group until setScene is called again.
    spatialPasses.push_back(pass);
    return pass;
}

void SimpleRenderer::setScene(Scene* scene) {
    // A null scene or world leaves the background and spatial groups and the environment null, so
    // those passes skip drawing.
    World* world = scene != nullptr ? scene->world : nullptr;
    backgroundPass->group = world != nullptr ? world->background : nullptr;
    for (SimpleSpatialPass* pass : spatialPasses) pass->group = world != nullptr ? world->spatial : nullptr;
    pipeline->environment = scene != nullptr ? scene->environment : nullptr;
}

void SimpleRenderer::setViewport(std::int32_t x, std::int32_t y, std::uint32_t width, std::uint32_t height) {
    Renderer::setViewport(x, y, width, height);
    // The output is resized by the same rule as in the constructor, e.g. 1920x1080 with pixelSize
    // 4 gives 480x270.
    outputBuffer->resize(divided(width, pixelSize), divided(height, pixelSize));
}

}  // namespace corvale
