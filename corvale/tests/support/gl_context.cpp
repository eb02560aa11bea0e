/*
 * Makes the OpenGL context each GL test draws into. startVideo opens SDL, its video and the OpenGL
 * driver once per process and caches either an empty string or the reason it failed. Each
 * GlContext then sets core-profile debug attributes, makes a hidden window and context, loads the
 * engine's OpenGL table and checks the version, keeping the reason for the first failed step in
 * error_. GlTest makes the context in its constructor, so a failure stops the case before SetUp. A
 * debug callback turns high-severity driver messages into test failures.
 */
#include "support/gl_context.h"

#include <string>

namespace corvale::testsupport {

namespace {

// Sources not named here, GL_DEBUG_SOURCE_OTHER among them, all read "other".
const char* debugSourceName(GLenum source) {
    switch (source) {
        case GL_DEBUG_SOURCE_API:
            return "API";
        case GL_DEBUG_SOURCE_WINDOW_SYSTEM:
            return "window system";
        case GL_DEBUG_SOURCE_SHADER_COMPILER:
            return "shader compiler";
        case GL_DEBUG_SOURCE_THIRD_PARTY:
            return "third party";
        case GL_DEBUG_SOURCE_APPLICATION:
            return "application";
        default:
            return "other";
    }
}

// Runs on the thread that made the call (synchronous output).
void APIENTRY failOnSevereMessage(GLenum source, GLenum, GLuint id, GLenum severity, GLsizei length,
                                  const GLchar* message, const void*) {
    // Medium, low and notification messages are dropped; only high severity fails the test.
    if (severity != GL_DEBUG_SEVERITY_HIGH) return;
    // A negative length is treated as a null-terminated message.
    const std::string text = length < 0 ? std::string(message) : std::string(message, length);
    ADD_FAILURE() << "OpenGL " << debugSourceName(source) << " message " << id << ": " << text;
}

// SDL's video and the OpenGL driver, started once for the whole process and
// never shut down: the driver's libraries must stay loaded until the leak
// checker has looked at their memory at exit. Empty when ready, else why not.
const std::string& startVideo() {
    // The lambda runs once, on the first call; a failure is cached as well, so later contexts
    // never retry and all report the same reason.
    static const std::string error = [] {
        if (loadSdl("") == LibraryLoadResult::noLibrary) return std::string("SDL2 could not be opened");
        if (sdl.SDL_Init(SDL_INIT_VIDEO) != 0) return std::string("SDL_Init failed: ") + sdl.SDL_GetError();
        if (sdl.SDL_GL_LoadLibrary(nullptr) != 0)
            return std::string("SDL_GL_LoadLibrary failed: ") + sdl.SDL_GetError();
        return std::string();
    }();
    return error;
}

}  // namespace

GlContext::GlContext() {
    create();
}

bool GlContext::create() {
    error_ = startVideo();
    if (!error_.empty()) return false;
    // Clears attributes set earlier in the process, so each context starts from SDL's defaults
    // plus the settings below.
    sdl.SDL_GL_ResetAttributes();
    sdl.SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    sdl.SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, requiredGlVersion.major);
    sdl.SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, requiredGlVersion.minor);
    sdl.SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS,
                            SDL_GL_CONTEXT_FORWARD_COMPATIBLE_FLAG | SDL_GL_CONTEXT_DEBUG_FLAG);
    sdl.SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    sdl.SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    sdl.SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
    window_ = sdl.SDL_CreateWindow("corvale test", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, width,
                                   height, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    // fail copies SDL_GetError into error_; a window or context already made stays set, and the
    // destructor releases it.
    if (window_ == nullptr) return fail("SDL_CreateWindow");
    context_ = sdl.SDL_GL_CreateContext(window_);
    if (context_ == nullptr) return fail("SDL_GL_CreateContext");
    if (sdl.SDL_GL_MakeCurrent(window_, context_) != 0) return fail("SDL_GL_MakeCurrent");
    if (!loadGlFunctions()) {
        error_ = "some OpenGL 4.3 functions are missing";
        return false;
    }
    // For example, a driver reporting 4.1 leaves the error "OpenGL 4.1 is below 4.3".
    const GlVersion version = loadedGlVersion();
    if (version < requiredGlVersion) {
        error_ =
            "OpenGL " + std::to_string(version.major) + "." + std::to_string(version.minor) + " is below 4.3";
        return false;
    }
    gl.glEnable(GL_DEBUG_OUTPUT);
    // Synchronous output runs the callback inside the failing call on the test's thread, so
    // ADD_FAILURE is charged to the running test.
    gl.glEnable(GL_DEBUG_OUTPUT_SYNCHRONOUS);
    gl.glDebugMessageCallback(failOnSevereMessage, nullptr);
    gl.glViewport(0, 0, width, height);
    return true;
}

GlContext::~GlContext() {
    // The callback is cleared while the table is still loaded, because unloadGlFunctions comes
    // next.
    if (gl.glDebugMessageCallback != nullptr && context_ != nullptr)
        gl.glDebugMessageCallback(nullptr, nullptr);
    unloadGlFunctions();
    if (context_ != nullptr) sdl.SDL_GL_DeleteContext(context_);
    if (window_ != nullptr) sdl.SDL_DestroyWindow(window_);
}

bool GlContext::fail(const char* what) {
    error_ = std::string(what) + " failed: " + sdl.SDL_GetError();
    return false;
}

void stopVideo() {
    // When video never started there is nothing to end; the cached result keeps this call from
    // starting it now.
    if (!startVideo().empty()) return;
    sdl.SDL_GL_UnloadLibrary();
    sdl.SDL_Quit();
}

void failWithoutContext(const std::string& why) {
    FAIL() << "no OpenGL 4.3 context for the test: " << why;
}

// A fatal failure in the fixture's constructor keeps GoogleTest from running the
// case's SetUp, body and TearDown.
GlTest::GlTest() : context_(std::make_unique<GlContext>()) {
    // ready() is true only when error_ is empty.
    if (!context_->ready()) failWithoutContext(context_->error());
}

void GlTest::TearDown() {
    // The context goes here, so derived fixtures must release their GL objects before calling this
    // TearDown.
    context_.reset();
}

std::array<unsigned char, 4> GlTest::readPixel(int x, int y) {
    std::array<unsigned char, 4> pixel{};
    gl.glPixelStorei(GL_PACK_ALIGNMENT, 1);
    gl.glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel.data());
    return pixel;
}

}  // namespace corvale::testsupport
