#pragma once
// MaterialAsset: a material description in the settings format ("name: value;")
// read into a Material. The keys are applied in a fixed order, later keys
// overriding earlier ones that set the same thing ("baseColorFactor" after
// "baseColor"); a value of the wrong kind for its key changes nothing, and a
// number that does not read is logged and skipped (a file is outside input:
// it never ends the program).
//
// The Material and the Properties are owned by the asset manager, so they
// live as long as it does. Texture names go through the asset manager and
// must stay inside its mounted folders (isConfinedPath).

#include <corvale/core/props.h>
#include <corvale/resource/textasset.h>

#include <map>
#include <string>

namespace corvale {

class Material;
class Texture;
class TextureAsset;

class MaterialAsset : public TextAsset {
public:
    explicit MaterialAsset(ostrel::Owner* owner) : TextAsset(owner) {}

    // A new Material and Properties (owned by the manager) from the file; the
    // keys are applied when the text parses; the result is the parse result.
    bool loadThreadSafePart(std::string_view fileName, ostrel::InputStream& input,
                            ostrel::ReadOnlyFileSystem& fileSystem, AssetManager& manager) override;
    // The main-thread part of the textures this material loaded itself.
    bool loadThreadUnsafePart() override;

    // The texture of the named image file, or null.
    virtual Texture* loadTexture(AssetManager& manager, std::string_view fileName);
    virtual void applyProperties(AssetManager& manager);

    Properties* properties = nullptr;
    Material* material = nullptr;
    // The texture assets this material loaded itself, by file name.
    std::map<std::string, TextureAsset*, std::less<>> textures;

private:
    std::string fileName_;
};

}  // namespace corvale
