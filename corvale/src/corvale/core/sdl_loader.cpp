/*
 * Owns the process-wide SDL function table and ties it to the crash handler's message box. The
 * handler gets showFatalErrorBox only while the loaded table provides SDL_ShowSimpleMessageBox,
 * and loses it before the table is refilled or cleared.
 */
#include <corvale/core/sdl_loader.h>

#include <corvale/core/crashhandler.h>

namespace corvale {

SdlFunctions sdl;

namespace {

// The crash handler's message box: SDL's error box without a parent window.
void showFatalErrorBox(const char* title, const char* message) {
    // With no such function in the table, the box does nothing.
    if (sdl.SDL_ShowSimpleMessageBox != nullptr)
        sdl.SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, title, message, nullptr);
}

}  // namespace

LibraryLoadResult loadSdl(std::string_view path) {
    // A fatal error during the load therefore cannot call into the library being replaced.
    crashhandler::setMessageBoxFunction(nullptr);  // the old table goes away
    const LibraryLoadResult result = loadLibraryTable(sdl, path, sdlDefaultLibrary, "SDL2");
    // The box is set again whenever the new table has the function, including after a
    // missingFunctions result.
    if (sdl.SDL_ShowSimpleMessageBox != nullptr) crashhandler::setMessageBoxFunction(showFatalErrorBox);
    return result;
}

void loadSdlAtStartUp(std::string_view path) {
    const LibraryLoadResult result = loadSdl(path);
    if (result == LibraryLoadResult::noLibrary)
        crashhandler::exitWithError("Error: SDL library is not found. Please, install SDL 2.30 or higher");
    if (result == LibraryLoadResult::missingFunctions)
        logger::logWarning(
            "Failed to load some SDL functions. It seems that you have an old version of SDL. "
            "Corvale will try to use it, but it is recommended to install SDL 2.30 or higher");
    // Zero-initialized, so a table without SDL_GetVersion logs 0.0.0.
    SDL_version version{};
    if (sdl.SDL_GetVersion != nullptr) sdl.SDL_GetVersion(&version);
    logger::logInfo("SDL version: ", unsigned{version.major}, ".", unsigned{version.minor}, ".",
                    unsigned{version.patch});
}

void unloadSdl() {
    // The box is taken away first, so the crash handler never points into a closed library.
    crashhandler::setMessageBoxFunction(nullptr);
    unloadLibraryTable(sdl);
}

}  // namespace corvale
