/*
 * Holds the process's FreeType function table and the FT_Library handle that the application
 * publishes. loadFreeType fills the table through the shared table loader, loadFreeTypeAtStartUp
 * logs the outcome, and unloadFreeType empties the table and closes the library.
 */
#include <corvale/core/freetype_loader.h>

#include <atomic>

namespace corvale {

FreeTypeFunctions freeType;

namespace {
// Release on store pairs with acquire on load, so a thread that reads the handle also sees what
// was set up before it was published.
std::atomic<FT_Library> applicationLibrary{nullptr};
}  // namespace

FT_Library freeTypeLibrary() noexcept {
    return applicationLibrary.load(std::memory_order_acquire);
}

void setFreeTypeLibrary(FT_Library library) noexcept {
    applicationLibrary.store(library, std::memory_order_release);
}

LibraryLoadResult loadFreeType(std::string_view path) {
    return loadLibraryTable(freeType, path, freeTypeDefaultLibrary, "FreeType");
}

bool loadFreeTypeAtStartUp(std::string_view path) {
    return reportStartUpLoad(
        loadFreeType(path),
        "Failed to load some Freetype functions. It seems that you have an old version of Freetype. "
        "Corvale will try to use it, but it is recommended to install Freetype 2.8.1 or higher",
        logger::LogLevel::Error, "Freetype library is not found. Please, install Freetype 2.8.1");
}

void unloadFreeType() {
    unloadLibraryTable(freeType);
}

}  // namespace corvale
