#include <corvale/core/sdlimage_loader.h>

namespace corvale {

SdlImageFunctions sdlImage;

LibraryLoadResult loadSdlImage(std::string_view path) {
    return loadLibraryTable(sdlImage, path, sdlImageDefaultLibrary, "SDL2_image");
}

void unloadSdlImage() { unloadLibraryTable(sdlImage); }

} // namespace corvale
