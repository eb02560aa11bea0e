// Files through the DDS reader and the asset manager into textures, read back.
#include <corvale/core/sdlimage_loader.h>
#include <corvale/resource/asset.h>
#include <corvale/resource/dds.h>

#include "../../ostrel/tests/support/deadline.h"
#include "../../ostrel/tests/support/temp_directory.h"
#include "support/dds_writer.h"
#include "support/test_texture_asset.h"
#include "support/texture_readback.h"

#include <ostrel/image/io/png.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <numeric>
#include <thread>

// The cases name only the header fields that matter to them.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace corvale {
namespace {

using ::testing::HasSubstr;
using testsupport::DdsSpec;
using testsupport::readLevel;
using testsupport::TextureGlTest;

// Returns n bytes counting up from 3 and wrapping past 255, so neighbouring bytes differ and a
// level read from the wrong offset shows.
std::vector<std::uint8_t> counting(std::size_t n) {
    std::vector<std::uint8_t> bytes(n);
    std::iota(bytes.begin(), bytes.end(), std::uint8_t{3});
    return bytes;
}

using Bytes = std::vector<std::uint8_t>;

TEST_F(TextureGlTest, DdsOfEachKindReadsBackAsWritten) {
    // One DDS file per case: the spec is written to bytes, loaded, made into a texture, and one
    // level of one image target is read back in the given format.
    struct Case {
        const char* name;
        DdsSpec spec;
        GLenum imageTarget;
        GLint level;
        GLenum format;
        std::size_t offset, length;  // of the level read back, in the payload
    };
    // Offsets follow from tight rows: 4x2 RGBA with three levels is 32 + 8 + 4 bytes, so level 1
    // starts at 32 and is 8 long; 3x5 one-byte with three levels is 15 + 2 + 1, so level 1 is at
    // 15 for 2 bytes; the cube's six faces are 4 bytes each, so the fourth starts at 12.
    const Case cases[] = {
        {"rgba8 with mips",
         {.width = 4,
          .height = 2,
          .mipCount = 3,
          .pixelFlags = 0x40,
          .rgbBitCount = 32,
          .payload = counting(32 + 8 + 4)},
         GL_TEXTURE_2D,
         1,
         GL_RGBA,
         32,
         8},
        {"rgb24 odd width",
         {.width = 3, .height = 3, .pixelFlags = 0x40, .rgbBitCount = 24, .payload = counting(27)},
         GL_TEXTURE_2D,
         0,
         GL_RGB,
         0,
         27},
        // Red in the third byte: read back in that order, the bytes come as stored.
        {"a8r8g8b8 masks",
         {.width = 2,
          .height = 2,
          .pixelFlags = 0x40,
          .rgbBitCount = 32,
          .masks = {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000},
          .payload = counting(16)},
         GL_TEXTURE_2D,
         0,
         GL_BGRA,
         0,
         16},
        {"r8g8b8 masks, odd width",
         {.width = 3,
          .height = 1,
          .pixelFlags = 0x40,
          .rgbBitCount = 24,
          .masks = {0x00FF0000, 0x0000FF00, 0x000000FF, 0},
          .payload = counting(9)},
         GL_TEXTURE_2D,
         0,
         GL_BGR,
         0,
         9},
        {"r8 mips tight",
         {.width = 3,
          .height = 5,
          .mipCount = 3,
          .pixelFlags = 0x40,
          .rgbBitCount = 8,
          .payload = counting(15 + 2 + 1)},
         GL_TEXTURE_2D,
         1,
         GL_RED,
         15,
         2},
        {"r8 cube, fourth face",
         {.width = 2,
          .height = 2,
          .pixelFlags = 0x40,
          .rgbBitCount = 8,
          .caps2 = 0xFE00,
          .payload = counting(24)},
         GL_TEXTURE_CUBE_MAP_NEGATIVE_Y,
         0,
         GL_RED,
         12,
         4},
        {"rg8 volume",
         {.width = 2,
          .height = 2,
          .depth = 3,
          .pixelFlags = 0x40,
          .rgbBitCount = 16,
          .caps2 = 0x200000,
          .payload = counting(24)},
         GL_TEXTURE_3D,
         0,
         GL_RG,
         0,
         24},
        {"rgba32f",
         {.width = 1, .height = 1, .fourCC = 116, .payload = counting(16)},
         GL_TEXTURE_2D,
         0,
         GL_RGBA,
         0,
         16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes file = testsupport::writeDds(c.spec);
        ostrel::ArrayStream stream(file);
        TextureBuffer buffer;
        ASSERT_TRUE(dds::loadDDS(stream, buffer));
        Texture t(nullptr);
        t.createFromBuffer(buffer, false);
        ASSERT_TRUE(t.valid());
        // Only the case with fourCC 116 is read back as floats: its 16 bytes are one RGBA pixel of
        // four 4-byte floats.
        const GLenum type = c.spec.fourCC == 116 ? GL_FLOAT : GL_UNSIGNED_BYTE;
        // The expected bytes are the slice of the payload that holds the read-back level, so
        // levels or faces placed in another order would not match.
        const Bytes expected(c.spec.payload.begin() + static_cast<std::ptrdiff_t>(c.offset),
                             c.spec.payload.begin() + static_cast<std::ptrdiff_t>(c.offset + c.length));
        EXPECT_EQ(readLevel(t, c.imageTarget, c.level, c.format, type, c.length), expected);
        freeTextureBufferData(buffer);
    }
    // The uncompressed cases must log nothing at all.
    EXPECT_EQ(takeLog(), "");

    // Compressed blocks are stored as they are; a chain one block short keeps its levels.
    const Bytes blocks = counting(32 + 8 + 8 + 8);
    // DXT1 stores each 4x4 pixel block in 8 bytes: 8x8 is 4 blocks (32 bytes) and 4x4, 2x2 and 1x1
    // take one block each, 56 bytes in all; cutting one byte leaves the last level short, so three
    // levels remain and one error is logged.
    for (std::size_t cut : {0, 1}) {
        const Bytes file = testsupport::writeDds(
            {.width = 8,
             .height = 8,
             .mipCount = 4,
             .fourCC = dds::fourCC("DXT1"),
             .payload = Bytes(blocks.begin(), blocks.end() - static_cast<std::ptrdiff_t>(cut))});
        ostrel::ArrayStream stream(file);
        TextureBuffer buffer;
        ASSERT_TRUE(dds::loadDDS(stream, buffer));
        Texture t(nullptr);
        t.createFromBuffer(buffer, false);
        EXPECT_EQ(t.mipLevels, cut == 0 ? 4u : 3u);
        t.bind();
        // Level 1 is the 8 bytes right after level 0's 32, the same in the full and the cut file.
        EXPECT_EQ(testsupport::compressedLevel(GL_TEXTURE_2D, 1),
                  Bytes(blocks.begin() + 32, blocks.begin() + 40));
        freeTextureBufferData(buffer);
    }
    // Only the cut file logs, and only this one line.
    EXPECT_EQ(takeLog(), "[Error] Incomplete texture buffer\n");
}

TEST_F(TextureGlTest, AssetManagerLoadsAFolderIntoTextures) {
    ::testsupport::TempDirectory folder;
    // A 5x3 RGB image of 8-bit channels holds 45 bytes, filled with counting bytes so the
    // read-back can be compared with them directly.
    ostrel::ImagePtr<> picture = ostrel::image::makeImage(5, 3, 3, 8);
    const Bytes pixels = counting(45);
    std::copy(pixels.begin(), pixels.end(), picture->data().begin());
    ostrel::png::savePNGToFile(*picture, folder / "good.png");
    const Bytes dds = testsupport::writeDds(
        {.width = 2, .height = 1, .pixelFlags = 0x40, .rgbBitCount = 32, .payload = counting(8)});
    folder.write("good.dds", std::string(dds.begin(), dds.end()));
    // Broken files: a PNG signature followed by junk, and a DDS file of three bytes; missing.png
    // is never written.
    folder.write("broken.png", "\x89PNG\r\n\x1a\nnot really");
    folder.write("broken.dds", "DDS");

    // The same folder is loaded through the library readers with SDL2_image unloaded, then through
    // SDL2_image; the second pass is skipped where the library cannot be opened.
    for (bool withSdlImage : {false, true}) {
        SCOPED_TRACE(withSdlImage ? "SDL2_image" : "library readers");
        if (withSdlImage && loadSdlImage("") == LibraryLoadResult::noLibrary) continue;
        if (!withSdlImage) unloadSdlImage();
        VirtualFileSystem vfs;
        AssetManager manager(nullptr, vfs, nullptr);
        manager.mountDirectory(folder.path().string());
        const char* names[] = {"good.png", "good.dds", "broken.png", "broken.dds", "missing.png"};
        for (const char* name : names)
            manager.addAsset(ostrel::memory::New<testsupport::TestTextureAsset>(&manager, true), name);
        manager.startLoading();
        // The loader thread does the file reading; the wait fails the test if it never finishes.
        ASSERT_TRUE(::testsupport::waitUntil([&] { return !manager.isLoading(); })) << "the loader runs on";
        // Textures are created here, on the test's thread, after the loader is done; the broken
        // and missing assets do not make this pass return false.
        EXPECT_TRUE(manager.loadAllThreadUnsafeParts());
        // Every registered asset is a TestTextureAsset, so the cast gives the texture each one
        // made.
        const auto textureOf = [&](const char* name) -> Texture& {
            return dynamic_cast<testsupport::TestTextureAsset*>(manager.getAsset(name))->texture;
        };
        EXPECT_EQ(readLevel(textureOf("good.png"), GL_TEXTURE_2D, 0, GL_RGB, GL_UNSIGNED_BYTE, 45), pixels);
        EXPECT_EQ(readLevel(textureOf("good.dds"), GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, 8),
                  counting(8));
        EXPECT_FALSE(textureOf("broken.png").valid());
        EXPECT_FALSE(textureOf("broken.dds").valid());
        EXPECT_FALSE(textureOf("missing.png").valid());
        const std::string log = takeLog();
        EXPECT_THAT(log, HasSubstr("[Error] Failed to load asset \"broken.png\""));
        EXPECT_THAT(log, HasSubstr("[Error] loadDDS error: not a DDS file or corrupt data"));
        EXPECT_THAT(log, HasSubstr("[Error] Cannot find file \"missing.png\""));
    }
    // SDL2_image is unloaded again so later tests start with the library readers.
    unloadSdlImage();
}

}  // namespace
}  // namespace corvale
