/*
 * Keeps the application's fonts by name. The constructor makes the two defaults only when a
 * FreeType library and its font functions are present. addFont loads, prepares and registers a
 * font, and font() looks names up in the dictionary.
 */
#include <corvale/text/fontmanager.h>

#include <corvale/core/logger.h>

#include <ostrel/memory/memory.h>

namespace corvale {

FontManager::FontManager(const FontSettings& fontSettings, ostrel::Owner* owner)
    : ostrel::Owner(owner), settings(fontSettings) {
    if (settings.library == nullptr || !freeTypeHasFontFunctions()) {
        logger::logError("Failed to load default fonts: FreeType is not available");
        // Without FreeType, fontSans and fontMonospace stay null and font() finds nothing under
        // their names.
        return;
    }
    fontSans = addFont(sansName, settings.sansPath, settings.size);
    fontMonospace = addFont(monospaceName, settings.monospacePath, settings.size);
}

Font* FontManager::registerFont(Font* font, std::string_view name) {
    // Setting a name already stored replaces its entry without deleting the earlier font.
    fonts.set(name, font);
    return font;
}

Font* FontManager::addFont(std::string_view name, std::string_view filename, std::uint32_t size) {
    if (settings.library == nullptr || !freeTypeHasFontFunctions()) {
        logger::logError("Failed to add font \"", name, "\": problem with FreeType?");
        return nullptr;
    }
    // The manager is the new font's owner.
    Font* font = ostrel::memory::New<Font>(size, settings.pixelRatio, this);
    font->library = settings.library;
    // A file system in the settings takes the place of the application's own.
    if (settings.fileSystem != nullptr)
        font->loadFromFile(filename, *settings.fileSystem);
    else
        font->loadFromFile(filename);
    // The program and glyphs are made here on the calling thread, so addFont needs the OpenGL
    // context current.
    font->prepareVAO();
    font->preloadASCII();
    return registerFont(font, name);
}

Font* FontManager::font(std::string_view name) const {
    Font* const* found = fonts.find(name);
    return found == nullptr ? nullptr : *found;
}

}  // namespace corvale
