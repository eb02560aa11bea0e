#pragma once
// An OpenGL 4.3 core context for tests: SDL opened through the engine's loader,
// a hidden 64×64 window, a debug context made current and the engine's OpenGL
// table loaded. Any driver message of high severity (an OpenGL error among
// them) fails the running test. The GL tests run on SDL's "offscreen" video
// driver, which needs no display server.

#include <corvale/core/gl_loader.h>
#include <corvale/core/sdl_loader.h>

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>

namespace corvale::testsupport {

class GlContext {
public:
    static constexpr int width = 64;
    static constexpr int height = 64;

    // Check ready() (and error()) afterwards.
    GlContext();
    GlContext(const GlContext&) = delete;
    GlContext& operator=(const GlContext&) = delete;
    ~GlContext();

    bool ready() const { return error_.empty(); }
    // Why the context could not be made, empty when it was.
    const std::string& error() const { return error_; }
    SDL_Window* window() const { return window_; }

private:
    bool create();
    // Keeps SDL's reason for the failure of what; false.
    bool fail(const char* what);

    std::string error_;
    SDL_Window* window_ = nullptr;
    SDL_GLContext context_ = nullptr;
};

// Ends SDL's video and unloads the OpenGL driver, which the first GlContext
// started for the whole process, so that a program which asked a GlContext
// whether OpenGL 4.3 is there can go on to start a whole application (SDL_Init
// ... SDL_Quit). No GlContext can be made afterwards.
void stopVideo();

// Fails the running test, or the test environment being set up, with one line:
// no OpenGL 4.3 context, and why.
void failWithoutContext(const std::string& why);

// A fixture with a fresh context for each test. The context is made in the
// constructor: when it cannot be made, the case fails there with one line that
// says why, and GoogleTest runs neither SetUp nor TearDown of any derived
// fixture, whose GL objects and GL calls would have no context to go to.
class GlTest : public ::testing::Test {
protected:
    GlTest();
    void SetUp() override {}
    void TearDown() override;

    // The RGBA bytes of one pixel of the default framebuffer (origin bottom left).
    std::array<unsigned char, 4> readPixel(int x, int y);

    std::unique_ptr<GlContext> context_;
};

}  // namespace corvale::testsupport
