#pragma once
// GraphicsState: the per-pass record through which materials, shaders and
// drawables see the current draw (matrices, resolution, camera, material and
// shader, write and culling switches, opacity, time). One lives in every render
// pass and is handed around by pointer; it is large (a dozen matrices and a
// frustum), so it is never copied per draw.
//
// Its default member values are those after reset(), except for the
// four fields reset() leaves alone (cameraViewMatrix, frustum,
// insideLightVolume, scatteringFade), which start as the library's defaults.

#include <corvale/core/gl_loader.h>
#include <corvale/core/time.h>

#include <ostrel/geometry/frustum.h>
#include <ostrel/image/color.h>
#include <ostrel/math/matrix.h>
#include <ostrel/math/vector.h>

#include <array>
#include <cstdint>

namespace corvale {

class Entity;
class Environment;
class Light;
struct SkinPose;
class Material;
class Shader;

struct GraphicsState {
    static constexpr std::size_t maxLights = 8;

    ostrel::Color4f color{0.0f, 0.0f, 0.0f, 1.0f};
    bool pipelineFlag = false;
    std::int32_t layer = 1;
    float shaderFloatA = 1.0f;
    float shaderFloatB = 1.0f;
    ostrel::Vector2f resolution{0.0f, 0.0f};
    float pixelRatio = 1.0f;
    float zNear = 0.0f;
    float zFar = 0.0f;
    ostrel::Vector3f cameraPosition{0.0f, 0.0f, 0.0f};
    ostrel::Matrix4x4f modelMatrix = ostrel::Matrix4x4f::identity();
    ostrel::Matrix4x4f invModelMatrix = ostrel::Matrix4x4f::identity();
    ostrel::Matrix4x4f invViewRotationMatrix = ostrel::Matrix4x4f::identity();
    ostrel::Matrix4x4f viewMatrix = ostrel::Matrix4x4f::identity();
    ostrel::Matrix4x4f invViewMatrix = ostrel::Matrix4x4f::identity();
    ostrel::Matrix4x4f projectionMatrix = ostrel::Matrix4x4f::identity();
    ostrel::Matrix4x4f invProjectionMatrix = ostrel::Matrix4x4f::identity();
    ostrel::Matrix4x4f cameraViewMatrix;  // not set by a reset
    ostrel::Matrix4x4f modelViewMatrix = ostrel::Matrix4x4f::identity();
    ostrel::Matrix4x4f normalMatrix = ostrel::Matrix4x4f::identity();
    ostrel::Matrix4x4f prevViewMatrix = ostrel::Matrix4x4f::identity();
    ostrel::Matrix4x4f prevModelViewMatrix = ostrel::Matrix4x4f::identity();
    ostrel::Frustum frustum;  // not set by a reset
    Material* material = nullptr;
    Shader* shader = nullptr;
    Environment* environment = nullptr;
    Light* light = nullptr;
    std::array<Light*, maxLights> lights{};
    std::uint32_t lightCount = 0;
    // The drawn entity's per-draw object: its skin pose, or none.
    const SkinPose* entityObject = nullptr;
    // Pass switches: colour writes, depth writes and back-face culling allowed,
    // and alpha blending kept for every material that does not blend itself
    // (Material, material.h, says how a bind keeps them).
    bool colorMask = true;
    bool depthMask = true;
    bool culling = true;
    bool blending = false;
    // The pass's own projection mirrors what it draws (the y-down pixel
    // projection, a hemisphere of a dual-paraboloid map): the winding of front
    // faces turns over for every draw, on top of each model's own mirror.
    bool mirrored = false;
    bool insideLightVolume = false;  // not set by a reset
    float opacity = 1.0f;
    GLuint colorTexture = 0;
    GLint colorTextureMinFilter = GL_LINEAR;
    GLint colorTextureMagFilter = GL_LINEAR;
    GLuint depthTexture = 0;
    GLuint normalTexture = 0;
    GLuint pbrTexture = 0;
    GLuint occlusionTexture = 0;
    GLuint emissionTexture = 0;
    GLuint auxTexture = 0;
    Time time{};
    float localTime = 0.0f;
    float scatteringFade = 0.0f;  // not set by a reset

    // Every field back to its initial value above; cameraViewMatrix, frustum,
    // insideLightVolume and scatteringFade keep theirs.
    void reset() noexcept;
};

// The front faces of a draw. A model matrix with a negative determinant (an
// odd number of axes scaled by a negative factor) turns its triangles over, so
// its front faces wind clockwise; a mirroring pass turns them over once more.
// Every draw takes its winding from here (Material::bind applies it, its
// unbind puts back the default), so that culling and gl_FrontFacing see the
// side of the surface that faces the viewer, however the model is placed.
bool frontFacesClockwise(const GraphicsState& state) noexcept;
void applyFrontFace(const GraphicsState& state) noexcept;
// GL's default winding (counter-clockwise), which holds between draws.
void restoreFrontFace() noexcept;

}  // namespace corvale
