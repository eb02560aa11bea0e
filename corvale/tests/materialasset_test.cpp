// Material description files applied to a Material, key by key.
#include <corvale/graphics/material.h>
#include <corvale/graphics/texture.h>
#include <corvale/resource/materialasset.h>
#include <corvale/resource/textureasset.h>

#include <ostrel/image/io/png.h>

#include "support/asset_fixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

namespace corvale {
namespace {

using ::testing::HasSubstr;

// load builds a MaterialAsset on the fixture's manager and feeds it text under the name
// "stone.mat". parses states whether loadText must succeed, and the asset is returned either way
// so a failed one can still be inspected.
class MaterialAssetTest : public testsupport::AssetFixture {
protected:
    MaterialAsset* load(std::string_view text, bool parses = true) {
        auto* asset = ostrel::memory::New<MaterialAsset>(manager);
        EXPECT_EQ(loadText(asset, text, "stone.mat"), parses);
        return asset;
    }
};

// Compares all nine entries one by one.
bool sameMatrix(const ostrel::Matrix3x3f& a, const ostrel::Matrix3x3f& b) {
    for (int k = 0; k < 9; ++k)
        if (!(a[k] == b[k])) return false;
    return true;
}

// One table row: the source text, a predicate on the material it produces, and the log fragment it
// must produce.
struct MaterialCase {
    const char* text;
    std::function<bool(const Material&)> holds;
    const char* log;  // a piece the log must hold, or empty for no line at all
};

// Every case loads into a fresh asset and is judged against a default-built Material. A later key
// overrides an earlier one. A value of the wrong shape is sometimes dropped silently (a list for
// opacity) and sometimes logged (a text for opacity). Modes accept a name or an integer, and an
// unknown name keeps the default. Numeric booleans make -2 true and 0.5 false.
TEST_F(MaterialAssetTest, KeysOfEveryKind) {
    const Material defaults(nullptr);
    const MaterialCase cases[] = {
        {"",
         [&](const Material& m) { return m.opacity == defaults.opacity && m.blendMode == BlendMode::Opaque; },
         ""},
        {"name: \"stone\";", [](const Material& m) { return m.name == "stone"; }, ""},
        {"baseColor: [1, 0, 0, 1];",
         [](const Material& m) { return m.baseColorFactor.r == 1 && m.baseColorFactor.g == 0; }, ""},
        {"baseColor: [1, 0, 0, 1]; baseColorFactor: [0, 1, 0, 0.5];",
         [](const Material& m) { return m.baseColorFactor.g == 1 && m.baseColorFactor.a == 0.5f; }, ""},
        {"baseColor: 0.5;", [&](const Material& m) { return m.baseColorFactor.r == 1; }, ""},
        // A texture that is not there leaves an invalid one.
        {"baseColor: \"stone.png\";",
         [](const Material& m) { return m.baseColorTexture != nullptr && !m.baseColorTexture->valid(); },
         "Cannot find file \"stone.png\""},
        {"normal: [0, 1, 0];",
         [](const Material& m) { return m.normalFactor.y == 1 && m.normalFactor.z == 0; }, ""},
        {"emission: [1, 1, 0, 1]; emissionEnergy: 3;",
         [](const Material& m) { return m.emissionFactor.g == 1 && m.emissionEnergy == 3; }, ""},
        {"blendMode: \"Transparent\";",
         [](const Material& m) { return m.blendMode == BlendMode::Transparent; }, ""},
        {"blendMode: 1;", [](const Material& m) { return m.blendMode == BlendMode::Transparent; }, ""},
        {"blendMode: \"Glowing\";", [](const Material& m) { return m.blendMode == BlendMode::Opaque; }, ""},
        {"parallaxMode: \"ParallaxOcclusionMapping\"; shadowFilter: 0;",
         [](const Material& m) {
             // A mode given as the integer 0 selects the first value, here ShadowFilterNone.
             return m.parallaxMode == ParallaxMode::ParallaxOcclusionMapping &&
                    m.shadowFilter == ShadowFilter::ShadowFilterNone;
         },
         ""},
        {"parallaxMode: [1, 2, 3];",
         [](const Material& m) { return m.parallaxMode == ParallaxMode::ParallaxNone; }, ""},
        {"textureMappingMode: \"Matcap\";",
         [](const Material& m) { return m.textureMappingMode == TextureMappingMode::Matcap; }, ""},
        {"alphaTestThreshold: 0.3;",
         [&](const Material& m) { return m.alphaTestThreshold == 0.3f && m.opacity == defaults.opacity; },
         ""},
        {"opacity: [1, 2, 3];", [&](const Material& m) { return m.opacity == defaults.opacity; }, ""},
        {"opacity: \"half\";", [&](const Material& m) { return m.opacity == defaults.opacity; },
         "\"opacity\" is not a number"},
        {"emissionFactor: [1, x, 0, 1];", [&](const Material& m) { return m.emissionFactor.g == 0; },
         "\"emissionFactor\" is not a vector of numbers"},
        {"baseColorFactor: [1, 2];", [&](const Material& m) { return m.baseColorFactor.g == 1; },
         "is not a vector of numbers"},
        {"blendMode: 1e40;", [](const Material& m) { return m.blendMode == BlendMode::Opaque; },
         "is not a mode"},
        {"useFog: 0; shadeless: 1; celShading: 0.5; rimLight: -2;",
         [](const Material& m) { return !m.useFog && m.shadeless && !m.celShading && m.rimLight; }, ""},
        // A boolean given as a text reads as the settings read it: an empty one is false.
        {"shadeless: \"\"; useFog: \"1\";", [](const Material& m) { return !m.shadeless && m.useFog; }, ""},
        // A transformation that is not nine numbers changes nothing.
        {"textureTransformation: [2, 0, 0.5, 0];",
         [&](const Material& m) {
             // Four numbers are not a 3×3 matrix. The load logs the failure and leaves every entry
             // at the default.
             return sameMatrix(m.textureTransformation, defaults.textureTransformation);
         },
         "\"textureTransformation\" is not a vector of numbers"},
        {"textureTransformation: [2, 0, 0.5, 0, 3, 0.25, 0, x, 1];",
         [&](const Material& m) {
             // Nine entries with one that is not a number leave the whole matrix untouched, not
             // written partly.
             return sameMatrix(m.textureTransformation, defaults.textureTransformation);
         },
         "\"textureTransformation\" is not a vector of numbers"},
        {"textureTransformation: [2, 0, 0.5, 0, 3, 0.25, 0, 0, 1];",  // row by row
         [](const Material& m) {
             // The text lists rows, so row one's third number (0.5) lands in entry 6 and row two's
             // middle number (3) lands in entry 4, matching the offset slots that
             // setTextureTransform uses.
             return m.textureTransformation[0] == 2 && m.textureTransformation[4] == 3 &&
                    m.textureTransformation[6] == 0.5f;
         },
         ""},
        {"roughnessMetallicTexture: \"../../etc/passwd\";",
         [](const Material& m) { return m.roughnessMetallicTexture == nullptr; },
         "texture \"../../etc/passwd\" is outside the asset folders"},
    };
    // SCOPED_TRACE tags every failure with the text of the case that caused it.
    for (const MaterialCase& c : cases) {
        SCOPED_TRACE(c.text);
        MaterialAsset* asset = load(c.text);
        ASSERT_NE(asset->material, nullptr);
        EXPECT_TRUE(c.holds(*asset->material));
        // The log is taken right after each load, so one case's lines cannot satisfy or spoil the
        // next case.
        const std::string log = takeLog();
        // An empty fragment demands an empty log, because HasSubstr with "" would match any text.
        if (*c.log == '\0')
            EXPECT_EQ(log, "");
        else
            EXPECT_THAT(log, HasSubstr(c.log));
    }
}

// A text that ends in a bare name fails to parse, yet the asset still holds a material. The second
// part shows that a material outlives the asset that loaded it.
TEST_F(MaterialAssetTest, AFileThatDoesNotParseFailsAndTheMaterialOutlivesTheAsset) {
    MaterialAsset* broken = load("opacity: 0.5;\nname", false);
    // Drops the parse error so it does not mix with the next load's log.
    takeLog();
    MaterialAsset* good = load("opacity: 0.25;");
    Material* material = good->material;
    // The material is read after its asset is deleted through the manager, so the asset does not
    // free it.
    manager->deleteOwnedObject(good);
    EXPECT_FLOAT_EQ(material->opacity, 0.25f);
    EXPECT_NE(broken->material, nullptr);
}

TEST_F(MaterialAssetTest, TexturesAreLoadedOnceAndTakenFromTheManager) {
    // One small image is written under two names in the fixture's folder.
    ostrel::ImagePtr<> image = ostrel::image::makeImage(2, 2, 4, 8);
    ostrel::png::savePNGToFile(*image, folder / "stone.png");
    ostrel::png::savePNGToFile(*image, folder / "held.png");
    // held.png is registered with the manager before the material loads. The material takes that
    // existing TextureAsset instead of loading its own.
    auto* held = ostrel::memory::New<TextureAsset>(manager);
    manager->addAsset(held, "held.png");
    MaterialAsset* asset =
        load("baseColor: \"stone.png\"; emission: \"stone.png\"; normalTexture: \"held.png\";");
    EXPECT_EQ(takeLog(), "");
    Material& m = *asset->material;
    // stone.png is named twice but loaded once, giving one entry. held.png is absent because it
    // came from the manager.
    ASSERT_EQ(asset->textures.size(), 1u);
    TextureAsset* stone = asset->textures.begin()->second;
    EXPECT_TRUE(stone->loaded);
    EXPECT_EQ(m.baseColorTexture, stone->texture);
    EXPECT_EQ(m.emissionTexture, stone->texture);
    EXPECT_EQ(m.normalTexture, held->texture);
    // A name the manager holds as another kind of asset gives no texture.
    manager->addAsset(asset, "stone.mat");
    MaterialAsset* again = load("roughnessMetallicTexture: \"stone.mat\";");
    EXPECT_EQ(again->material->roughnessMetallicTexture, nullptr);
}

}  // namespace
}  // namespace corvale
