#pragma once
// The drawing road of a 2D game: HUDRenderer with its one PassHUD, which draws
// the foreground entities of a world in window pixels (origin at the top-left
// corner, y growing downwards) in the world's list order, later entities on
// top; and HUDShader, the overlay shader those entities' materials use.
//
// Positions snap to whole pixels, always upwards (10.2 draws at 11, -10.7 at
// -10); scale and rotation are not rounded. A quad or mesh whose entity has no
// shader (no material, or a material without one) is not drawn: it would draw
// with no program. Other drawables (a text line) bind their own program.

#include <corvale/graphics/shader.h>
#include <corvale/render/pipeline.h>
#include <corvale/render/renderer.h>

namespace corvale {

class Entity;
class World;

class HUDShader : public Shader {
public:
    static constexpr const char* vertexPath = "data/__internal/shaders/HUD/HUD.vert.glsl";
    static constexpr const char* fragmentPath = "data/__internal/shaders/HUD/HUD.frag.glsl";

    // Loads both sources, builds the program (owned by the shader) and creates
    // the ten parameters.
    explicit HUDShader(ostrel::Owner* owner);

    ShaderParameter<ostrel::Matrix4x4f>* modelViewMatrix;
    ShaderParameter<ostrel::Matrix4x4f>* normalMatrix;
    ShaderParameter<ostrel::Matrix4x4f>* viewMatrix;
    ShaderParameter<ostrel::Matrix4x4f>* invViewMatrix;
    ShaderParameter<ostrel::Matrix4x4f>* projectionMatrix;
    ShaderParameter<ostrel::Matrix3x3f>* textureMatrix;
    ShaderParameter<float>* opacity;
    ShaderParameter<std::int32_t>* diffuseTexture;
    ShaderParameter<ostrel::Color4f>* diffuseVector;
    ShaderParameter<std::int32_t>* diffuseFunc;

    // Reads the state's matrices and its material (colour, texture, opacity ×
    // the entity's), binds the texture or none on unit 0, then uploads.
    void bindParameters(GraphicsState* state) override;
    // Unbinds the texture of unit 0 from the target it was bound to.
    void unbindParameters(GraphicsState* state) override;

private:
    // The target of the texture bindParameters put on unit 0.
    GLenum boundTarget_ = GL_TEXTURE_2D;
};

class PassHUD : public RenderPass {
public:
    explicit PassHUD(RenderPipeline* pipeline, EntityGroup* group = nullptr) : RenderPass(pipeline, group) {}

    // Viewport and scissor rectangle from the view, the clear (background colour of
    // the pipeline's environment, else opaque black) when `clear` is set, then every
    // visible entity of the group with a drawable, depth test and culling off (the
    // state's culling switch is off, so no material culls); both are on again
    // afterwards. Nothing without a view or a group.
    void render() override;

private:
    void renderHUDEntity(Entity* entity);
};

class HUDRenderer : public Renderer {
public:
    // The view covers the host's window in pixel projection; the pass does not
    // clear (the 2D shell switches that on) and its default material writes no
    // depth and does not cull.
    HUDRenderer(const RenderHost* host, ostrel::Owner* owner);

    PassHUD* passHUD;

    // Draws the world's foreground group over the environment's background: what
    // setScene does with the scene's world and environment.
    void showWorld(World* world, Environment* environment);
    // showWorld of the scene's world and environment (of none without a scene).
    void setScene(Scene* scene) override;
};

}  // namespace corvale
