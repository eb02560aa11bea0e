/*
 * Checks the loaded OpenGL context: its version and core profile, that cleared colours read back
 * exactly at opposite framebuffer corners, and that a driver error surfaces as a nonfatal test
 * failure.
 */
#include "support/gl_context.h"

#include <gtest/gtest-spi.h>

#include <array>

namespace corvale {
namespace {

using testsupport::GlContext;
using Pixel = std::array<unsigned char, 4>;

class GlLoaderGlTest : public testsupport::GlTest {};

TEST_F(GlLoaderGlTest, ContextIsAtLeastTheRequiredVersion) {
    EXPECT_GE(loadedGlVersion(), requiredGlVersion);
    GLint major = 0;
    GLint minor = 0;
    gl.glGetIntegerv(GL_MAJOR_VERSION, &major);
    gl.glGetIntegerv(GL_MINOR_VERSION, &minor);
    // The driver's own version query must agree with what the loader reported.
    EXPECT_EQ((GlVersion{major, minor}), loadedGlVersion());
    GLint profile = 0;
    gl.glGetIntegerv(GL_CONTEXT_PROFILE_MASK, &profile);
    EXPECT_EQ(profile, GL_CONTEXT_CORE_PROFILE_BIT);
}

TEST_F(GlLoaderGlTest, ClearColourReadsBackExactly) {
    // 51 and 102 are 0.2 and 0.4 of 255; 1 and 254 sit next to the limits where rounding would
    // shift a byte.
    const Pixel colours[] = {{0, 0, 0, 255}, {255, 255, 255, 255}, {51, 102, 204, 255}, {1, 254, 128, 255}};
    for (const Pixel& colour : colours) {
        SCOPED_TRACE(::testing::PrintToString(colour));
        gl.glClearColor(colour[0] / 255.0f, colour[1] / 255.0f, colour[2] / 255.0f, colour[3] / 255.0f);
        gl.glClear(GL_COLOR_BUFFER_BIT);
        EXPECT_EQ(readPixel(0, 0), colour);
        EXPECT_EQ(readPixel(GlContext::width - 1, GlContext::height - 1), colour);
    }
}

TEST_F(GlLoaderGlTest, DriverErrorFailsTheTest) {
    // 0x7FFF passed to glEnable must raise a non-fatal failure whose message contains that text;
    // GL_INVALID_ENUM still reads back afterwards.
    EXPECT_NONFATAL_FAILURE(gl.glEnable(0x7FFF), "OpenGL API message");
    EXPECT_EQ(gl.glGetError(), GLenum{GL_INVALID_ENUM});
}

}  // namespace
}  // namespace corvale
