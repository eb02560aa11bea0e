#pragma once
// SDL2_image, opened at run time: the table of its functions the engine calls,
// as in sdlImage.IMG_Load_RW(...). Filled on the main thread at start-up.

#include <SDL2/SDL_image.h>

#include <corvale/core/libraryloader.h>

#include <string_view>

namespace corvale {

inline constexpr std::string_view sdlImageDefaultLibrary = "libSDL2_image-2.0.so.0";

#define CORVALE_SDL_IMAGE_FUNCTIONS(X) \
    X(IMG_Linked_Version) X(IMG_Init) X(IMG_Quit) X(IMG_Load_RW) X(IMG_LoadTyped_RW) X(IMG_LoadSizedSVG_RW)

struct SdlImageFunctions {
    CORVALE_LIBRARY_TABLE(CORVALE_SDL_IMAGE_FUNCTIONS)
};

// The process's SDL2_image table; all null until loadSdlImage.
extern SdlImageFunctions sdlImage;

// Opens SDL2_image at path (empty or "auto": the system's SDL2_image) in place
// of the one opened before and fills the table. The library uses the system's
// SDL2 itself.
LibraryLoadResult loadSdlImage(std::string_view path);
// The start-up's load of SDL2_image: a warning when functions are missing (the
// library is still used) or when there is no library. True when it can be used.
bool loadSdlImageAtStartUp(std::string_view path);

// Clears the table and closes the library (after IMG_Quit).
void unloadSdlImage();

}  // namespace corvale
