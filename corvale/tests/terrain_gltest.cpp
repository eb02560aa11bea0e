/*
 * Renders terrain, billboards and level-of-detail drawables into a 16×16 offscreen framebuffer
 * with a one-colour shader, then checks which pixels were covered. The fixture compiles a program
 * whose vertex stage applies the state's model-view and projection matrices. MatrixShader copies
 * those matrices from the GraphicsState into its parameters on every parameter bind and counts
 * binds and unbinds. Each test places the camera with placeCamera, draws, and reads the alpha
 * channel: the clear leaves alpha at 0 and the fragment stage writes 1. Back-face culling stays on
 * throughout, so only front faces count as drawn.
 */
#include <corvale/graphics/billboard.h>
#include <corvale/graphics/framebuffer.h>
#include <corvale/graphics/lod.h>
#include <corvale/graphics/material.h>
#include <corvale/graphics/mesh.h>
#include <corvale/graphics/shader.h>
#include <corvale/graphics/shaderprogram.h>
#include <corvale/graphics/state.h>
#include <corvale/terrain/heightmap.h>
#include <corvale/terrain/terrain.h>

#include "support/render_target.h"

#include <ostrel/math/quaternion.h>
#include <ostrel/math/transformation.h>

#include <numbers>

namespace corvale {
namespace {

using ostrel::Matrix4x4f;
using ostrel::Vector3f;
using testsupport::Rgba;

constexpr std::string_view vertexSource = R"(#version 430 core
layout(location = 0) in vec3 position;
uniform mat4 modelViewMatrix;
uniform mat4 projectionMatrix;
void main() { gl_Position = projectionMatrix * modelViewMatrix * vec4(position, 1.0); }
)";
// Alpha 1 is what drawn() looks for against the zero-alpha clear.
constexpr std::string_view fragmentSource = R"(#version 430 core
out vec4 color;
void main() { color = vec4(1.0, 0.5, 0.25, 1.0); }
)";

// Takes the draw's matrices from the state, and counts its parameter bindings.
class MatrixShader : public Shader {
public:
    // The parameters are created under the uniform names used in vertexSource.
    explicit MatrixShader(BaseShaderProgram* program) : Shader(program, nullptr) {
        modelView_ = createParameter<ShaderParameter<Matrix4x4f>>("modelViewMatrix");
        projection_ = createParameter<ShaderParameter<Matrix4x4f>>("projectionMatrix");
    }
    // The state's matrices are copied in before Shader::bindParameters runs, and binds counts the
    // calls so a test can see how often a drawable bound parameters itself.
    void bindParameters(GraphicsState* state) override {
        modelView_->set(state->modelViewMatrix);
        projection_->set(state->projectionMatrix);
        Shader::bindParameters(state);
        ++binds;
    }
    void unbindParameters(GraphicsState* state) override {
        Shader::unbindParameters(state);
        ++unbinds;
    }
    // The billboard test resets these before each render.
    int binds = 0;
    int unbinds = 0;

private:
    ShaderParameter<Matrix4x4f>* modelView_;
    ShaderParameter<Matrix4x4f>* projection_;
};

class TerrainGlTest : public testsupport::RenderTargetGlTest {
protected:
    void SetUp() override {
        RenderTargetGlTest::SetUp();
        program = std::make_unique<ShaderProgram>(vertexSource, fragmentSource, nullptr, nullptr);
        ASSERT_NE(program->program, 0u);
        shader = std::make_unique<MatrixShader>(program.get());
        // The target is 16×16; with the projection below spanning -1 to 1, one world unit across
        // the view covers 8 pixels.
        target = std::make_unique<Framebuffer>(16, 16, 9, true, nullptr);
        ASSERT_TRUE(target->isComplete());
        target->bind();
        gl.glViewport(0, 0, 16, 16);
        gl.glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
        gl.glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        // Culling makes winding matter: terrain seen from below and a billboard facing away draw
        // nothing.
        gl.glEnable(GL_CULL_FACE);
        state.shader = shader.get();
        // A view window 2×2 world units wide, reaching from 0.1 to 100 ahead of the camera.
        state.projectionMatrix = ostrel::transformation::orthoMatrix(-1.0f, 1.0f, -1.0f, 1.0f, 0.1f, 100.0f);
    }
    void TearDown() override {
        gl.glDisable(GL_CULL_FACE);
        target.reset();
        shader.reset();
        program.reset();
        RenderTargetGlTest::TearDown();
    }

    // A camera at the place turned by the rotation: the state's view matrices.
    void placeCamera(const Vector3f& place, const ostrel::Quaternionf& rotation) {
        // The rotation is applied first, then the translation: invViewMatrix carries camera space
        // to the world, viewMatrix is its inverse, and invViewRotationMatrix holds the rotation
        // alone.
        const Matrix4x4f turn = rotation.toMatrix4x4();
        state.invViewMatrix = ostrel::transformation::translationMatrix(place) * turn;
        state.viewMatrix = state.invViewMatrix.inverse();
        state.invViewRotationMatrix = turn;
        state.cameraPosition = place;
    }

    // Draws at the origin of the world, as the pass would with the shader bound.
    void drawModel(Drawable& drawable) {
        // The model matrix is identity here, so the model-view matrix is just the view.
        state.modelViewMatrix = state.viewMatrix;
        // Program first, then parameters from the state, then the draw; the unbinds run in reverse
        // order.
        shader->bind();
        shader->bindParameters(&state);
        drawable.render(&state);
        shader->unbindParameters(&state);
        shader->unbind();
    }

    // Alpha above 0.5 means a fragment was written, since the clear leaves alpha at 0.
    bool drawn(int x, int y) { return readColor(target->framebufferName(), 0, x, y)[3] > 0.5f; }

    std::unique_ptr<ShaderProgram> program;
    std::unique_ptr<MatrixShader> shader;
    std::unique_ptr<Framebuffer> target;
    GraphicsState state;
};

TEST_F(TerrainGlTest, TerrainUploadsItsGridAndDrawsItsTopFace) {
    struct Flat : Heightmap {
        float getHeight(float, float) override { return 0.5f; }
    } flat;
    // 3×3 vertices at spacing 1 span 0 to 2 on x and z at height 0.5; updateMesh uploads the grid,
    // which sets canRender.
    Terrain terrain(&flat, 3, 3, 1.0f, nullptr);
    terrain.updateMesh();
    ASSERT_TRUE(terrain.mesh->canRender);
    // From above, looking down −Y at the middle of the 2 × 2 grid, which fills the view.
    placeCamera(Vector3f(1.0f, 10.0f, 1.0f),
                ostrel::quaternion::rotationQuaternion(0, -0.5f * std::numbers::pi_v<float>));
    // The -π/2 turn points the camera straight down; the 2×2 view centred on (1, 1) covers the
    // whole grid, so corner and centre pixels are all drawn.
    drawModel(terrain);
    for (const auto& [x, y] : {std::pair{0, 0}, std::pair{15, 15}, std::pair{8, 8}, std::pair{15, 0}})
        EXPECT_TRUE(drawn(x, y)) << x << "," << y;

    // From below the back faces are culled.
    gl.glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // The opposite turn looks up from below, onto the grid's back faces.
    placeCamera(Vector3f(1.0f, -10.0f, 1.0f),
                ostrel::quaternion::rotationQuaternion(0, 0.5f * std::numbers::pi_v<float>));
    drawModel(terrain);
    EXPECT_FALSE(drawn(8, 8));
    // Nothing was logged by either draw.
    EXPECT_EQ(takeLog(), "");
}

TEST_F(TerrainGlTest, BillboardFacesAnyCameraAtItsScale) {
    Billboard billboard(nullptr);
    const ostrel::Quaternionf turns[] = {
        ostrel::Quaternionf::identity(),
        ostrel::quaternion::rotationQuaternion(1, 2.5f),
        ostrel::quaternion::rotationQuaternion(Vector3f(1.0f, 2.0f, -0.5f).normalized(), -1.9f),
    };
    for (const ostrel::Quaternionf& turn : turns) {
        gl.glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        // The camera sits away from the origin, so the billboard has to turn to face it under
        // every rotation.
        placeCamera(Vector3f(3.0f, -1.0f, 2.0f), turn);
        // Five units ahead of the camera, scaled to 1 × 0.5 of the 2 × 2 view.
        const Vector3f ahead = state.invViewMatrix.transformPoint(Vector3f(0.0f, 0.0f, -5.0f));
        // Scaled to 1 × 0.5 units, the quad covers 8 × 4 pixels centred in the view: 4 to 11
        // across and 6 to 9 up.
        state.modelMatrix = ostrel::transformation::translationMatrix(ahead) *
                            ostrel::transformation::scaleMatrix(Vector3f(1.0f, 0.5f, 1.0f));
        // The billboard binds the shader's parameters itself, once per render.
        shader->binds = shader->unbinds = 0;
        shader->bind();
        billboard.render(&state);
        shader->unbind();
        EXPECT_EQ(shader->binds, 1);
        EXPECT_EQ(shader->unbinds, 1);
        // Pixels 4..11 across and 6..9 up: the quad, front face towards the camera.
        EXPECT_TRUE(drawn(8, 8));
        EXPECT_TRUE(drawn(4, 6));
        EXPECT_TRUE(drawn(11, 9));
        EXPECT_FALSE(drawn(3, 8));
        EXPECT_FALSE(drawn(12, 8));
        EXPECT_FALSE(drawn(8, 5));
        EXPECT_FALSE(drawn(8, 10));
    }
    // The pass's own state keeps its matrices.
    EXPECT_EQ(state.modelViewMatrix.elements, Matrix4x4f::identity().elements);
    EXPECT_EQ(takeLog(), "");
}

TEST_F(TerrainGlTest, LevelMaterialsAreBoundAroundTheirDraw) {
    struct Recording : Drawable {
        Material* seen = nullptr;
        int draws = 0;
        void render(GraphicsState* s) override {
            seen = s->material;
            ++draws;
        }
    } plain, dressed;
    Material material(nullptr);
    material.shader = shader.get();
    LODDrawable lod(nullptr);
    // Both ranges span 0 to 100, so both levels draw.
    lod.addLevel(&plain, nullptr, 0.0f, 100.0f);
    lod.addLevel(&dressed, &material, 0.0f, 100.0f);
    state.cameraPosition = Vector3f(0.0f, 0.0f, 5.0f);
    shader->bind();
    lod.render(&state);
    shader->unbind();
    EXPECT_EQ(plain.draws, 1);
    // The material sits in the state only for its own level's draw and is reset to null
    // afterwards.
    EXPECT_EQ(plain.seen, nullptr);
    EXPECT_EQ(dressed.draws, 1);
    EXPECT_EQ(dressed.seen, &material);
    EXPECT_EQ(state.material, nullptr);
    // Across the two draws there is a single bind and a single unbind.
    EXPECT_EQ(shader->binds, 1);
    EXPECT_EQ(shader->unbinds, 1);
}

}  // namespace
}  // namespace corvale
