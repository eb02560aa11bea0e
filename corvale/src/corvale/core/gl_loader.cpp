/*
 * Fills the OpenGL table through a proc-address lookup and reads the current context's version.
 * loadGlFunctionsAtStartUp exits with an error when any function is missing or when the version
 * parsed from glGetString is below requiredGlVersion.
 */
#include <corvale/core/gl_loader.h>

#include <corvale/core/crashhandler.h>
#include <corvale/core/libraryloader.h>
#include <corvale/core/sdl_loader.h>

#include <charconv>
#include <cstring>

namespace corvale {

GlFunctions gl;

bool loadGlFunctions(GlProcAddressFunction getProcAddress) {
    // The table is reset first, so pointers from an earlier context never outlive a lookup that
    // fails.
    gl = GlFunctions{};
    if (getProcAddress == nullptr) getProcAddress = sdl.SDL_GL_GetProcAddress;
    if (getProcAddress == nullptr) return false;
    FunctionBinder binder("OpenGL", getProcAddress);
// Each entry of the list turns into one bind call, which keeps the table's fields and the binding
// in step.
#define CORVALE_GL_FUNCTION(type, name) binder.bind(gl.name, #name);
#include <corvale/core/gl_functions.inc>
#undef CORVALE_GL_FUNCTION
    return binder.missing() == 0;
}

void loadGlFunctionsAtStartUp(GlProcAddressFunction getProcAddress) {
    if (!loadGlFunctions(getProcAddress))
        crashhandler::exitWithError(
            "Failed to load OpenGL functions. Please, update graphics card driver and make "
            "sure it supports OpenGL 4.3");
    // This check runs only after a full load, because loadedGlVersion calls glGetString from the
    // table.
    if (loadedGlVersion() < requiredGlVersion)
        crashhandler::exitWithError(
            "Corvale requires OpenGL 4.3, but it seems that your graphics card does not "
            "support it");
}

void unloadGlFunctions() {
    gl = GlFunctions{};
}

GlVersion parseGlVersion(const char* text) {
    if (text == nullptr) return {};
    const char* end = text + std::strlen(text);
    GlVersion version;
    auto [afterMajor, majorError] = std::from_chars(text, end, version.major);
    // For "4.6.0", major 4 stops at the first dot and minor 6 stops at the second; the rest is
    // ignored. "4" with no dot gives 0.0.
    if (majorError != std::errc{} || afterMajor == end || *afterMajor != '.') return {};
    auto [afterMinor, minorError] = std::from_chars(afterMajor + 1, end, version.minor);
    (void)afterMinor;
    if (minorError != std::errc{} || version.major < 0 || version.minor < 0) return {};
    return version;
}

GlVersion loadedGlVersion() {
    if (gl.glGetString == nullptr) return {};
    return parseGlVersion(reinterpret_cast<const char*>(gl.glGetString(GL_VERSION)));
}

}  // namespace corvale
