#pragma once
// Pieces shared by the effect shaders (sky, water, ocean, puddle): which sun
// lights a draw, the wave phases, the matrices of the state, the sun's
// parameters, the environment's fog and ambient light, and texture units.
//
// "The sun" of a draw is the bound material's sun override when it has one,
// else the environment's sun, else none (each shader has its defaults).

#include <corvale/graphics/shader.h>

#include <ostrel/image/color.h>
#include <ostrel/math/matrix.h>
#include <ostrel/math/vector.h>

#include <cstdint>

namespace corvale {

class Light;
class Texture;

namespace effects {

template <class T>
using Param = ShaderParameter<T>;

// The material's sun, else the environment's, else null.
Light* sunOf(const GraphicsState& state) noexcept;

// fract(1.6 t), fract(1.6 (0.85 t + 0.2)), fract(1.6 (0.93 t + 0.45)),
// fract(1.6 (1.13 t + 0.7)) of the elapsed seconds, with fract(x) = x −
// trunc(x); computed in double so that hours of play keep their precision.
ostrel::Color4f wavePhases(double elapsed) noexcept;

// The state's matrices a shader takes: model-view, projection, normal, view,
// inverse view and previous model-view always; inverse projection on request.
struct Matrices {
    Param<ostrel::Matrix4x4f>* modelView = nullptr;
    Param<ostrel::Matrix4x4f>* projection = nullptr;
    Param<ostrel::Matrix4x4f>* normal = nullptr;
    Param<ostrel::Matrix4x4f>* view = nullptr;
    Param<ostrel::Matrix4x4f>* invView = nullptr;
    Param<ostrel::Matrix4x4f>* prevModelView = nullptr;
    Param<ostrel::Matrix4x4f>* invProjection = nullptr;

    void create(Shader* shader, bool withInvProjection = false);
    // Points the parameters at the state's matrices.
    void bind(const GraphicsState& state) const;
};

// The environment's fog and ambient light: the ambient map as a 2D texture
// on one unit (mode 1) or a cube map on another (mode 2), otherwise its
// ambient colour (mode 0). Without an environment: fog (0.5, 0.5, 0.5, 1)
// from 0 to 1000, ambient (0.5, 0.5, 0.5, 1) of energy 1, mode 0.
struct FogAndAmbient {
    Param<ostrel::Color4f>* fogColor = nullptr;
    Param<float>* fogStart = nullptr;
    Param<float>* fogEnd = nullptr;
    Param<ostrel::Color4f>* ambientColor = nullptr;
    Param<float>* ambientEnergy = nullptr;
    Param<std::int32_t>* ambientMode = nullptr;
    GLenum unit2D = 0;
    GLenum unitCube = 0;

    void create(Shader* shader, std::int32_t unit2D, std::int32_t unitCube);
    void bind(const GraphicsState& state) const;
    void unbind() const;
};

// Binds a texture name on a unit and target (0 clears it); unit 0 is left active.
void bindUnit(GLenum unit, GLenum target, GLuint name) noexcept;
// A texture (or nothing) on a 2D unit; 1 when one was bound, else 0.
std::int32_t bindTexture(GLenum unit, const Texture* texture) noexcept;

}  // namespace effects
}  // namespace corvale
