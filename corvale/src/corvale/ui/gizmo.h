#pragma once
// The translation-axes gizmo of an editor: three lines from the origin along x,
// y and z in red, green and blue, each with an arrow head, drawn with the gizmo
// shader (the vertex colours under the state's matrices).

#include <corvale/graphics/drawable.h>
#include <corvale/graphics/globject.h>
#include <corvale/graphics/shader.h>

#include <ostrel/math/matrix.h>
#include <ostrel/memory/owner.h>

namespace corvale {

class GizmoShader : public Shader {
public:
    static constexpr const char* vertexPath = "data/__internal/shaders/Gizmo/Gizmo.vert.glsl";
    static constexpr const char* fragmentPath = "data/__internal/shaders/Gizmo/Gizmo.frag.glsl";

    explicit GizmoShader(ostrel::Owner* owner);

    void bindParameters(GraphicsState* state) override;

    ShaderParameter<ostrel::Matrix4x4f>* modelViewMatrix;
    ShaderParameter<ostrel::Matrix4x4f>* projectionMatrix;
};

class TranslationAxes : public ostrel::Owner, public Drawable {
public:
    explicit TranslationAxes(ostrel::Owner* owner) : ostrel::Owner(owner) {}

    // Makes the buffers the first time.
    void render(GraphicsState* state) override;

    GlVertexArray lines;
    GlVertexArray arrowHeads;
    GlBuffer linePositions;
    GlBuffer lineColors;
    GlBuffer arrowPositions;
    GlBuffer arrowColors;
};

}  // namespace corvale
