#pragma once
// The bare program the engine's start-up and frames are measured against: SDL
// opened through the engine's loader, one 810 × 450 window with an OpenGL 4.3
// core context, and frames that only drain the events, clear and swap.

#include <corvale/core/gl_loader.h>
#include <corvale/core/sdl_loader.h>

namespace corvale::bench {

struct BareGlProgram {
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;

    // Everything up to and including the first swapped frame.
    BareGlProgram() {
        loadSdl("");
        sdl.SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_TIMER);
        sdl.SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
        sdl.SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 4);
        sdl.SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
        sdl.SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, SDL_GL_CONTEXT_FORWARD_COMPATIBLE_FLAG);
        sdl.SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
        sdl.SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
        sdl.SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
        window = sdl.SDL_CreateWindow("bare", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 810, 450,
                                      SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN);
        context = sdl.SDL_GL_CreateContext(window);
        sdl.SDL_GL_MakeCurrent(window, context);
        loadGlFunctions();
        frame();
    }
    void frame() {
        SDL_Event event;
        while (sdl.SDL_PollEvent(&event) != 0) {
        }
        gl.glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        sdl.SDL_GL_SwapWindow(window);
    }
    ~BareGlProgram() {
        unloadGlFunctions();
        sdl.SDL_GL_DeleteContext(context);
        sdl.SDL_DestroyWindow(window);
        sdl.SDL_Quit();
    }
    BareGlProgram(const BareGlProgram&) = delete;
    BareGlProgram& operator=(const BareGlProgram&) = delete;
};

}  // namespace corvale::bench
