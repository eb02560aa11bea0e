// Texture assets of every kind loaded from files through the asset manager and
// read back.

#include <corvale/core/dxt.h>
#include <corvale/core/sdlimage_loader.h>
#include <corvale/resource/textureasset.h>

#include "../../ostrel/tests/support/temp_directory.h"
#include "support/dds_writer.h"
#include "support/texture_readback.h"

#include <ostrel/image/io/png.h>

#include <gmock/gmock.h>

#include <numeric>
#include <random>

// The DDS cases name only the header fields that matter to them.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace corvale {
namespace {

using ::testing::HasSubstr;
using testsupport::readLevel;
using Bytes = std::vector<std::uint8_t>;

TEST(TextureAssetExtension, LastComponentFromItsLastDotLowerCased) {
    const struct {
        const char* name;
        const char* extension;
    } cases[] = {
        {"a/B.PNG", ".png"}, {"dir.v2/file", ""},          {".hidden", ""},    {"dir/.hidden", ""},
        {"x.tar.GZ", ".gz"}, {"c:\\a.b\\Pic.Jpg", ".jpg"}, {"trailing.", "."}, {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(TextureAsset::extensionOf(c.name), c.extension) << c.name;
}

Bytes randomBytes(std::size_t n, std::uint32_t seed) {
    std::mt19937 random(seed);
    Bytes bytes(n);
    // The top 8 bits of each 32-bit output are taken, and a fixed seed gives the same bytes on
    // every run.
    for (std::uint8_t& b : bytes) b = static_cast<std::uint8_t>(random() >> 24);
    return bytes;
}

class TextureAssetGlTest : public testsupport::TextureGlTest {
protected:
    void SetUp() override {
        TextureGlTest::SetUp();
        // The library's readers, whatever SDL2_image would do with the files.
        unloadSdlImage();
        // The temporary folder is mounted, so the names given to load are file names inside it.
        manager_ = std::make_unique<AssetManager>(nullptr, vfs_, nullptr);
        manager_->mountDirectory(folder_.path().string());
    }
    void TearDown() override {
        // The manager goes first, so the assets it holds end before the base fixture tears down.
        manager_.reset();
        TextureGlTest::TearDown();
    }

    // Writes a PNG of w × h pixels of the given channel count.
    void writePng(const char* name, std::uint32_t w, std::uint32_t h, std::uint32_t channels,
                  const Bytes& pixels) {
        // The pixels are copied as 8-bit channels in row order; pixels must hold at least w × h ×
        // channels bytes.
        ostrel::ImagePtr<> image = ostrel::image::makeImage(w, h, channels, 8);
        std::copy(pixels.begin(), pixels.end(), image->data().begin());
        ostrel::png::savePNGToFile(*image, folder_ / name);
    }
    TextureAsset* load(const char* name, std::uint32_t kind = TextureAssetKind::plain, bool dxt = false,
                       std::uint32_t size3D = 0) {
        // kind, DXT compression and size3D are set before addAndLoadAssetNow because the load
        // reads them.
        auto* asset = new TextureAsset(manager_.get());
        asset->kind = kind;
        asset->useDXTCompression = dxt;
        asset->size3D = size3D;
        manager_->addAndLoadAssetNow(asset, name);
        return asset;
    }

    ::testsupport::TempDirectory folder_;
    VirtualFileSystem vfs_;
    std::unique_ptr<AssetManager> manager_;
};

TEST_F(TextureAssetGlTest, PlainImageBecomesA2DTextureAndTheCpuCopyGoes) {
    const Bytes pixels = randomBytes(5 * 3 * 3, 1);
    writePng("Plain.PNG", 5, 3, 3, pixels);
    TextureAsset* asset = load("Plain.PNG");
    EXPECT_TRUE(asset->threadUnsafePartLoaded);
    // The mixed-case name still gives a lower-cased extension.
    EXPECT_EQ(asset->extension, ".png");
    ASSERT_TRUE(asset->texture->valid());
    EXPECT_EQ(readLevel(*asset->texture, GL_TEXTURE_2D, 0, GL_RGB, GL_UNSIGNED_BYTE, 45), pixels);
    // A plain asset gets the full chain, 3 levels for 5×3 (5, 2, 1).
    EXPECT_EQ(asset->texture->mipLevels, texture::fullMipChain(5, 3));
    // Once uploaded, a non-persistent asset drops its image and its buffer bytes.
    EXPECT_EQ(asset->image, nullptr);
    EXPECT_TRUE(asset->buffer.data.empty());

    // A second main-thread part does nothing; after release the file is read again.
    EXPECT_TRUE(asset->loadThreadUnsafePart());
    asset->release();
    EXPECT_FALSE(asset->texture->valid());
    EXPECT_FALSE(asset->loaded);
    // After release the asset is no longer loaded, so the main-thread part reports failure.
    EXPECT_FALSE(asset->loadThreadUnsafePart());
    const Bytes changed = randomBytes(5 * 3 * 3, 2);
    writePng("Plain.PNG", 5, 3, 3, changed);
    // Loading again reads the file anew, so the changed pixels appear.
    manager_->loadAssetNow(asset, "Plain.PNG");
    EXPECT_EQ(readLevel(*asset->texture, GL_TEXTURE_2D, 0, GL_RGB, GL_UNSIGNED_BYTE, 45), changed);
    EXPECT_EQ(takeLog(), "");
}

// A persistent asset keeps its decoded image and its 4×4×4 = 64 buffer bytes after the upload.
TEST_F(TextureAssetGlTest, PersistentAssetKeepsItsImageReadable) {
    const Bytes pixels = randomBytes(4 * 4 * 4, 3);
    writePng("keep.png", 4, 4, 4, pixels);
    auto* asset = new TextureAsset(manager_.get());
    asset->persistent = true;
    manager_->addAndLoadAssetNow(asset, "keep.png");
    ASSERT_TRUE(asset->texture->valid());
    ASSERT_NE(asset->image, nullptr);
    EXPECT_TRUE(std::equal(pixels.begin(), pixels.end(), asset->image->data().begin()));
    EXPECT_EQ(asset->buffer.data.size(), pixels.size());
}

TEST_F(TextureAssetGlTest, LookUpTablePictureBecomesA64CubedVolume) {
    Bytes pixels(512 * 512 * 3, 0);
    // The picture holds 64 tiles of 64×64 side by side in rows of 8: x = 65 is tile column 1 (z =
    // 1) and x 1 within it, on row 0 (y = 0).
    pixels[65 * 3] = 255;  // pixel (65, 0): texel (1, 0, 1)
    writePng("grade.png", 512, 512, 3, pixels);
    // DXT is asked for, yet a look-up table must come out without mipmaps, compression or
    // anisotropic filtering.
    TextureAsset* asset = load("grade.png", TextureAssetKind::lookUpTable, true);
    ASSERT_TRUE(asset->texture->valid());
    EXPECT_FALSE(asset->generateMipmaps);
    EXPECT_FALSE(asset->useDXTCompression);
    EXPECT_FALSE(asset->texture->useAnisotropicFiltering);
    EXPECT_EQ(asset->texture->size, (TextureSize{64, 64, 64}));
    const Bytes volume =
        readLevel(*asset->texture, GL_TEXTURE_3D, 0, GL_RGBA, GL_UNSIGNED_BYTE, 64 * 64 * 64 * 4);
    // A texel's offset is ((z × 64 + y) × 64 + x) × 4 with z = 1, y = 0, x = 1.
    const std::size_t texel = ((1 * 64 + 0) * 64 + 1) * 4;
    // The red channel is 255, and the alpha reads 255 although the picture has no alpha.
    EXPECT_EQ(Bytes(volume.begin() + texel, volume.begin() + texel + 4), (Bytes{255, 0, 0, 255}));
    EXPECT_EQ(volume[0], 0);
    EXPECT_EQ(takeLog(), "");  // no compression message: a table never compresses

    // A picture of another size: the error, and no texture.
    writePng("small.png", 256, 256, 3, Bytes(256 * 256 * 3, 9));
    // Only a 512×512 picture is accepted as a table.
    EXPECT_FALSE(load("small.png", TextureAssetKind::lookUpTable)->texture->valid());
    EXPECT_THAT(takeLog(), HasSubstr("[Error] GPUImage LUT size should be 512x512"));
}

TEST_F(TextureAssetGlTest, VolumeFromOneImageAndFromAVolumeFile) {
    const Bytes pixels = randomBytes(8 * 8 * 4, 4);
    writePng("cube.png", 8, 8, 4, pixels);
    // 8×8 = 64 pixels make exactly a 4³ volume, so the bytes come back in the same order.
    TextureAsset* asset = load("cube.png", TextureAssetKind::volumeFromImage, false, 4);
    ASSERT_TRUE(asset->texture->valid());
    EXPECT_EQ(asset->texture->size, (TextureSize{4, 4, 4}));
    EXPECT_EQ(readLevel(*asset->texture, GL_TEXTURE_3D, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.size()), pixels);

    // The wrong edge length is refused by the texture.
    EXPECT_FALSE(load("cube.png", TextureAssetKind::volumeFromImage, false, 3)->texture->valid());
    EXPECT_THAT(takeLog(), HasSubstr("Wrong image resolution for 3D texture size 3"));

    // A DDS volume is kind 3 with its width as size3D, whatever kind was asked.
    Bytes payload(2 * 2 * 3 * 2);
    std::iota(payload.begin(), payload.end(), std::uint8_t{1});
    const Bytes dds = testsupport::writeDds({.width = 2,
                                             .height = 2,
                                             .depth = 3,
                                             .pixelFlags = 0x40,
                                             .rgbBitCount = 16,
                                             .caps2 = 0x200000,
                                             .payload = payload});
    folder_.write("fog.dds", std::string(dds.begin(), dds.end()));
    TextureAsset* fog = load("fog.dds", TextureAssetKind::plain);
    ASSERT_TRUE(fog->texture->valid());
    // Whatever kind was asked for, the file makes the asset a volume with size3D taken from its
    // width of 2.
    EXPECT_EQ(fog->kind, TextureAssetKind::volume);
    EXPECT_EQ(fog->size3D, 2u);
    EXPECT_EQ(readLevel(*fog->texture, GL_TEXTURE_3D, 0, GL_RG, GL_UNSIGNED_BYTE, payload.size()), payload);
}

TEST_F(TextureAssetGlTest, DxtAssetsUploadTheBlocksOfTheirWholeChain) {
    for (const bool alpha : {true, false}) {
        SCOPED_TRACE(alpha ? "DXT5" : "DXT1");
        // A 9×6 chain has 4 levels: 9×6, 4×3, 2×1 and 1×1.
        const std::uint32_t w = 9, h = 6, bpp = alpha ? 4 : 3;
        const Bytes pixels = randomBytes(std::size_t{w} * h * bpp, alpha ? 5 : 6);
        const char* name = alpha ? "rgba.png" : "rgb.png";
        writePng(name, w, h, bpp, pixels);
        TextureAsset* asset = load(name, TextureAssetKind::plain, true);
        ASSERT_TRUE(asset->texture->valid());
        EXPECT_EQ(asset->texture->format.internalFormat,
                  alpha ? GL_COMPRESSED_RGBA_S3TC_DXT5_EXT : GL_COMPRESSED_RGB_S3TC_DXT1_EXT);
        EXPECT_EQ(asset->texture->mipLevels, 4u);  // 9×6, 4×3, 2×1, 1×1
        EXPECT_EQ(takeLog(),
                  std::string("[Info] Compressing ") + name + (alpha ? " to DXT5/BC3\n" : " to DXT1/BC1\n"));

        // Level 0 is what the compressor makes of the pixels; level 1 of their 2×2 means.
        asset->texture->bind();
        // The expected blocks are made the same way the asset does it, with the shared dxt
        // helpers, instead of fixed bytes.
        Bytes expected(*dxt::compressedLevelBytes(w, h, alpha));
        dxt::compressImage(expected, pixels, w, h, bpp, alpha);
        EXPECT_EQ(testsupport::compressedLevel(GL_TEXTURE_2D, 0), expected);
        Bytes half(4 * 3 * bpp);
        // Level 1 is the compression of the image halved to 4×3.
        dxt::halveLevel(pixels.data(), w, h, bpp, half.data());
        expected.assign(*dxt::compressedLevelBytes(4, 3, alpha), 0);
        dxt::compressImage(expected, half, 4, 3, bpp, alpha);
        EXPECT_EQ(testsupport::compressedLevel(GL_TEXTURE_2D, 1), expected);
        EXPECT_EQ(testsupport::levelWidth(GL_TEXTURE_2D, 3), 1);
    }
}

TEST_F(TextureAssetGlTest, CompressionThatDoesNotApplyWarnsAndUploadsAsItIs) {
    // A single-channel image has no DXT form here. The warning prints the enums in decimal, 3553
    // for GL_TEXTURE_2D and 33321 for GL_R8, and the bytes are uploaded uncompressed.
    const Bytes grey = randomBytes(4 * 4, 7);
    writePng("grey.png", 4, 4, 1, grey);
    TextureAsset* asset = load("grey.png", TextureAssetKind::plain, true);
    ASSERT_TRUE(asset->texture->valid());
    EXPECT_EQ(asset->texture->format.internalFormat, static_cast<std::uint32_t>(GL_R8));
    EXPECT_EQ(readLevel(*asset->texture, GL_TEXTURE_2D, 0, GL_RED, GL_UNSIGNED_BYTE, 16), grey);
    EXPECT_EQ(takeLog(),
              "[Warning] grey.png: texture compression for target 3553 and internal format 33321 is not "
              "supported\n");

    // An image without buffer bytes (a custom loader's result).
    auto* custom = new TextureAsset(manager_.get());
    custom->useDXTCompression = true;
    custom->loaded = true;
    custom->image = ostrel::image::makeImage(2, 2, 4, 8);
    EXPECT_TRUE(custom->loadThreadUnsafePart());
    EXPECT_EQ(takeLog(), "[Warning] Texture compression for SuperImage source is not supported\n");

    // A buffer that claims more texels than it has is not compressed, and the
    // texture refuses its upload.
    auto* shortBuffer = new TextureAsset(manager_.get());
    shortBuffer->useDXTCompression = true;
    shortBuffer->loaded = true;
    shortBuffer->buffer.format = {GL_TEXTURE_2D, GL_RGBA, GL_RGBA8, GL_UNSIGNED_BYTE, 0, 0};
    shortBuffer->buffer.size = {64, 64, 1};
    shortBuffer->buffer.mipLevels = 1;
    shortBuffer->buffer.data = ostrel::memory::NewArray<std::uint8_t>(100);
    shortBuffer->fileName = "short";
    shortBuffer->loadThreadUnsafePart();
    const std::string log = takeLog();
    EXPECT_THAT(log,
                HasSubstr("[Error] short: cannot compress 64x64 texels of format 6408 and internal format "
                          "32856 from 100 bytes"));
    EXPECT_THAT(log, HasSubstr("[Error] Incomplete texture buffer"));
    EXPECT_TRUE(shortBuffer->buffer.data.empty());
}

TEST_F(TextureAssetGlTest, UnsupportedExtensionsAndBrokenFilesFailCleanly) {
    // An unknown extension, no extension, and a PNG signature followed by junk each leave the
    // asset unloaded with no texture.
    folder_.write("notes.txt", "text");
    folder_.write("noext", "text");
    folder_.write("broken.png", "\x89PNG\r\n\x1a\nnot really");
    for (const char* name : {"notes.txt", "noext", "broken.png"}) {
        TextureAsset* asset = load(name);
        EXPECT_FALSE(asset->loaded) << name;
        EXPECT_FALSE(asset->texture->valid()) << name;
    }
    const std::string log = takeLog();
    EXPECT_THAT(log, HasSubstr("[Error] notes.txt: unsupported texture file extension \".txt\"\n"));
    EXPECT_THAT(log, HasSubstr("[Error] noext: unsupported texture file extension \"\"\n"));
    EXPECT_THAT(log, HasSubstr("[Error] loadPNG error: "));
}

}  // namespace
}  // namespace corvale
