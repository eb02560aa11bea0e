#pragma once
// An OpenGL 4.3 core context on a hidden SDL window for the GL benchmarks
// (run them with SDL_VIDEODRIVER=offscreen where there is no display), and
// the render host of such a window.

#include <corvale/core/gl_loader.h>
#include <corvale/core/sdl_loader.h>
#include <corvale/render/pipeline.h>

#include <cstdint>
#include <cstdio>

namespace corvale::bench {

// False, with a message, when there is none.
inline bool makeOffscreenContext(const char* title, int width, int height) {
    if (loadSdl("") == LibraryLoadResult::noLibrary || sdl.SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "SDL video unavailable\n");
        return false;
    }
    sdl.SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    sdl.SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 4);
    sdl.SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    sdl.SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_Window* window =
        sdl.SDL_CreateWindow(title, 0, 0, width, height, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (window == nullptr || sdl.SDL_GL_CreateContext(window) == nullptr || !loadGlFunctions()) {
        std::fprintf(stderr, "no OpenGL 4.3 context: %s\n", sdl.SDL_GetError());
        return false;
    }
    return true;
}

// A window of a fixed size, pixel ratio 1 and no events.
struct FixedRenderHost final : RenderHost {
    FixedRenderHost(std::uint32_t width, std::uint32_t height) : width(width), height(height) {}
    std::uint32_t windowWidth() const override { return width; }
    std::uint32_t windowHeight() const override { return height; }
    float pixelRatio() const override { return 1.0f; }
    EventManager* eventManager() const override { return nullptr; }

    std::uint32_t width;
    std::uint32_t height;
};

}  // namespace corvale::bench
