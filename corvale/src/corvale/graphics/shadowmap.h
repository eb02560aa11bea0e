#pragma once
// Shadow maps: the depth textures, framebuffers and matrices of one light's
// shadows. A light makes its map on the first request with shadows enabled:
// cascaded for the sun, perspective for a spot light, dual-paraboloid for the
// rest. The shadow pass renders the casters into the framebuffers; the light
// shaders sample the textures with hardware depth comparison (LEQUAL).
//
// - CascadedShadowMap: three orthographic cascades of growing size (10, 30,
//   400 units) centred ahead of the camera, one layer each of a 2D array
//   texture. Centres snap to a grid of whole texels (times a factor per
//   cascade), so the shadow texels stay fixed in the world while the camera
//   moves. Outside the array the comparison passes (border 1).
// - PerspectiveShadowMap: one 2D depth texture seen from the light with twice
//   its spot angle as the field of view, out to its volume radius.
// - DualParaboloidShadowMap: a two-layer array (front and back hemisphere);
//   the projection lives in the shaders.
//
// A cascaded map's camera is written by the shadow pass before each update it
// makes (from the renderer's active camera, which a view follows); a game that
// updates a map itself sets it, and clears it before deleting that camera.
//
// A resolution of 0 or beyond the driver's maximum is refused with a logged
// error and leaves the map as it was. Release deletes only names the map made
// and zeroes them. Everything GL runs on the main thread with the context current.

#include <corvale/core/time.h>
#include <corvale/graphics/globject.h>

#include <ostrel/math/matrix.h>
#include <ostrel/math/vector.h>
#include <ostrel/memory/owner.h>

#include <array>
#include <cstdint>

namespace corvale {

class Entity;
class Light;

class ShadowMap : public ostrel::Owner {
public:
    ShadowMap(Light* light, ostrel::Owner* owner);

    std::uint32_t resolution = 0;  // square size in texels
    Light* light = nullptr;

    // The light's shadowsEnabled switch.
    virtual bool enabled() const;
    // Stores the resolution, releases the old objects and makes new ones.
    virtual void createFramebuffer(std::uint32_t resolution) = 0;
    virtual void update(Time t) = 0;
};

// One cascade: an orthographic box of projectionSize × projectionSize over
// zStart..zEnd around centre, turned like the light.
class ShadowArea {
public:
    // Bias matrix, projection; the other matrices identity, centre 0.
    ShadowArea(float size, float zStart, float zEnd);

    // Scale 0.5 and translation 0.5 on x, y and z: clip space −1..1 to texture space 0..1.
    ostrel::Matrix4x4f biasMatrix;
    ostrel::Matrix4x4f projectionMatrix;
    // bias × projection × view × the camera's inverse view: camera view space
    // to shadow texture space.
    ostrel::Matrix4x4f shadowMatrix = ostrel::Matrix4x4f::identity();
    ostrel::Matrix4x4f viewMatrix = ostrel::Matrix4x4f::identity();
    ostrel::Matrix4x4f invViewMatrix = ostrel::Matrix4x4f::identity();
    ostrel::Vector3f centre{0.0f, 0.0f, 0.0f};
    float projectionSize = 0.0f;
    float zStart = 0.0f;
    float zEnd = 0.0f;

    // Stores them; projection := orthographic ±size/2 on x and y, zStart..zEnd.
    void updateProjection(float size, float zStart, float zEnd);
    // invView := translation(centre) × the light's absolute rotation; view its
    // inverse; shadow := bias × projection × view × camera's absolute matrix.
    void update(const Entity& light, const Entity& camera);
};

class CascadedShadowMap : public ShadowMap {
public:
    static constexpr int cascadeCount = 3;
    static constexpr std::uint32_t initialResolution = 2048;
    static constexpr std::array<float, cascadeCount> initialSizes{10.0f, 30.0f, 400.0f};
    static constexpr float initialZStart = -10000.0f;
    static constexpr float initialZEnd = 10000.0f;
    // Grid steps in texels of each cascade.
    static constexpr std::array<float, cascadeCount> snapTexels{5.0f, 10.0f, 100.0f};

    // Makes the depth texture at the resolution (2048 unless told) and the
    // three cascades of the initial sizes.
    CascadedShadowMap(Light* light, ostrel::Owner* owner, std::uint32_t resolution = initialResolution);
    ~CascadedShadowMap() override;

    // Set by the shadow pass; without one update keeps the matrices.
    Entity* camera = nullptr;
    std::array<ShadowArea, cascadeCount> areas;

    GLuint depthTexture() const noexcept { return depthTexture_.name(); }
    // The framebuffer of cascade i's layer (0 for i out of range).
    GLuint framebuffer(int i) const noexcept;

    void createFramebuffer(std::uint32_t resolution) override;
    // updateCascades with the camera when one is set.
    void update(Time t) override;
    virtual void release();
    // Moves every cascade ahead of the camera and updates its matrices.
    virtual void updateCascades(const Entity& camera);

    // Where cascade i (of projection size `size`) is centred for a camera at
    // position looking along forward, snapped to its grid at the resolution:
    // position + forward × offset_i, each coordinate x − fmod(x, step_i), with
    // offsets size × 0.48 − 1, size / 2, size / 2 and step_i = size /
    // resolution × snapTexels[i].
    static ostrel::Vector3f cascadeCentre(int i, float size, std::uint32_t resolution,
                                          const ostrel::Vector3f& position, const ostrel::Vector3f& forward);

private:
    GlTexture depthTexture_;
    std::array<GlFramebuffer, cascadeCount> framebuffers_;
};

class PerspectiveShadowMap : public ShadowMap {
public:
    static constexpr std::uint32_t initialResolution = 1024;

    PerspectiveShadowMap(Light* light, ostrel::Owner* owner, std::uint32_t resolution = initialResolution);
    ~PerspectiveShadowMap() override;

    ostrel::Matrix4x4f invViewMatrix = ostrel::Matrix4x4f::identity();
    ostrel::Matrix4x4f viewMatrix = ostrel::Matrix4x4f::identity();
    ostrel::Matrix4x4f projectionMatrix = ostrel::Matrix4x4f::identity();
    // projection × view (no bias): world space to the light's clip space.
    ostrel::Matrix4x4f shadowMatrix = ostrel::Matrix4x4f::identity();
    float zNear = 0.01f;

    GLuint depthTexture() const noexcept { return depthTexture_.name(); }
    GLuint framebuffer() const noexcept { return framebuffer_.name(); }

    void createFramebuffer(std::uint32_t resolution) override;
    // The matrices from the light's absolute position and rotation, field of
    // view 2 × spotAngle (kept within 1..179 degrees), aspect 1, zNear to the
    // volume radius (at least 2 × zNear).
    void update(Time t) override;
    virtual void release();

private:
    GlTexture depthTexture_;
    GlFramebuffer framebuffer_;
};

class DualParaboloidShadowMap : public ShadowMap {
public:
    static constexpr std::uint32_t initialResolution = 1024;

    DualParaboloidShadowMap(Light* light, ostrel::Owner* owner, std::uint32_t resolution = initialResolution);
    ~DualParaboloidShadowMap() override;

    GLuint depthTexture() const noexcept { return depthTexture_.name(); }
    // Layer 0 and layer 1.
    GLuint frontFramebuffer() const noexcept { return frontFramebuffer_.name(); }
    GLuint backFramebuffer() const noexcept { return backFramebuffer_.name(); }

    void createFramebuffer(std::uint32_t resolution) override;
    // Nothing: the projection is the shaders'.
    void update(Time t) override;
    virtual void release();

private:
    GlTexture depthTexture_;
    GlFramebuffer frontFramebuffer_;
    GlFramebuffer backFramebuffer_;
};

}  // namespace corvale
