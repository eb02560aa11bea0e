/*
 * Reads whole files into a text string or a byte vector, and parses entity text into a Properties
 * set. Each load first releases what the asset held. It then reads through readWhole, which
 * compares the bytes readRest returns with what remained in the stream. EntityAsset reuses
 * TextAsset's load and then parses the text.
 */
#include <corvale/resource/textasset.h>

#include <corvale/core/logger.h>

#include <ostrel/memory/memory.h>

namespace corvale {

bool TextAsset::readWhole(std::string_view fileName, ostrel::InputStream& input,
                          std::vector<std::uint8_t>& out) {
    const std::uint64_t position = input.getPosition();
    const std::uint64_t size = input.size();
    // The bytes left from the current position; 0 when the position is at or past the end, so a
    // stream with nothing left expects an empty read.
    const std::uint64_t expected = size > position ? size - position : 0;
    bool tooLarge = false;
    out = readRest(input, ostrel::DecodeLimits{}, tooLarge);
    if (tooLarge) {
        logger::logError("File \"", fileName, "\" is too large");
        return false;
    }
    if (out.size() != expected) {
        logger::logError("Failed to read \"", fileName, "\"");
        // The partial bytes are cleared so the caller sees none on failure.
        out.clear();
        return false;
    }
    return true;
}

bool TextAsset::loadThreadSafePart(std::string_view fileName, ostrel::InputStream& input,
                                   ostrel::ReadOnlyFileSystem&, AssetManager&) {
    release();
    std::vector<std::uint8_t> bytes;
    if (!readWhole(fileName, input, bytes)) return false;
    text.assign(bytes.begin(), bytes.end());
    return true;
}

void TextAsset::release() {
    text.clear();
    text.shrink_to_fit();
}

bool BinaryAsset::loadThreadSafePart(std::string_view fileName, ostrel::InputStream& input,
                                     ostrel::ReadOnlyFileSystem&, AssetManager&) {
    release();
    return readWhole(fileName, input, data);
}

void BinaryAsset::release() {
    // The base release also clears text, although this asset's load fills only data.
    TextAsset::release();
    data.clear();
    data.shrink_to_fit();
}

bool EntityAsset::loadThreadSafePart(std::string_view fileName, ostrel::InputStream& input,
                                     ostrel::ReadOnlyFileSystem& fileSystem, AssetManager& manager) {
    if (!TextAsset::loadThreadSafePart(fileName, input, fileSystem, manager)) return false;
    // The new Properties takes the manager as its owner; parse reads the text loaded just above.
    properties = ostrel::memory::New<Properties>(&manager);
    return properties->parse(text);
}

}  // namespace corvale
