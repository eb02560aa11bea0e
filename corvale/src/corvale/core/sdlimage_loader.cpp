/*
 * Keeps the process's SDL2_image function table and fills or clears it through the generic
 * library-table helpers, which receive the table, the requested path, the default file name and
 * the library's name.
 */
#include <corvale/core/sdlimage_loader.h>

namespace corvale {

SdlImageFunctions sdlImage;

LibraryLoadResult loadSdlImage(std::string_view path) {
    return loadLibraryTable(sdlImage, path, sdlImageDefaultLibrary, "SDL2_image");
}

bool loadSdlImageAtStartUp(std::string_view path) {
    return reportStartUpLoad(
        loadSdlImage(path),
        "Failed to load some SDL2_Image functions. It seems that you have an old version of SDL2_Image. "
        "Corvale will try to use it, but it is recommended to install SDL2_Image 2.8 or higher",
        logger::LogLevel::Warning,
        "SDL2_Image library is not found. Please, install SDL2_Image 2.8 or higher");
}

void unloadSdlImage() {
    unloadLibraryTable(sdlImage);
}

}  // namespace corvale
