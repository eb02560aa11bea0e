/*
 * Loads a font asset in two phases. The loader thread checks FreeType, drops any earlier face and
 * bytes, reads the stream whole and opens the face over those bytes. The main thread then builds
 * the glyph program and glyphs 0 to 127.
 */
#include <corvale/text/fontasset.h>

#include <corvale/core/logger.h>

#include <ostrel/filesystem/stdfs.h>
#include <ostrel/memory/memory.h>

namespace corvale {

FontAsset::FontAsset(std::uint32_t size, float pixelRatio, ostrel::Owner* owner) : Asset(owner) {
    font = ostrel::memory::New<Font>(size, pixelRatio, this);
}

FontAsset::~FontAsset() {
    release();
}

bool FontAsset::loadThreadSafePart(std::string_view, ostrel::InputStream& input, ostrel::ReadOnlyFileSystem&,
                                   AssetManager&) {
    FT_Library library = freeTypeLibrary();
    if (library == nullptr || !freeTypeHasFontFunctions()) {
        logger::logWarning("FreeType library is not available, font will not be loaded");
        return false;
    }
    // The old face is unloaded before its bytes are freed and new ones read, so it never outlives
    // the bytes it reads.
    release();
    font->library = library;
    // The bytes that came, not the size the file claimed.
    std::uint64_t read = 0;
    // The buffer can be longer than what arrived: only the first `read` bytes reach the face,
    // while `bytes` keeps the whole allocation for freeing.
    std::span<std::uint8_t> all = ostrel::stdfs::readAllBytes(input, &read);
    bytes = all;
    font->loadFromMemory(all.first(static_cast<std::size_t>(read)));
    return true;
}

bool FontAsset::loadThreadUnsafePart() {
    // The library stays null when the loader-thread part returned false before setting it.
    if (font->library == nullptr) return false;
    font->prepareVAO();
    font->preloadASCII();
    return true;
}

void FontAsset::release() {
    font->unload();
    // The face was dropped just above, since it reads these bytes.
    ostrel::memory::DeleteArray(bytes);
    bytes = {};
}

}  // namespace corvale
