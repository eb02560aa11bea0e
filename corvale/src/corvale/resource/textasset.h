#pragma once
// Small assets of whole files: TextAsset holds a file's text, BinaryAsset its
// bytes, EntityAsset an entity description in the settings format parsed into
// a Properties set. None has an OpenGL part.
//
// Sizes: a file is read whole only when the decode limits allow its size, and
// a short read fails the asset rather than hand out bytes that never came.

#include <corvale/core/props.h>
#include <corvale/resource/asset.h>

#include <cstdint>
#include <string>
#include <vector>

namespace corvale {

// The release shared by the whole-file assets: drops the file's contents.
class TextAsset : public Asset {
public:
    explicit TextAsset(ostrel::Owner* owner) : Asset(owner) {}

    // text := the whole stream; false when it could not be read whole.
    bool loadThreadSafePart(std::string_view fileName, ostrel::InputStream& input,
                            ostrel::ReadOnlyFileSystem& fileSystem, AssetManager& manager) override;
    bool loadThreadUnsafePart() override { return true; }
    void release() override;

    std::string text;

protected:
    // The whole rest of the stream into `out`; false (with an error naming the
    // file) when the limits refuse its size or fewer bytes came than it has.
    static bool readWhole(std::string_view fileName, ostrel::InputStream& input,
                          std::vector<std::uint8_t>& out);
};

class BinaryAsset : public TextAsset {
public:
    explicit BinaryAsset(ostrel::Owner* owner) : TextAsset(owner) {}

    // data := the stream's bytes; true when all of them were read.
    bool loadThreadSafePart(std::string_view fileName, ostrel::InputStream& input,
                            ostrel::ReadOnlyFileSystem& fileSystem, AssetManager& manager) override;
    void release() override;

    std::vector<std::uint8_t> data;
};

class EntityAsset : public TextAsset {
public:
    explicit EntityAsset(ostrel::Owner* owner) : TextAsset(owner) {}

    // text := the whole stream, parsed into a new Properties owned by the manager;
    // the result is the parse result.
    bool loadThreadSafePart(std::string_view fileName, ostrel::InputStream& input,
                            ostrel::ReadOnlyFileSystem& fileSystem, AssetManager& manager) override;

    Properties* properties = nullptr;
};

}  // namespace corvale
