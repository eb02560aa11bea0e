// The full-screen quad drawn into the 64×64 window and read back.

#include <corvale/graphics/shaderprogram.h>
#include <corvale/graphics/shadersource.h>
#include <corvale/render/screensurface.h>

#include "support/data_folder.h"
#include "support/gl_context.h"

#include <cmath>

namespace corvale {
namespace {

// Shows the interpolated texture coordinate as red and green.
constexpr const char* uvFragment = R"(#version 430 core
in vec2 texCoord;
out vec4 fragColor;
void main() { fragColor = vec4(texCoord, 0.0, 1.0); }
)";

class ScreenSurfaceGlTest : public testsupport::GlTest {
protected:
    void SetUp() override {
        GlTest::SetUp();
        testsupport::useRepositoryDataFolder();
    }
};

TEST_F(ScreenSurfaceGlTest, CoversTheTargetUprightAndFrontFacing) {
    ostrel::Owner root(nullptr);
    const ostrel::String vertex = shader::loadShaderSource(ScreenSurface::vertexShaderPath);
    auto* program = new ShaderProgram(vertex.slice(), uvFragment, &root, nullptr);
    ASSERT_NE(program->program, 0u);
    auto* surface = new ScreenSurface(&root);

    gl.glClearColor(0.0f, 0.0f, 1.0f, 1.0f);
    gl.glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // Culling on and a depth buffer that would hide the quad: neither matters.
    gl.glEnable(GL_CULL_FACE);
    gl.glCullFace(GL_BACK);
    gl.glEnable(GL_DEPTH_TEST);
    gl.glClearDepth(0.0);
    gl.glClear(GL_DEPTH_BUFFER_BIT);
    gl.glClearDepth(1.0);
    program->bind();
    surface->render(nullptr);
    program->unbind();
    gl.glDisable(GL_CULL_FACE);

    // The depth switches are back in their usual state.
    EXPECT_EQ(gl.glIsEnabled(GL_DEPTH_TEST), GL_TRUE);
    GLboolean depthMask = GL_FALSE;
    gl.glGetBooleanv(GL_DEPTH_WRITEMASK, &depthMask);
    EXPECT_EQ(depthMask, GL_TRUE);

    // Every pixel shows its own texture coordinate: (u, v) with v = 1 at the top
    // (readPixel counts rows from the bottom).
    constexpr int n = testsupport::GlContext::width;
    for (const int x : {0, 17, 40, n - 1}) {
        for (const int y : {0, 9, 33, n - 1}) {
            const auto pixel = readPixel(x, y);
            const double u = (x + 0.5) / n;
            const double v = (y + 0.5) / n;
            EXPECT_NEAR(pixel[0], u * 255.0, 1.5) << x << "," << y;
            EXPECT_NEAR(pixel[1], v * 255.0, 1.5) << x << "," << y;
            EXPECT_EQ(pixel[2], 0) << x << "," << y;
        }
    }
}

TEST_F(ScreenSurfaceGlTest, ReleaseIsFinalAndRenderAfterItDrawsNothing) {
    ostrel::Owner root(nullptr);
    auto* surface = new ScreenSurface(&root);
    EXPECT_TRUE(surface->vao);
    surface->release();
    surface->release();
    EXPECT_FALSE(surface->vao);
    EXPECT_FALSE(surface->indexBuffer);
    surface->render(nullptr);
}

}  // namespace
}  // namespace corvale
