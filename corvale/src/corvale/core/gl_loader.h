#pragma once
// The OpenGL functions, resolved once a context exists: one table of every
// function of the 4.3 core profile, called as gl.glClear(...). The table is
// filled on the main thread with the context current and only read afterwards;
// its pointers belong to that context's driver.

#include <GL/glcorearb.h>

#include <compare>

namespace corvale {

struct GlFunctions {
#define CORVALE_GL_FUNCTION(type, name) type name = nullptr;
#include <corvale/core/gl_functions.inc>
#undef CORVALE_GL_FUNCTION
};

// The process's OpenGL table; all null until loadGlFunctions.
extern GlFunctions gl;

struct GlVersion {
    int major = 0;
    int minor = 0;
    friend constexpr auto operator<=>(const GlVersion&, const GlVersion&) = default;
};

// The lowest version the engine runs on.
inline constexpr GlVersion requiredGlVersion{4, 3};

// The address of an OpenGL function of the current context, null when unknown.
using GlProcAddressFunction = void* (*)(const char* name);

// Fills the table through getProcAddress (by default SDL's, which needs SDL
// loaded). True when every function was found; otherwise the table keeps the
// ones that were and the rest stay null.
bool loadGlFunctions(GlProcAddressFunction getProcAddress = nullptr);
// The start-up's load: the fatal exit when a function is missing or the context
// is older than the required version. getProcAddress as for loadGlFunctions.
void loadGlFunctionsAtStartUp(GlProcAddressFunction getProcAddress = nullptr);

// Empties the table (before the context is deleted).
void unloadGlFunctions();

// The version of the current context, from its version text; 0.0 when the
// table lacks glGetString or the text does not start with "major.minor".
GlVersion loadedGlVersion();
// The leading "major.minor" of an OpenGL version text ("4.5 (Core Profile) Mesa
// 22.3.6" gives 4.5); 0.0 for null or anything else.
GlVersion parseGlVersion(const char* text);

}  // namespace corvale
