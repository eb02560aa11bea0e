#pragma once
// The application's named fonts. At start-up it makes the two default fonts,
// "sans" and "mono", from the application's font settings; scenes and widgets
// find fonts here by name. Without FreeType it makes none and says so.

#include <corvale/text/font.h>

#include <ostrel/container/dict.h>
#include <ostrel/filesystem/filesystem.h>
#include <ostrel/memory/owner.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace corvale {

// What the font manager takes from the application.
struct FontSettings {
    FT_Library library = nullptr;                      // null: FreeType is not available
    ostrel::ReadOnlyFileSystem* fileSystem = nullptr;  // null: the application's
    float pixelRatio = 1.0f;
    std::string sansPath = "data/__internal/fonts/LiberationSans-Regular.ttf";
    std::string monospacePath = "data/__internal/fonts/LiberationMono-Regular.ttf";
    std::uint32_t size = 10;
};

class FontManager : public ostrel::Owner {
public:
    static constexpr std::string_view sansName = "sans";
    static constexpr std::string_view monospaceName = "mono";

    // Makes the default fonts when FreeType is there; a missing default font
    // file is fatal.
    FontManager(const FontSettings& settings, ostrel::Owner* owner);

    // Stores the font under the name, in place of a font stored under it before
    // (which stays alive with its owner).
    virtual Font* registerFont(Font* font, std::string_view name);
    // A new font owned by the manager, loaded from the file with its glyph
    // program and glyphs 0 to 127, stored under the name; null without FreeType.
    virtual Font* addFont(std::string_view name, std::string_view filename, std::uint32_t size);

    // The font stored under the name, null when none is.
    Font* font(std::string_view name) const;

    FontSettings settings;
    ostrel::Dict<Font*> fonts;
    Font* fontSans = nullptr;
    Font* fontMonospace = nullptr;
};

}  // namespace corvale
