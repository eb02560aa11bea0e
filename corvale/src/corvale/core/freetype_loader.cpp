#include <corvale/core/freetype_loader.h>

namespace corvale {

FreeTypeFunctions freeType;

LibraryLoadResult loadFreeType(std::string_view path) {
    return loadLibraryTable(freeType, path, freeTypeDefaultLibrary, "FreeType");
}

void unloadFreeType() { unloadLibraryTable(freeType); }

} // namespace corvale
