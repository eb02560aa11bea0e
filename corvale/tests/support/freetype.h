#pragma once
// FreeType for tests: the system's library opened through the engine's loader
// and one FT_Library made for the whole process, plus the fonts the build
// stages into the data folder of the test's working directory.

#include <corvale/core/freetype_loader.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace corvale::testsupport {

inline constexpr const char* sansFontPath = "data/__internal/fonts/LiberationSans-Regular.ttf";
inline constexpr const char* monospaceFontPath = "data/__internal/fonts/LiberationMono-Regular.ttf";
inline constexpr const char* clearSansBoldPath = "data/fonts/clearsans/ClearSans-Bold.ttf";

// The process's FreeType library, null when FreeType cannot be opened. Never
// released: fonts made by tests may outlive any one test.
inline FT_Library freeTypeLibrary() {
    static FT_Library library = [] {
        FT_Library made = nullptr;
        if (loadFreeType("") == LibraryLoadResult::noLibrary) return made;
        if (freeType.FT_Init_FreeType(&made) != 0) made = nullptr;
        return made;
    }();
    return library;
}

inline std::vector<std::uint8_t> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace corvale::testsupport
