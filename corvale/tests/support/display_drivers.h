#pragma once
// For test programs that start and end a whole application (SDL_Init ...
// SDL_Quit) in their own process. SDL_Quit unloads the display and OpenGL driver
// libraries, whose own allocations then show up as leaks of an unknown module;
// kept loaded, they keep their names, which the suppressions below name. Each such
// program defines, in one of its files:
//
//   extern "C" const char* __lsan_default_suppressions() {
//       return corvale::testsupport::displayDriverLeakSuppressions;
//   }
//
// and calls keepDisplayDriversLoaded() before the first application starts.

#include <dlfcn.h>

#include <cstdlib>

namespace corvale::testsupport {

// Allocations the system's D-Bus, display and OpenGL driver libraries keep for the
// life of the process.
inline constexpr const char* displayDriverLeakSuppressions =
    "leak:libdbus-1.so\nleak:libEGL_mesa.so\nleak:libGLX_mesa.so\nleak:libGLX.so\nleak:libEGL.so\n"
    "leak:libGLdispatch.so\nleak:swrast_dri.so\nleak:libX11.so\nleak:libxcb.so\nleak:libLLVM\n";

// Pins the driver libraries, and keeps the fatal path's message box and SDL's
// audio away from a test run, whatever the shell sets: the application starts
// SDL's audio, and an audio driver named there without its sound server running
// would end every start-up.
inline void keepDisplayDriversLoaded() {
    setenv("CORVALE_NO_MESSAGE_BOX", "1", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    for (const char* library : {"libdbus-1.so.3", "libEGL.so.1", "libEGL_mesa.so.0", "libGLX.so.0",
                                "libGLX_mesa.so.0", "libGL.so.1", "libGLdispatch.so.0", "libX11.so.6",
                                "libxcb.so.1", "/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so"})
        dlopen(library, RTLD_NOW | RTLD_GLOBAL | RTLD_NODELETE);
}

}  // namespace corvale::testsupport
