#pragma once
// A small texture asset for the tests and the benchmark: its thread-safe part
// finds the loader by the file's extension and lets it fill the data; its
// main-thread part uploads the buffer (or the image) when asked to.

#include <corvale/graphics/texture.h>
#include <corvale/resource/asset.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <string>

namespace corvale::testsupport {

class TestTextureAsset : public Asset, public TextureAssetData {
public:
    explicit TestTextureAsset(ostrel::Owner* owner, bool upload = false)
        : Asset(owner), texture(*ostrel::memory::New<Texture>(this)), upload_(upload) {}

    bool loadThreadSafePart(std::string_view fileName, ostrel::InputStream& input,
                            ostrel::ReadOnlyFileSystem&, AssetManager& manager) override {
        ++threadSafeCalls;
        const std::size_t slash = fileName.find_last_of("/\\");
        const std::string_view last = slash == std::string_view::npos ? fileName : fileName.substr(slash + 1);
        const std::size_t dot = last.rfind('.');
        extension = dot == std::string_view::npos || dot == 0 ? std::string() : std::string(last.substr(dot));
        std::transform(extension.begin(), extension.end(), extension.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        TextureLoader* loader = manager.textureLoader(extension);
        if (loader == nullptr) return false;
        const TextureLoadResult result = loader->load(fileName, extension, input, *this, 0);
        error = result.second;
        return result.first;
    }
    bool loadThreadUnsafePart() override {
        if (!upload_) return true;
        if (!buffer.data.empty())
            texture.createFromBuffer(buffer, false);
        else if (image)
            texture.createFromImage(*image, false);
        releaseData();
        return texture.valid();
    }
    void release() override {
        texture.release();
        releaseData();
    }

    Texture& texture;  // owned by the asset
    std::string extension;
    std::string error;
    int threadSafeCalls = 0;

private:
    bool upload_;
};

}  // namespace corvale::testsupport
