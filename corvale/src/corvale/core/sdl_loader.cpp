#include <corvale/core/sdl_loader.h>

#include <corvale/core/crashhandler.h>

namespace corvale {

SdlFunctions sdl;

namespace {

// The crash handler's message box: SDL's error box without a parent window.
void showFatalErrorBox(const char* title, const char* message) {
    if (sdl.SDL_ShowSimpleMessageBox != nullptr)
        sdl.SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, title, message, nullptr);
}

} // namespace

LibraryLoadResult loadSdl(std::string_view path) {
    crashhandler::setMessageBoxFunction(nullptr);  // the old table goes away
    const LibraryLoadResult result = loadLibraryTable(sdl, path, sdlDefaultLibrary, "SDL2");
    if (sdl.SDL_ShowSimpleMessageBox != nullptr)
        crashhandler::setMessageBoxFunction(showFatalErrorBox);
    return result;
}

void unloadSdl() {
    crashhandler::setMessageBoxFunction(nullptr);
    unloadLibraryTable(sdl);
}

} // namespace corvale
