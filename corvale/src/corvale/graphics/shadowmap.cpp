/*
 * Builds and updates the shadow maps' GL objects and matrices. Each map's createFramebuffer checks
 * the resolution, stores it and releases the old names. It then allocates one depth texture: 2D,
 * or a 2D array with one layer per cascade or hemisphere. A depth-only framebuffer is made for
 * each layer, and the destructors release the same objects. Per frame, update builds the light's
 * view from a position (its own or a cascade centre) and its rotation, then multiplies it with an
 * orthographic or perspective projection into shadowMatrix; cascaded maps first move each centre
 * ahead of the camera onto a texel grid.
 */
#include <corvale/graphics/shadowmap.h>

#include <corvale/core/logger.h>
#include <corvale/graphics/framebuffer.h>
#include <corvale/graphics/light.h>

#include <ostrel/math/quaternion.h>
#include <ostrel/math/transformation.h>

#include <cmath>

namespace corvale {

using ostrel::Matrix4x4f;
using ostrel::Vector3f;

namespace {

// A depth texture for comparison sampling: linear, LEQUAL against the
// reference, one level; layers 0 makes a 2D texture, otherwise a 2D array.
// With a border, reads outside it compare against depth 1 (lit).
GlTexture makeDepthTexture(std::uint32_t resolution, GLsizei layers, bool border) {
    const GLenum target = layers == 0 ? GL_TEXTURE_2D : GL_TEXTURE_2D_ARRAY;
    GlTexture texture = GlTexture::generate();
    // Leaves texture unit 0 active with nothing bound to the target on return, whatever unit the
    // caller had active.
    gl.glActiveTexture(GL_TEXTURE0);
    gl.glBindTexture(target, texture.name());
    gl.glTexParameteri(target, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    gl.glTexParameteri(target, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    if (border) {
        gl.glTexParameteri(target, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_BORDER);
        gl.glTexParameteri(target, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_BORDER);
        const GLfloat white[] = {1.0f, 1.0f, 1.0f, 1.0f};
        // The white border is depth 1, and any reference up to 1 passes LEQUAL, so samples beyond
        // the texture count as lit.
        gl.glTexParameterfv(target, GL_TEXTURE_BORDER_COLOR, white);
    }
    // With comparison on, sampling yields the outcome of reference LEQUAL stored depth instead of
    // the depth itself, so the shaders read it through shadow samplers.
    gl.glTexParameteri(target, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
    gl.glTexParameteri(target, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
    const auto size = static_cast<GLsizei>(resolution);
    if (layers == 0)
        gl.glTexImage2D(target, 0, GL_DEPTH_COMPONENT24, size, size, 0, GL_DEPTH_COMPONENT, GL_FLOAT,
                        nullptr);
    else
        gl.glTexImage3D(target, 0, GL_DEPTH_COMPONENT24, size, size, layers, 0, GL_DEPTH_COMPONENT, GL_FLOAT,
                        nullptr);
    // One level only: with no mipmaps, base and max level 0 keep the texture complete.
    gl.glTexParameteri(target, GL_TEXTURE_BASE_LEVEL, 0);
    gl.glTexParameteri(target, GL_TEXTURE_MAX_LEVEL, 0);
    gl.glBindTexture(target, 0);
    return texture;
}

// A depth-only framebuffer over the texture (one layer of it for layer ≥ 0).
// With check, an incomplete one is logged; it is kept and used all the same.
GlFramebuffer makeDepthFramebuffer(GLuint texture, GLint layer, bool check) {
    GlFramebuffer framebuffer = GlFramebuffer::generate();
    framebuffer::bindFramebuffer(GL_FRAMEBUFFER, framebuffer.name());
    // No colour buffer is drawn or read; without these a framebuffer with only a depth attachment
    // can be reported incomplete.
    gl.glDrawBuffer(GL_NONE);
    gl.glReadBuffer(GL_NONE);
    if (layer >= 0)
        gl.glFramebufferTextureLayer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, texture, 0, layer);
    else
        gl.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, texture, 0);
    if (check) {
        const GLenum status = gl.glCheckFramebufferStatus(GL_FRAMEBUFFER);
        if (status != GL_FRAMEBUFFER_COMPLETE)
            logger::logError("Framebuffer ", framebuffer.name(), " incomplete: ", status);
    }
    framebuffer::bindFramebuffer(GL_FRAMEBUFFER, 0);
    return framebuffer;
}

// The translation × rotation of an entity's world placement, without its scale.
Matrix4x4f placement(const Vector3f& position, const Entity& entity) {
    // Rotation is applied first, so a point is turned about the origin and then moved to position;
    // the entity's scale never enters.
    return ostrel::transformation::translationMatrix(position) * entity.rotationAbsolute().toMatrix4x4();
}

}  // namespace

// ShadowMap

ShadowMap::ShadowMap(Light* l, ostrel::Owner* owner) : ostrel::Owner(owner), light(l) {}

bool ShadowMap::enabled() const {
    return light != nullptr && light->shadowsEnabled;
}

// ShadowArea

ShadowArea::ShadowArea(float size, float start, float end) {
    biasMatrix = Matrix4x4f::identity();
    // Diagonal 0.5 and translation 0.5 in elements 12 to 14: clip x = −1 maps to 0.5 × −1 + 0.5 =
    // 0, and x = 1 maps to 1.
    biasMatrix[0] = biasMatrix[5] = biasMatrix[10] = 0.5f;
    biasMatrix[12] = biasMatrix[13] = biasMatrix[14] = 0.5f;
    updateProjection(size, start, end);
}

void ShadowArea::updateProjection(float size, float start, float end) {
    projectionSize = size;
    zStart = start;
    zEnd = end;
    const float half = size * 0.5f;
    // Size 10 gives the box −5..5 on x and y; the initial depth range −10000..10000 takes in
    // casters far behind and ahead of the centre.
    projectionMatrix = ostrel::transformation::orthoMatrix(-half, half, -half, half, start, end);
}

void ShadowArea::update(const Entity& light, const Entity& camera) {
    // Uses centre as it stands, so updateCascades sets it before calling this.
    invViewMatrix = placement(centre, light);
    viewMatrix = invViewMatrix.inverse();
    // The camera's absolute transformation comes last, so a point in camera view space goes
    // straight to shadow texture space.
    shadowMatrix = biasMatrix * projectionMatrix * viewMatrix * camera.absoluteTransformation;
}

// CascadedShadowMap

CascadedShadowMap::CascadedShadowMap(Light* l, ostrel::Owner* owner, std::uint32_t r)
    : ShadowMap(l, owner),
      areas{ShadowArea(initialSizes[0], initialZStart, initialZEnd),
            ShadowArea(initialSizes[1], initialZStart, initialZEnd),
            ShadowArea(initialSizes[2], initialZStart, initialZEnd)} {
    // The qualified call runs this class's version; a refused resolution leaves resolution at 0
    // and creates nothing.
    CascadedShadowMap::createFramebuffer(r);
}

CascadedShadowMap::~CascadedShadowMap() {
    CascadedShadowMap::release();
}

GLuint CascadedShadowMap::framebuffer(int i) const noexcept {
    return i >= 0 && i < cascadeCount ? framebuffers_[static_cast<std::size_t>(i)].name() : 0;
}

void CascadedShadowMap::createFramebuffer(std::uint32_t r) {
    // Checked before anything changes, so a refused size keeps the old resolution and objects.
    if (!framebuffer::sizeAllowed("CascadedShadowMap.createFramebuffer", r, r)) return;
    resolution = r;
    release();
    depthTexture_ = makeDepthTexture(resolution, cascadeCount, true);
    // Check is false here, so an incomplete cascade framebuffer is not logged.
    for (int i = 0; i < cascadeCount; ++i)
        framebuffers_[static_cast<std::size_t>(i)] = makeDepthFramebuffer(depthTexture_.name(), i, false);
}

void CascadedShadowMap::release() {
    framebuffer::forgetDrawBinding();
    for (GlFramebuffer& framebuffer : framebuffers_) framebuffer.release();
    depthTexture_.release();
}

void CascadedShadowMap::update(Time) {
    if (camera != nullptr) updateCascades(*camera);
}

Vector3f CascadedShadowMap::cascadeCentre(int i, float size, std::uint32_t resolution,
                                          const Vector3f& position, const Vector3f& forward) {
    // Cascade 0 sits a little less than half its size ahead (10 × 0.48 − 1 = 3.8 units); the
    // others are centred half their size ahead (15 and 200 units).
    const float offset = i == 0 ? size * 0.48f - 1.0f : size * 0.5f;
    // Example at 2048 texels: step = 10 / 2048 × 5 ≈ 0.0244 for cascade 0, and 400 / 2048 × 100 =
    // 19.53125 for cascade 2.
    const float step = size / static_cast<float>(resolution) * snapTexels[static_cast<std::size_t>(i)];
    Vector3f c = position + forward * offset;
    // fmod keeps the sign of x: negative coordinates move towards zero too.
    for (int k = 0; k < 3; ++k) c[k] = c[k] - std::fmod(c[k], step);
    // Example: cascade 2 at z = 200 with step 19.53125 becomes 200 − 4.6875 = 195.3125, ten whole
    // steps.
    return c;
}

void CascadedShadowMap::updateCascades(const Entity& cam) {
    if (light == nullptr) return;
    // Forward is the negation of the camera's directionAbsolute.
    const Vector3f forward = -cam.directionAbsolute();
    const Vector3f position = cam.positionAbsolute();
    for (int i = 0; i < cascadeCount; ++i) {
        ShadowArea& area = areas[static_cast<std::size_t>(i)];
        area.centre = cascadeCentre(i, area.projectionSize, resolution, position, forward);
        area.update(*light, cam);
    }
}

// PerspectiveShadowMap

PerspectiveShadowMap::PerspectiveShadowMap(Light* l, ostrel::Owner* owner, std::uint32_t r)
    : ShadowMap(l, owner) {
    PerspectiveShadowMap::createFramebuffer(r);
}

PerspectiveShadowMap::~PerspectiveShadowMap() {
    PerspectiveShadowMap::release();
}

void PerspectiveShadowMap::createFramebuffer(std::uint32_t r) {
    if (!framebuffer::sizeAllowed("PerspectiveShadowMap.createFramebuffer", r, r)) return;
    resolution = r;
    release();
    // Layers 0 makes a plain 2D texture without a border, and layer −1 attaches it whole;
    // completeness is checked.
    depthTexture_ = makeDepthTexture(resolution, 0, false);
    framebuffer_ = makeDepthFramebuffer(depthTexture_.name(), -1, true);
}

void PerspectiveShadowMap::release() {
    framebuffer::forgetDrawBinding();
    framebuffer_.release();
    depthTexture_.release();
}

void PerspectiveShadowMap::update(Time) {
    if (light == nullptr) return;
    invViewMatrix = placement(light->positionAbsolute(), *light);
    viewMatrix = invViewMatrix.inverse();
    // A cone of 180 degrees or more, or none, has no perspective projection,
    // and a far plane at or before the near one none either: both would fill
    // the matrices with inf and NaN.
    float fov = 2.0f * light->spotAngle;
    // The negated test also catches NaN: a spotAngle of 45 gives 90; one of 100 gives 200 and then
    // 179; NaN gives 1.
    if (!(fov >= 1.0f)) fov = 1.0f;
    if (fov > 179.0f) fov = 179.0f;
    float zFar = light->volumeRadius;
    // With zNear 0.01, a volumeRadius of 0, a negative one or NaN becomes 0.02.
    if (!(zFar >= 2.0f * zNear)) zFar = 2.0f * zNear;
    projectionMatrix = ostrel::transformation::perspectiveMatrix(fov, 1.0f, zNear, zFar);
    shadowMatrix = projectionMatrix * viewMatrix;
}

// DualParaboloidShadowMap

DualParaboloidShadowMap::DualParaboloidShadowMap(Light* l, ostrel::Owner* owner, std::uint32_t r)
    : ShadowMap(l, owner) {
    DualParaboloidShadowMap::createFramebuffer(r);
}

DualParaboloidShadowMap::~DualParaboloidShadowMap() {
    DualParaboloidShadowMap::release();
}

void DualParaboloidShadowMap::createFramebuffer(std::uint32_t r) {
    if (!framebuffer::sizeAllowed("DualParaboloidShadowMap.createFramebuffer", r, r)) return;
    resolution = r;
    release();
    // Layer 0 is the front hemisphere and layer 1 the back; both framebuffers are checked and
    // logged when incomplete.
    depthTexture_ = makeDepthTexture(resolution, 2, false);
    frontFramebuffer_ = makeDepthFramebuffer(depthTexture_.name(), 0, true);
    backFramebuffer_ = makeDepthFramebuffer(depthTexture_.name(), 1, true);
}

void DualParaboloidShadowMap::release() {
    framebuffer::forgetDrawBinding();
    frontFramebuffer_.release();
    backFramebuffer_.release();
    depthTexture_.release();
}

// Keeps no matrices, so there is nothing to recompute per frame.
void DualParaboloidShadowMap::update(Time) {}

}  // namespace corvale
