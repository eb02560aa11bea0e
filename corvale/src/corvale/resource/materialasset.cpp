/*
 * Turns a parsed settings text into a Material through a table that pairs each key with a setter
 * reading the property in the form that key expects. loadThreadSafePart creates the Material,
 * parses the text into Properties and then runs applyProperties, which walks the table in its own
 * order and calls the setter of each key the file contains; names the table lacks are ignored.
 * Texture keys go through loadTexture, which reuses a texture the manager or this material already
 * has and otherwise creates and records a new one; loadThreadUnsafePart later finishes exactly the
 * recorded ones.
 */
#include <corvale/resource/materialasset.h>

#include <corvale/core/logger.h>
#include <corvale/core/vfs.h>
#include <corvale/graphics/material.h>
#include <corvale/resource/textureasset.h>

#include <ostrel/memory/memory.h>

#include <optional>

namespace corvale {

namespace {

using Apply = void (*)(MaterialAsset&, AssetManager&, Material&, const DProperty&);

bool isVector(const DProperty& p) {
    return p.type == DPropType::Vector;
}

// A number key: nothing for a vector; a warning for a text that does not read.
std::optional<float> number(const DProperty& p) {
    // A vector is refused without a warning; only a non-vector that tryFloat cannot read is
    // logged, and the caller then leaves its field as it was.
    if (isVector(p)) return std::nullopt;
    const std::optional<float> value = p.tryFloat();
    if (!value) logger::logWarning("Material: \"", p.name, "\" is not a number: \"", p.data, "\"");
    return value;
}

std::optional<std::uint32_t> modeNumber(const DProperty& p) {
    // setMode calls this only for a Number-typed property; a failed read is logged and the mode
    // stays as it was.
    const std::optional<std::uint32_t> value = p.tryUInt();
    if (!value) logger::logWarning("Material: \"", p.name, "\" is not a mode: \"", p.data, "\"");
    return value;
}

// read is the DProperty member that parses the wanted shape (tryVector3f, tryVector4f,
// tryMatrix3x3f). A non-vector gives empty without a warning, which lets setTextureOrFactor pass a
// texture name through here with no effect.
template <class V>
std::optional<V> vector(const DProperty& p, std::optional<V> (DProperty::*read)() const) {
    if (!isVector(p)) return std::nullopt;
    const std::optional<V> value = (p.*read)();
    if (!value) logger::logWarning("Material: \"", p.name, "\" is not a vector of numbers: \"", p.data, "\"");
    return value;
}

// The four vector components become the four channels in order, e.g. (1, 0.5, 0, 1) gives
// Color4f(1, 0.5, 0, 1).
std::optional<ostrel::Color4f> color(const DProperty& p) {
    const auto v = vector(p, &DProperty::tryVector4f);
    if (!v) return std::nullopt;
    return ostrel::Color4f(v->x, v->y, v->z, v->w);
}

// Each setter is instantiated per Material member through a pointer-to-member, so every table row
// fits the one Apply signature; the unused asset and manager parameters exist only for that
// signature.
template <float Material::*field>
void setFloat(MaterialAsset&, AssetManager&, Material& m, const DProperty& p) {
    if (const auto v = number(p)) m.*field = *v;
}

template <bool Material::*field>
void setBool(MaterialAsset&, AssetManager&, Material& m, const DProperty& p) {
    // Once the text reads as a number, the settings' own reading of booleans.
    if (number(p)) m.*field = p.toBool();
}

template <Texture* Material::*field>
void setTexture(MaterialAsset& asset, AssetManager& manager, Material& m, const DProperty& p) {
    // The field always takes loadTexture's result, so a refused name (outside the asset folders,
    // or a non-texture asset under that name) sets it to null rather than keeping an earlier
    // texture.
    m.*field = asset.loadTexture(manager, p.toString());
}

template <ostrel::Color4f Material::*field>
void setColor(MaterialAsset&, AssetManager&, Material& m, const DProperty& p) {
    if (const auto c = color(p)) m.*field = *c;
}

template <ostrel::Vector3f Material::*field>
void setVector3(MaterialAsset&, AssetManager&, Material& m, const DProperty& p) {
    if (const auto v = vector(p, &DProperty::tryVector3f)) m.*field = *v;
}

// A text names the texture, a vector is the factor.
template <Texture* Material::*texture, auto setFactor>
void setTextureOrFactor(MaterialAsset& asset, AssetManager& manager, Material& m, const DProperty& p) {
    // setFactor runs for every type, but the factor setters accept only vectors: a text changes
    // just the texture, a vector just the factor, a plain number neither.
    if (p.type == DPropType::String) m.*texture = asset.loadTexture(manager, p.toString());
    setFactor(asset, manager, m, p);
}

// A mode given as a number, or as one of its words (a vector matches none).
template <class Mode, Mode Material::*field>
void setMode(MaterialAsset&, AssetManager&, Material& m, const DProperty& p,
             std::initializer_list<std::pair<std::string_view, Mode>> words) {
    // A number is cast straight to Mode and never compared with the words.
    if (p.type == DPropType::Number) {
        if (const auto v = modeNumber(p)) m.*field = static_cast<Mode>(*v);
        return;
    }
    // Exact text comparison; a text matching no word changes nothing and logs nothing.
    for (const auto& [word, mode] : words)
        if (p.data == word) m.*field = mode;
}

struct Key {
    std::string_view name;
    Apply apply;
};

// Row order is the order of application: the combined keys (baseColor, normal, emission) precede
// their Texture and Factor keys, so when a file gives both, the specific key is applied last and
// wins.
const Key keys[] = {
    {"name", [](MaterialAsset&, AssetManager&, Material& m, const DProperty& p) { m.name = p.toString(); }},
    {"baseColor", setTextureOrFactor<&Material::baseColorTexture, setColor<&Material::baseColorFactor>>},
    {"baseColorTexture", setTexture<&Material::baseColorTexture>},
    {"baseColorFactor", setColor<&Material::baseColorFactor>},
    {"roughnessMetallicTexture", setTexture<&Material::roughnessMetallicTexture>},
    {"roughnessFactor", setFloat<&Material::roughnessFactor>},
    {"metallicFactor", setFloat<&Material::metallicFactor>},
    {"normal", setTextureOrFactor<&Material::normalTexture, setVector3<&Material::normalFactor>>},
    {"normalTexture", setTexture<&Material::normalTexture>},
    {"normalFactor", setVector3<&Material::normalFactor>},
    {"emission", setTextureOrFactor<&Material::emissionTexture, setColor<&Material::emissionFactor>>},
    {"emissionTexture", setTexture<&Material::emissionTexture>},
    {"emissionFactor", setColor<&Material::emissionFactor>},
    {"linearColor", setBool<&Material::linearColor>},
    {"textureTransformation",
     [](MaterialAsset&, AssetManager&, Material& m, const DProperty& p) {
         if (const auto t = vector(p, &DProperty::tryMatrix3x3f)) m.textureTransformation = *t;
     }},
    {"heightFactor", setFloat<&Material::heightFactor>},
    {"emissionEnergy", setFloat<&Material::emissionEnergy>},
    {"opacity", setFloat<&Material::opacity>},
    {"alphaTestThreshold", setFloat<&Material::alphaTestThreshold>},
    {"specularity", setFloat<&Material::specularity>},
    {"subsurfaceScattering", setFloat<&Material::subsurfaceScattering>},
    {"parallaxScale", setFloat<&Material::parallaxScale>},
    {"parallaxBias", setFloat<&Material::parallaxBias>},
    {"maskFactor", setFloat<&Material::maskFactor>},
    {"parallaxMode",
     [](MaterialAsset& a, AssetManager& mgr, Material& m, const DProperty& p) {
         setMode<ParallaxMode, &Material::parallaxMode>(
             a, mgr, m, p,
             {{"ParallaxNone", ParallaxMode::ParallaxNone},
              {"ParallaxSimple", ParallaxMode::ParallaxSimple},
              {"ParallaxOcclusionMapping", ParallaxMode::ParallaxOcclusionMapping}});
     }},
    {"shadowFilter",
     [](MaterialAsset& a, AssetManager& mgr, Material& m, const DProperty& p) {
         setMode<ShadowFilter, &Material::shadowFilter>(a, mgr, m, p,
                                                        {{"ShadowFilterNone", ShadowFilter::ShadowFilterNone},
                                                         {"ShadowFilterPCF", ShadowFilter::ShadowFilterPCF}});
     }},
    {"blendMode",
     [](MaterialAsset& a, AssetManager& mgr, Material& m, const DProperty& p) {
         setMode<BlendMode, &Material::blendMode>(a, mgr, m, p,
                                                  {{"Opaque", BlendMode::Opaque},
                                                   {"Transparent", BlendMode::Transparent},
                                                   {"Additive", BlendMode::Additive}});
     }},
    {"textureMappingMode",
     [](MaterialAsset& a, AssetManager& mgr, Material& m, const DProperty& p) {
         setMode<TextureMappingMode, &Material::textureMappingMode>(
             a, mgr, m, p,
             {{"VertexUV", TextureMappingMode::VertexUV}, {"Matcap", TextureMappingMode::Matcap}});
     }},
    {"shadeless", setBool<&Material::shadeless>},
    {"invertNormalY", setBool<&Material::invertNormalY>},
    {"useShadows", setBool<&Material::useShadows>},
    {"useFog", setBool<&Material::useFog>},
    {"useCulling", setBool<&Material::useCulling>},
    {"sphericalNormal", setBool<&Material::sphericalNormal>},
    {"celShading", setBool<&Material::celShading>},
    {"rimLight", setBool<&Material::rimLight>},
    {"colorWrite", setBool<&Material::colorWrite>},
    {"depthWrite", setBool<&Material::depthWrite>},
    {"outputColor", setBool<&Material::outputColor>},
    {"outputNormal", setBool<&Material::outputNormal>},
    {"outputPBR", setBool<&Material::outputPBR>},
    {"outputEmission", setBool<&Material::outputEmission>},
};

}  // namespace

bool MaterialAsset::loadThreadSafePart(std::string_view fileName, ostrel::InputStream& input,
                                       ostrel::ReadOnlyFileSystem& fileSystem, AssetManager& manager) {
    // Stored first because loadTexture quotes it in its errors, which applyProperties can raise
    // within this same call.
    fileName_ = fileName;
    // Created before the text is read, so the Material exists with its defaults even when reading
    // or parsing fails.
    material = ostrel::memory::New<Material>(&manager);
    if (!TextAsset::loadThreadSafePart(fileName, input, fileSystem, manager)) return false;
    properties = ostrel::memory::New<Properties>(&manager);
    const bool parsed = properties->parse(text);
    // On a parse failure no key is applied and the material keeps its defaults.
    if (parsed) applyProperties(manager);
    return parsed;
}

bool MaterialAsset::loadThreadUnsafePart() {
    // Only textures this material created are finished here; ones found in the manager are left to
    // it. The result is true whatever each texture returns.
    for (auto& [name, texture] : textures) texture->loadThreadUnsafePart();
    return true;
}

void MaterialAsset::applyProperties(AssetManager& manager) {
    // Each table key is looked up once, so it is applied at most once per call, in table order,
    // whatever order the file lists keys in.
    for (const Key& key : keys)
        if (const DProperty* p = properties->find(key.name)) key.apply(*this, manager, *material, *p);
}

Texture* MaterialAsset::loadTexture(AssetManager& manager, std::string_view fileName) {
    if (!isConfinedPath(fileName)) {
        logger::logError("Material \"", fileName_, "\": texture \"", fileName,
                         "\" is outside the asset folders");
        return nullptr;
    }
    // A name the manager already holds is taken from it; if that asset is not a TextureAsset the
    // result is null and nothing is loaded.
    if (Asset* known = manager.getAsset(fileName)) {
        auto* texture = dynamic_cast<TextureAsset*>(known);
        return texture != nullptr ? texture->texture : nullptr;
    }
    // A name this material loaded before is reused, so a file named by several keys is loaded once
    // per material.
    if (const auto own = textures.find(fileName); own != textures.end()) return own->second->texture;
    auto* texture = ostrel::memory::New<TextureAsset>(&manager);
    // A texture that fails leaves an invalid texture in the material (logged by the manager).
    manager.loadAssetFromFile(texture, fileName);
    // Recorded even when loading failed, so the name is not tried again and loadThreadUnsafePart
    // still visits it.
    textures.emplace(std::string(fileName), texture);
    return texture->texture;
}

}  // namespace corvale
