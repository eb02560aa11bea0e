// The asset manager and its loader thread on a folder of files; also built into
// a ThreadSanitizer program (label tsan).
#include <corvale/core/sdl_loader.h>
#include <corvale/core/sdlimage_loader.h>
#include <corvale/resource/asset.h>
#include <corvale/resource/sdlimage.h>
#include <corvale/resource/textureimage.h>

#include "../../ostrel/tests/support/deadline.h"
#include "../../ostrel/tests/support/temp_directory.h"
#include "support/asset_fixture.h"
#include "support/dds_writer.h"
#include "support/logcapture.h"
#include "support/test_texture_asset.h"

#include <ostrel/image/io/png.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <utility>
#include <stdexcept>
#include <string>
#include <thread>

// The cases name only the header fields that matter to them.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace corvale {
namespace {

using ::testing::HasSubstr;
using ::testsupport::TempDirectory;
using testsupport::TestTextureAsset;

// An asset that records what the loader thread saw, and may throw or fail.
class ProbeAsset : public Asset {
public:
    // succeed passes both parts, fail returns false from the thread-safe part, throwing throws
    // from it, and failOnMainThread passes the thread-safe part but fails the main-thread part.
    enum class Mode { succeed, fail, throwing, failOnMainThread };
    ProbeAsset(ostrel::Owner* owner, AssetManager& manager, Mode mode = Mode::succeed)
        : Asset(owner), manager_(manager), mode_(mode) {}

    bool loadThreadSafePart(std::string_view, ostrel::InputStream& input, ostrel::ReadOnlyFileSystem&,
                            AssetManager&) override {
        // Reads the manager's progress while the loader thread is inside this asset, so the test
        // sees what was published before this load began.
        progressSeen = manager_.loadingPercentage.load();
        // The stream's size is the file's byte count, which the tests compare with what they
        // wrote.
        bytes = static_cast<std::size_t>(input.size());
        ++calls;
        if (mode_ == Mode::throwing) throw std::runtime_error("reader exploded");
        return mode_ == Mode::succeed || mode_ == Mode::failOnMainThread;
    }
    bool loadThreadUnsafePart() override {
        ++mainCalls;
        return mode_ != Mode::failOnMainThread;
    }
    void release() override { ++releases; }

    // -1 marks progress never recorded; these fields are written on the loader thread and read by
    // the tests only after the loader has stopped.
    float progressSeen = -1.0f;
    std::size_t bytes = 0;
    int calls = 0;
    int mainCalls = 0;
    int releases = 0;

private:
    AssetManager& manager_;
    Mode mode_;
};

class AssetManagerTest : public testsupport::AssetFixture {
protected:
    void waitForLoader() {
        ASSERT_TRUE(::testsupport::waitUntil([&] { return !manager->isLoading(); })) << "the loader runs on";
    }
    void writePng(const std::string& name, std::uint32_t w, std::uint32_t h, std::uint32_t channels) {
        ostrel::ImagePtr<> image = ostrel::image::makeImage(w, h, channels, 8);
        for (std::size_t i = 0; i < image->data().size(); ++i)
            image->data()[i] = static_cast<std::uint8_t>(i * 7);
        ostrel::png::savePNGToFile(*image, folder / name);
    }
};

// With no assets the loader stops at once, progress stays 0 and the main-thread pass succeeds
// without logging.
TEST_F(AssetManagerTest, NoAssetsEndsAtOnce) {
    manager->startLoading();
    waitForLoader();
    EXPECT_EQ(manager->loadingPercentage.load(), 0.0f);
    EXPECT_TRUE(manager->loadAllThreadUnsafeParts());
    EXPECT_EQ(takeLog(), "");
}

TEST_F(AssetManagerTest, ProgressCountsEachAssetBeforeLoadingIt) {
    // Asset i gets a file of i + 1 bytes, so each probe's byte count shows which file it was
    // given.
    ProbeAsset* probes[4];
    for (int i = 0; i < 4; ++i) {
        const std::string name = "p" + std::to_string(i) + ".bin";
        folder.write(name, std::string(static_cast<std::size_t>(i) + 1, 'x'));
        probes[i] = ostrel::memory::New<ProbeAsset>(manager, *manager);
        manager->addAsset(probes[i], name);
        // Registration already looks at the file: each of these exists, so each asset has a file
        // status before loading.
        EXPECT_TRUE(probes[i]->hasFileStatus);
    }
    manager->startLoading();
    waitForLoader();
    for (int i = 0; i < 4; ++i) {
        // Progress is raised before each asset loads: the first of four sees 1/4 = 0.25, the last
        // 4/4 = 1.0.
        EXPECT_FLOAT_EQ(probes[i]->progressSeen, 0.25f * static_cast<float>(i + 1));
        EXPECT_EQ(probes[i]->bytes, static_cast<std::size_t>(i) + 1);
        EXPECT_TRUE(probes[i]->threadSafePartLoaded);
    }
    EXPECT_TRUE(manager->loadAllThreadUnsafeParts());
    for (ProbeAsset* p : probes) EXPECT_EQ(p->mainCalls, 1);
    // Loaded assets are skipped by a second run, but counted again.
    manager->startLoading();
    waitForLoader();
    // All four count as done, so the fraction reaches 4/4 even though no file was read again.
    EXPECT_FLOAT_EQ(manager->loadingPercentage.load(), 1.0f);
    for (ProbeAsset* p : probes) EXPECT_EQ(p->calls, 1);
}

TEST_F(AssetManagerTest, MixedFolderGoodBrokenMissingThrowing) {
    writePng("good.png", 5, 3, 3);
    folder.write("broken.png", "\x89PNG\r\n\x1a\n garbage");
    folder.write("odd.xyz", "whatever");
    folder.write("throws.bin", "x");
    folder.write("later.bin", "y");
    // The texture assets cover a good PNG, a PNG signature with garbage after it, a missing file
    // and an extension no loader takes; the probes throw and then succeed, showing that one
    // throwing asset does not stop the thread.
    auto* good = ostrel::memory::New<TestTextureAsset>(manager);
    auto* broken = ostrel::memory::New<TestTextureAsset>(manager);
    auto* missing = ostrel::memory::New<TestTextureAsset>(manager);
    auto* odd = ostrel::memory::New<TestTextureAsset>(manager);
    auto* throwing = ostrel::memory::New<ProbeAsset>(manager, *manager, ProbeAsset::Mode::throwing);
    auto* later = ostrel::memory::New<ProbeAsset>(manager, *manager);
    manager->addAsset(good, "good.png");
    manager->addAsset(broken, "broken.png");
    manager->addAsset(missing, "missing.png");
    manager->addAsset(odd, "odd.xyz");
    manager->addAsset(throwing, "throws.bin");
    manager->addAsset(later, "later.bin");
    manager->startLoading();
    waitForLoader();

    EXPECT_TRUE(good->threadSafePartLoaded);
    // The 5x3 three-channel PNG becomes an RGB8 buffer with depth 0.
    EXPECT_EQ(good->buffer.size, (TextureSize{5, 3, 0}));
    EXPECT_EQ(good->buffer.format.internalFormat, GLenum{GL_RGB8});
    EXPECT_FALSE(broken->threadSafePartLoaded);
    EXPECT_THAT(broken->error, HasSubstr("loadPNG error"));
    EXPECT_FALSE(missing->threadSafePartLoaded);
    EXPECT_FALSE(odd->threadSafePartLoaded);
    EXPECT_FALSE(throwing->threadSafePartLoaded);
    EXPECT_TRUE(later->threadSafePartLoaded);  // the thread lived on

    const std::string log = takeLog();
    EXPECT_THAT(log, HasSubstr("[Error] Failed to load asset \"broken.png\"\n"));
    EXPECT_THAT(log, HasSubstr("[Error] Cannot find file \"missing.png\"\n"));
    // The exception's message follows the failed-load line after a colon.
    EXPECT_THAT(log, HasSubstr("[Error] Failed to load asset \"throws.bin\": reader exploded\n"));
    EXPECT_THAT(log, HasSubstr("[Error] Failed to load asset \"odd.xyz\"\n"));
    // Assets that failed on the loader thread do not make this pass fail; the good one ends loaded
    // and the missing one does not.
    EXPECT_TRUE(manager->loadAllThreadUnsafeParts());
    EXPECT_TRUE(good->threadUnsafePartLoaded);
    EXPECT_FALSE(missing->threadUnsafePartLoaded);
}

// An asset's name may come from data (a model's image reference): each line
// the manager writes about it quotes it printable, so that a newline in it
// cannot start a line of its own.
TEST_F(AssetManagerTest, NamesInItsLinesStayOnTheirLine) {
    // Each case pairs a name holding a newline with the way its asset fails and the line the log
    // must hold, with the newline shown as '?'.
    const struct {
        const char* name;
        bool written;
        ProbeAsset::Mode mode;
        const char* line;
    } cases[] = {
        {"mis\nsing.bin", false, ProbeAsset::Mode::succeed, "[Error] Cannot find file \"mis?sing.bin\"\n"},
        {"bro\nken.bin", true, ProbeAsset::Mode::fail, "[Error] Failed to load asset \"bro?ken.bin\"\n"},
        {"thr\nows.bin", true, ProbeAsset::Mode::throwing,
         "[Error] Failed to load asset \"thr?ows.bin\": reader exploded\n"},
        {"la\nter.bin", true, ProbeAsset::Mode::failOnMainThread, "[Error] Failed to load asset \"la?ter.bin\"\n"},
    };
    for (const auto& c : cases) {
        // The missing case is never written, so its failure is the not-found line.
        if (c.written) folder.write(c.name, "x");
        manager->addAsset(ostrel::memory::New<ProbeAsset>(manager, *manager, c.mode), c.name);
    }
    manager->startLoading();
    waitForLoader();
    // The failOnMainThread case makes this pass return false.
    EXPECT_FALSE(manager->loadAllThreadUnsafeParts());
    const std::string log = takeLog();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_THAT(log, HasSubstr(c.line));
        // The raw name, newline included, must appear nowhere in the log.
        EXPECT_EQ(log.find(c.name), std::string::npos);
    }
}

TEST_F(AssetManagerTest, NamesThatLeaveTheMountsAreNotFound) {
    folder.write("inside/a.bin", "a");
    // The subfolder is mounted, so a.bin is found by its bare name; the names below try to climb
    // out, give absolute Unix or drive paths, or are empty.
    manager->mountDirectory((folder / "inside"));
    ProbeAsset probe(nullptr, *manager);
    for (const char* name : {"../a.bin", "/etc/passwd", "C:\\x.bin", ""}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(manager->fileExists(name));
        EXPECT_FALSE(manager->loadAssetFromFile(&probe, name));
    }
    EXPECT_TRUE(manager->fileExists("a.bin"));
    // None of the refused names reached the asset's loader.
    EXPECT_EQ(probe.calls, 0);
    takeLog();
}

TEST_F(AssetManagerTest, RegistrationAndNames) {
    ProbeAsset first(nullptr, *manager);
    ProbeAsset second(nullptr, *manager);
    EXPECT_EQ(manager->addAsset(&first, "x.bin"), &first);
    // A second asset under a taken name is returned as passed, but the name keeps pointing at the
    // first.
    EXPECT_EQ(manager->addAsset(&second, "x.bin"), &second);
    EXPECT_EQ(manager->getAsset("x.bin"), &first);
    EXPECT_TRUE(manager->assetExists("x.bin"));
    // x.bin was never written, so registration finds no file status.
    EXPECT_FALSE(first.hasFileStatus);
    manager->removeAsset("x.bin");
    EXPECT_EQ(manager->getAsset("x.bin"), nullptr);
    EXPECT_EQ(first.releases, 0);  // unregistered, not deleted

    folder.write("now.bin", "abc");
    // Loads both parts at once on this thread and registers the asset under the new name; the
    // probe counts one release during it.
    manager->addAndLoadAssetNow(&second, "now.bin");
    EXPECT_TRUE(second.threadSafePartLoaded);
    EXPECT_TRUE(second.threadUnsafePartLoaded);
    EXPECT_EQ(second.releases, 1);
    EXPECT_EQ(manager->getAsset("now.bin"), &second);
    // Reloading by name runs the thread-safe part again, so calls goes to 2.
    manager->reloadAssetByName("now.bin");
    EXPECT_EQ(second.calls, 2);
    // The asset gets a stream over the nine zero bytes, under the name memory.
    EXPECT_TRUE(manager->loadAssetFromMemory(&first, std::vector<std::uint8_t>(9), "memory"));
    EXPECT_EQ(first.bytes, 9u);
    manager->removeAsset("now.bin");
}

TEST_F(AssetManagerTest, ExtensionTableAndDataURIs) {
    // The default loader takes these extensions, in lower case only.
    const std::string extensions[] = {
        ".bmp", ".jpg", ".jpeg", ".png", ".tga", ".hdr", ".webp", ".avif", ".tif", ".tiff", ".dds", ".jxl",
        ".gif", ".pcx", ".pnm",  ".ppm", ".pgm", ".pbm", ".qoi",  ".xpm",  ".svg", ".lbm",  ".xcf", ".ico",
    };
    // The static_assert pins the list at 24 entries, so adding or dropping one means changing the
    // count as well.
    static_assert(std::size(extensions) == 24);
    for (const std::string& extension : extensions)
        EXPECT_EQ(manager->textureLoader(extension), manager->defaultTextureLoader) << extension;
    // Upper case, near misses, a trailing space, no leading dot and the empty string all find no
    // loader.
    for (const char* extension : {".PNG", ".ktx", ".psd", ".jpe", ".exr", ".heic", ".tiff ", "png", ""})
        EXPECT_EQ(manager->textureLoader(extension), nullptr) << extension;

    // Media types of embedded images and the file names that choose their loaders.
    const std::pair<std::string, std::string> table[] = {
        {"data:image/png;base64,", "image.png"},
        {"data:image/apng;base64,", "image.png"},
        {"data:image/jpeg;base64,", "image.jpg"},
        {"data:image/gif;base64,", "image.gif"},
        {"data:image/webp;base64,", "image.webp"},
        {"data:image/ktx;base64,", "image.ktx"},
        {"data:image/svg+xml;base64,", "image.svg"},
        {"data:image/vnd-ms.dds;base64,", "image.dds"},
        {"data:image/vnd.radiance;base64,", "image.hdr"},
        {"data:image/x-targa;base64,", "image.tga"},
        {"data:image/x-tga;base64,", "image.tga"},
        {"data:image/x-ms-bmp;base64,", "image.bmp"},
        {"data:image/x-psd;base64,", "image.psd"},
        {"data:image/avif;base64,", "image.avif"},
        {"data:image/bmp;base64,", "image.bmp"},
        {"data:image/x-tiff;base64,", "image.tiff"},
        {"data:image/x-tif;base64,", "image.tif"},
        {"data:image/x-xcf;base64,", "image.xcf"},
        {"data:image/jxl;base64,", "image.jxl"},
        {"data:image/x-ilbm;base64,", "image.lbm"},
        {"data:image/vnd.microsoft.icon;base64,", "image.ico"},
        {"data:image/x-icon;base64,", "image.ico"},
        {"data:image/x-portable-anymap;base64,", "image.pnm"},
        {"data:image/tga;base64,", "image.tga"},
    };
    static_assert(std::size(table) == 24);
    for (const auto& [prefix, fileName] : table) {
        // The fields come from the prefix alone; four Base64 characters are added so the URI has a
        // body after its comma.
        const DataURI uri = manager->parseDataURI(prefix + "AAAA");
        EXPECT_EQ(uri.prefix, prefix);
        EXPECT_EQ(uri.fileName, fileName);
        // The extension is the file name from its dot on, as ".png" for image.png.
        EXPECT_EQ(uri.extension, fileName.substr(fileName.find('.')));
    }
    // The scheme, the type and "base64" in any case, and parameters before
    // "base64"; the prefix is the URI's own, up to its comma.
    for (const auto& [prefix, fileName] : {std::pair<std::string, std::string>{"DATA:IMAGE/PNG;BASE64,", "image.png"},
                                           {"data:image/PNG;charset=binary;base64,", "image.png"},
                                           {"data:Image/X-TGA;name=a.tga;Base64,", "image.tga"}}) {
        // prefix keeps the URI's own letters and parameters, so these forms come back unchanged
        // while fileName is always the table's lower-case name.
        const DataURI uri = manager->parseDataURI(prefix + "AAAA");
        EXPECT_EQ(uri.prefix, prefix);
        EXPECT_EQ(uri.fileName, fileName);
    }
    // Types not in the table, and URIs that are not well formed or not in Base64.
    for (const char* type : {"heic;base64,", "tiff;base64,", "jpg;base64,", "x-portable-pixmap;base64,",
                             "x-png;base64,", "png,", "png;base64", "png;charset;base64,",
                             "png;base64;charset=binary,", "png ;base64,"}) {
        const DataURI none = manager->parseDataURI(std::string("data:image/") + type + "AAAA");
        // A rejected URI leaves all three fields empty.
        EXPECT_TRUE(none.extension.empty() && none.fileName.empty() && none.prefix.empty()) << type;
    }
}

TEST_F(AssetManagerTest, ReleaseAllKeepsADefaultLoader) {
    writePng("a.png", 2, 2, 4);
    auto* owned = ostrel::memory::New<TestTextureAsset>(manager);
    manager->addAsset(owned, "a.png");
    manager->startLoading();
    manager->releaseAll();  // waits for the loader, then deletes the asset
    EXPECT_EQ(manager->getAsset("a.png"), nullptr);
    // After releaseAll the default loader is still registered for .png, so the manager can load
    // again.
    TextureLoader* loader = manager->textureLoader(".png");
    ASSERT_NE(loader, nullptr);
    EXPECT_EQ(loader, manager->defaultTextureLoader);
    TestTextureAsset again(nullptr);
    manager->addAsset(&again, "a.png");
    manager->startLoading();
    waitForLoader();
    EXPECT_TRUE(again.threadSafePartLoaded);
    // The second load reads the four-channel a.png again, giving RGBA8.
    EXPECT_EQ(again.buffer.format.internalFormat, GLenum{GL_RGBA8});
    manager->removeAsset("a.png");
}

TEST_F(AssetManagerTest, DeletingTheManagerWhileLoadingWaits) {
    // Sixteen 16x16 PNGs give the loader work that can still be running when the manager is
    // deleted.
    for (int i = 0; i < 16; ++i) {
        const std::string name = "f" + std::to_string(i) + ".png";
        writePng(name, 16, 16, 3);
        manager->addAsset(ostrel::memory::New<TestTextureAsset>(manager), name);
    }
    manager->startLoading();
    manager->startLoading();  // refused while running
    // Deleting the manager with the loader running waits for the thread; no error line may follow.
    ostrel::memory::Delete(manager);
    manager = ostrel::memory::New<AssetManager>(nullptr, vfs, nullptr);
    EXPECT_THAT(takeLog(), ::testing::Not(HasSubstr("[Error]")));
}

TEST_F(AssetManagerTest, LiveUpdateReloadsAChangedFile) {
    folder.write("live.bin", "one");
    ProbeAsset probe(nullptr, *manager);
    manager->addAndLoadAssetNow(&probe, "live.bin");
    EXPECT_EQ(probe.calls, 1);
    manager->liveUpdate(10.0);  // off
    manager->liveUpdateEnabled = true;
    // Time adds up across calls: 4 s is short of the 5 s check, so nothing is checked yet.
    manager->liveUpdate(4.0);
    EXPECT_EQ(probe.calls, 1);
    manager->liveUpdate(1.0);  // 5 s: checked, unchanged
    EXPECT_EQ(probe.calls, 1);
    folder.write("live.bin", "three");
    // The content changed to five bytes, so this check reloads it and the probe sees 5 bytes.
    manager->liveUpdate(5.0);
    EXPECT_EQ(probe.calls, 2);
    EXPECT_EQ(probe.bytes, 5u);
    std::filesystem::remove(folder / "live.bin");
    // With the file removed, the check leaves the asset without a file status.
    manager->liveUpdate(5.0);
    EXPECT_FALSE(probe.hasFileStatus);
    manager->removeAsset("live.bin");
}

// An asset whose first load waits on the loader thread until the test opens the gate.
class GatedAsset : public Asset {
public:
    using Asset::Asset;
    bool loadThreadSafePart(std::string_view, ostrel::InputStream&, ostrel::ReadOnlyFileSystem&,
                            AssetManager&) override {
        // fetch_add makes only the first call block; a reload after the gate opens returns at
        // once.
        if (calls.fetch_add(1) == 0) {
            // entered is set before waiting so the test knows the loader thread is inside the
            // load.
            entered = true;
            ::testsupport::waitUntil([&] { return open.load(); });
        }
        return true;
    }
    bool loadThreadUnsafePart() override { return true; }
    void release() override {}

    std::atomic<int> calls{0};
    std::atomic<bool> entered{false};
    std::atomic<bool> open{false};
};

// The loader thread owns the assets while it runs: a live update then waits
// for a later call instead of reloading an asset under the loader's hands.
TEST_F(AssetManagerTest, LiveUpdateLeavesTheAssetsAloneWhileTheLoaderRuns) {
    folder.write("gated.bin", "one");
    GatedAsset gated(nullptr);
    manager->addAsset(&gated, "gated.bin");
    manager->liveUpdateEnabled = true;
    manager->startLoading();
    // The loader is now held inside the asset, so the manager counts as loading until the gate
    // opens.
    ASSERT_TRUE(::testsupport::waitUntil([&] { return gated.entered.load(); }));
    folder.write("gated.bin", "changed");
    // This check falls while the loader runs, so the changed file is not reloaded and calls stays
    // 1.
    manager->liveUpdate(5.0);
    EXPECT_EQ(gated.calls.load(), 1);
    gated.open = true;
    waitForLoader();
    EXPECT_TRUE(manager->loadAllThreadUnsafeParts());
    // With the loader stopped and the main-thread parts done, the next check sees the change and
    // reloads.
    manager->liveUpdate(5.0);
    EXPECT_EQ(gated.calls.load(), 2);
    manager->removeAsset("gated.bin");
}

// The default loader's roads: the library readers when SDL2_image is absent,
// SDL2_image (with a view over its buffer) when the application opened it.
TEST_F(AssetManagerTest, DefaultLoaderWithAndWithoutSdlImage) {
    writePng("rgb.png", 7, 3, 3);
    DefaultTextureLoader& loader = *manager->defaultTextureLoader;
    // Opens the file through the virtual file system, runs the default loader on it and deletes
    // the stream before returning the loader's result pair.
    const auto loadFile = [&](TextureAssetData& data, std::string_view name, std::string_view extension) {
        ostrel::InputStream* stream = vfs.openForInput(name);
        const TextureLoadResult result = loader.load(name, extension, *stream, data, 0);
        ostrel::memory::Delete(stream);
        return result;
    };
    unloadSdlImage();
    TextureAssetData library;
    ASSERT_TRUE(loadFile(library, "rgb.png", ".png").first);
    EXPECT_TRUE(library.bufferOwnedByImage);
    // With the library readers the buffer is a view into the decoded image's own data.
    EXPECT_EQ(library.buffer.data.data(), library.image->data().data());
    // The extension, not the bytes, chooses the reader: PNG bytes named .gif are refused while
    // SDL2_image is not loaded.
    EXPECT_EQ(loadFile(library, "rgb.png", ".gif").second, "Unsupported image file format");

    if (loadSdl("") == LibraryLoadResult::noLibrary || loadSdlImage("") == LibraryLoadResult::noLibrary)
        GTEST_SKIP() << "SDL2_image cannot be opened here";
    ASSERT_TRUE(sdlimage::available());
    // Surface conversion 2 gives RGBA8 at four bytes a pixel, 0 and 1 keep RGB8; 7x3 pixels make
    // 63 bytes as RGB and 84 as RGBA.
    for (std::uint32_t conversion : {0u, 1u, 2u}) {
        SCOPED_TRACE(conversion);
        TextureAssetData sdlData;
        sdlData.surfaceConversion = conversion;
        ASSERT_TRUE(loadFile(sdlData, "rgb.png", ".png").first);
        // Here the image is a TextureImage and the buffer is not marked as owned by it.
        EXPECT_FALSE(sdlData.bufferOwnedByImage);
        ASSERT_NE(dynamic_cast<TextureImage*>(sdlData.image.get()), nullptr);
        const bool rgba = conversion == 2;
        EXPECT_EQ(sdlData.buffer.format.internalFormat, rgba ? GLenum{GL_RGBA8} : GLenum{GL_RGB8});
        EXPECT_EQ(sdlData.buffer.data.size(), 7u * 3 * (rgba ? 4 : 3));
        // Rows are tight and the same pixels as the library reader's.
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 7; ++x)
                EXPECT_EQ(sdlData.image->pixelColor(x, y), library.image->pixelColor(x, y)) << x << "," << y;
    }
    folder.write("bad.png", "not an image at all");
    TextureAssetData bad;
    // Plain text named .png fails in SDL2_image, which logs its error and leaves no image and an
    // empty buffer.
    EXPECT_FALSE(loadFile(bad, "bad.png", ".png").first);
    EXPECT_THAT(takeLog(), HasSubstr("[Error] IMG_Load_RW error"));
    EXPECT_EQ(bad.image, nullptr);
    EXPECT_TRUE(bad.buffer.data.empty());
    unloadSdlImage();
}

TEST_F(AssetManagerTest, DdsThroughTheDefaultLoader) {
    std::vector<std::uint8_t> payload(8, 3);
    const std::vector<std::uint8_t> file =
        testsupport::writeDds({.flags = 0x1007, .fourCC = 0x31545844, .payload = payload});
    folder.write("t.dds", std::string(file.begin(), file.end()));
    TestTextureAsset asset(nullptr);
    manager->addAndLoadAssetNow(&asset, "t.dds");
    EXPECT_TRUE(asset.threadSafePartLoaded);
    EXPECT_EQ(asset.buffer.format.blockSize, 8u);
    EXPECT_FALSE(asset.bufferOwnedByImage);
    EXPECT_EQ(std::vector(asset.buffer.data.begin(), asset.buffer.data.end()), payload);
    manager->removeAsset("t.dds");
}

}  // namespace
}  // namespace corvale
