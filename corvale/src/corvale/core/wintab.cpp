/*
 * Defines the process's Wintab table and fills it from wintab32.dll on Windows; elsewhere it
 * clears it.
 */
#include <corvale/core/wintab.h>

namespace corvale::wintab {

WintabFunctions functions;

LibraryLoadResult loadWintabFrom(std::string_view path) {
    return loadLibraryTable(functions, path, "wintab32.dll", "Wintab");
}

LibraryLoadResult loadWintab() {
#ifdef _WIN32
    return loadWintabFrom("wintab32.dll");
#else
    // Drops any entry points set earlier.
    functions = WintabFunctions{};
    return LibraryLoadResult::noLibrary;
#endif
}

}  // namespace corvale::wintab
