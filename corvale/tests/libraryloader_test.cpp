/*
 * Tests the run-time loaders of SDL2, SDL2_image, FreeType and the OpenGL function table, the
 * OpenGL version parser, the link between SDL and the crash handler's message box, and the
 * start-up wrappers' log lines and fatal messages. Each library is loaded by an empty name, "auto"
 * or its default name, by CORVALE_PARTIAL_LIBRARY (a library exporting only some functions) or by
 * a path that does not exist. The global tables are probed through one entry the partial library
 * exports and one it lacks. Fixtures unload every table in TearDown, so no test starts with
 * pointers left by another.
 */
#include <corvale/core/crashhandler.h>
#include <corvale/core/freetype_loader.h>
#include <corvale/core/gl_loader.h>
#include <corvale/core/sdl_loader.h>
#include <corvale/core/sdlimage_loader.h>

#include <ostrel/platform/dynlib.h>

#include "support/logcapture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>

namespace corvale {
namespace {

// One run-time library: how to load and unload it, one function the partial
// stand-in library has and one it lacks.
struct Loader {
    // Shown when a case fails and, without underscores, used as the test's parameter name.
    const char* name;
    LibraryLoadResult (*load)(std::string_view path);
    void (*unload)();
    std::string_view defaultName;
    // Non-null after a load from the system library or from the partial library.
    bool (*presentBound)();
    // Non-null only after a load from the system library, since the partial library lacks it.
    bool (*absentBound)();
};

// gtest prints the parameter by its name alone instead of dumping the function pointers.
void PrintTo(const Loader& loader, std::ostream* out) {
    *out << loader.name;
}

const Loader loaders[] = {
    {"SDL2", loadSdl, unloadSdl, sdlDefaultLibrary, [] { return sdl.SDL_Init != nullptr; },
     [] { return sdl.SDL_CreateWindow != nullptr; }},
    {"SDL2_image", loadSdlImage, unloadSdlImage, sdlImageDefaultLibrary,
     [] { return sdlImage.IMG_Init != nullptr; }, [] { return sdlImage.IMG_Load_RW != nullptr; }},
    {"FreeType", loadFreeType, unloadFreeType, freeTypeDefaultLibrary,
     [] { return freeType.FT_Init_FreeType != nullptr; }, [] { return freeType.FT_Load_Glyph != nullptr; }},
};

class LibraryLoaderTest : public ::testing::TestWithParam<Loader> {
protected:
    // Unloading after every test leaves the global table empty for the next parameter or test.
    void TearDown() override { GetParam().unload(); }
};

TEST_P(LibraryLoaderTest, SystemLibraryBindsEveryFunction) {
    const Loader& loader = GetParam();
    // An empty name, "auto" and the explicit default name must each bind the full table.
    for (std::string_view path : {std::string_view{}, std::string_view{"auto"}, loader.defaultName}) {
        SCOPED_TRACE(std::string(path));
        EXPECT_EQ(loader.load(path), LibraryLoadResult::loaded);
        EXPECT_TRUE(loader.presentBound());
        EXPECT_TRUE(loader.absentBound());
    }
}

TEST_P(LibraryLoaderTest, PartialLibraryReportsMissingFunctionsAndLeavesThemNull) {
    const Loader& loader = GetParam();
    // The full system library is loaded first, so absentBound reading false after the partial load
    // shows that its old pointer was cleared, not left over.
    ASSERT_EQ(loader.load(""), LibraryLoadResult::loaded);
    // Nothing of the library loaded before may stay in the table.
    EXPECT_EQ(loader.load(CORVALE_PARTIAL_LIBRARY), LibraryLoadResult::missingFunctions);
    EXPECT_TRUE(loader.presentBound());
    EXPECT_FALSE(loader.absentBound());
}

TEST_P(LibraryLoaderTest, MissingLibraryReportsNoLibraryAndEmptiesTheTable) {
    const Loader& loader = GetParam();
    ASSERT_EQ(loader.load(""), LibraryLoadResult::loaded);
    // An absolute path that does not exist and a bare name not found on the search path both
    // report noLibrary and clear the full table loaded before.
    for (const char* path : {"/nonexistent/libcorvale-missing.so", "libcorvale-missing.so.0"}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(loader.load(path), LibraryLoadResult::noLibrary);
        EXPECT_FALSE(loader.presentBound());
        EXPECT_FALSE(loader.absentBound());
    }
}

TEST_P(LibraryLoaderTest, UnloadEmptiesTheTable) {
    const Loader& loader = GetParam();
    ASSERT_EQ(loader.load(""), LibraryLoadResult::loaded);
    loader.unload();
    EXPECT_FALSE(loader.presentBound());
}

INSTANTIATE_TEST_SUITE_P(RunTimeLibraries, LibraryLoaderTest, ::testing::ValuesIn(loaders),
                         [](const auto& info) {
                             std::string name = info.param.name;
                             // std::erase removes every underscore, so "SDL2_image" becomes the
                             // parameter name "SDL2image".
                             std::erase(name, '_');
                             return name;
                         });

TEST(SdlLoaderTest, CrashHandlerMessageBoxFollowsSdl) {
    // Starting from null makes a non-null value after the load proof that loadSdl set the
    // function.
    crashhandler::setMessageBoxFunction(nullptr);
    ASSERT_EQ(loadSdl(""), LibraryLoadResult::loaded);
    EXPECT_NE(crashhandler::messageBoxFunction(), nullptr);
    // A failed load clears the message-box function, as unloading does afterwards.
    EXPECT_EQ(loadSdl("/nonexistent/libSDL2.so"), LibraryLoadResult::noLibrary);
    EXPECT_EQ(crashhandler::messageBoxFunction(), nullptr);
    ASSERT_EQ(loadSdl(""), LibraryLoadResult::loaded);
    unloadSdl();
    EXPECT_EQ(crashhandler::messageBoxFunction(), nullptr);
}

TEST(SdlLoaderTest, CrashHandlerShowsAnErrorBoxWithoutParent) {
    // Loading the partial library still installs the crash handler's message-box function, even
    // though some SDL functions are missing.
    ASSERT_EQ(loadSdl(CORVALE_PARTIAL_LIBRARY), LibraryLoadResult::missingFunctions);
    ostrel::platform::DynamicLibrary partial;
    ASSERT_TRUE(partial.open(CORVALE_PARTIAL_LIBRARY));
    // The partial library records the arguments of every message-box call; these exported getters
    // read them back.
    const auto calls = reinterpret_cast<int (*)()>(partial.symbol("partialLibraryBoxCalls"));
    const auto flags = reinterpret_cast<std::uint32_t (*)()>(partial.symbol("partialLibraryBoxFlags"));
    const auto title = reinterpret_cast<const char* (*)()>(partial.symbol("partialLibraryBoxTitle"));
    const auto message = reinterpret_cast<const char* (*)()>(partial.symbol("partialLibraryBoxMessage"));
    const auto window = reinterpret_cast<const void* (*)()>(partial.symbol("partialLibraryBoxWindow"));
    // All five getters must be found before any of them is called.
    ASSERT_TRUE(calls && flags && title && message && window);

    const crashhandler::MessageBoxFunction show = crashhandler::messageBoxFunction();
    ASSERT_NE(show, nullptr);
    // The checks expect one call, the SDL error flag, both strings passed through unchanged and a
    // null parent window.
    show("Fatal error", "Disk on fire");
    EXPECT_EQ(calls(), 1);
    EXPECT_EQ(flags(), std::uint32_t{SDL_MESSAGEBOX_ERROR});
    EXPECT_STREQ(title(), "Fatal error");
    EXPECT_STREQ(message(), "Disk on fire");
    EXPECT_EQ(window(), nullptr);
    unloadSdl();
}

// Only a leading "major.minor" counts: "4.3.0" gives {4, 3}, "10.12" takes both digits, while a
// prefix, a missing minor, a leading dot, a minus sign, an empty text or null gives {0, 0}.
TEST(GlVersionTest, ParsesTheLeadingMajorAndMinor) {
    const struct {
        const char* text;
        GlVersion version;
    } cases[] = {
        {"4.5 (Core Profile) Mesa 22.3.6", {4, 5}},
        {"4.3.0 NVIDIA 535.54", {4, 3}},
        {"3.3", {3, 3}},
        {"10.12", {10, 12}},
        {"OpenGL ES 3.2 Mesa", {0, 0}},
        {"4", {0, 0}},
        {"4.", {0, 0}},
        {".5", {0, 0}},
        {"-4.5", {0, 0}},
        {"4.-5", {0, 0}},
        {"", {0, 0}},
        {nullptr, {0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text ? c.text : "(null)");
        EXPECT_EQ(parseGlVersion(c.text), c.version);
    }
    // These four comparisons pin requiredGlVersion to 4.3, and 3.9 falling below it shows the
    // major number is compared first.
    EXPECT_LT((GlVersion{4, 2}), requiredGlVersion);
    EXPECT_LT((GlVersion{3, 9}), requiredGlVersion);
    EXPECT_GE((GlVersion{4, 3}), requiredGlVersion);
    EXPECT_GE((GlVersion{5, 0}), requiredGlVersion);
}

// Its address is returned for names the fake lookups resolve, so those table entries become
// non-null; it is never called.
void notCalled() {}

// The start-up's loads log what they found; the detail lines at debug level are
// left out here.
class StartUpLoadTest : public testsupport::LogCapture {
protected:
    // Info level hides the debug detail lines, and level tags add the "[Warning]"-style prefixes
    // the expected strings contain; both settings are saved first for TearDown.
    void SetUp() override {
        LogCapture::SetUp();
        savedLevel_ = logger::minimumLevel;
        savedLevelTags_ = logger::levelTags;
        logger::minimumLevel = static_cast<std::uint32_t>(logger::LogLevel::Info);
        logger::levelTags = true;
    }
    // Restores the logger and unloads all four tables, so later tests start with empty tables.
    void TearDown() override {
        logger::minimumLevel = savedLevel_;
        logger::levelTags = savedLevelTags_;
        unloadSdl();
        unloadSdlImage();
        unloadFreeType();
        unloadGlFunctions();
        LogCapture::TearDown();
    }

private:
    std::uint32_t savedLevel_ = 0;
    bool savedLevelTags_ = false;
};

TEST_F(StartUpLoadTest, OptionalLibrariesReportWhatWasFound) {
    const std::string oldImage =
        "[Warning] Failed to load some SDL2_Image functions. It seems that you have an old version of "
        "SDL2_Image. Corvale will try to use it, but it is recommended to install SDL2_Image 2.8 or higher\n";
    const std::string oldFreeType =
        "[Warning] Failed to load some Freetype functions. It seems that you have an old version of "
        "Freetype. "
        "Corvale will try to use it, but it is recommended to install Freetype 2.8.1 or higher\n";
    // load returns whether the library can be used: the partial library counts as available with a
    // warning, and a missing SDL2_image warns while a missing FreeType logs an error, yet neither
    // is fatal.
    const struct {
        bool (*load)(std::string_view);
        const char* path;
        bool available;
        std::string logged;
    } cases[] = {
        {loadSdlImageAtStartUp, "auto", true, ""},
        {loadSdlImageAtStartUp, CORVALE_PARTIAL_LIBRARY, true, oldImage},
        {loadSdlImageAtStartUp, "/nonexistent/libSDL2_image.so", false,
         "[Warning] SDL2_Image library is not found. Please, install SDL2_Image 2.8 or higher\n"},
        {loadFreeTypeAtStartUp, "", true, ""},
        {loadFreeTypeAtStartUp, CORVALE_PARTIAL_LIBRARY, true, oldFreeType},
        {loadFreeTypeAtStartUp, "/nonexistent/libfreetype.so", false,
         "[Error] Freetype library is not found. Please, install Freetype 2.8.1\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(c.load(c.path), c.available);
        // Each case drains the log, so the next case's expectation sees only its own lines.
        EXPECT_EQ(takeLog(), c.logged);
    }
}

TEST_F(StartUpLoadTest, SdlLogsItsVersion) {
    // The version is read after the load through the freshly bound SDL_GetVersion to build the
    // expected line.
    loadSdlAtStartUp("auto");
    SDL_version version{};
    sdl.SDL_GetVersion(&version);
    EXPECT_EQ(takeLog(), "[Info] SDL version: " + std::to_string(version.major) + "." +
                             std::to_string(version.minor) + "." + std::to_string(version.patch) + "\n");

    // A library without SDL_GetVersion: the version is unknown, not read through null.
    loadSdlAtStartUp(CORVALE_PARTIAL_LIBRARY);
    // The warning about missing functions comes first, then the version line with 0.0.0 because
    // SDL_GetVersion was not bound.
    EXPECT_EQ(takeLog(),
              "[Warning] Failed to load some SDL functions. It seems that you have an old version of "
              "SDL. Corvale will try to use it, but it is recommended to install SDL 2.30 or higher\n"
              "[Info] SDL version: 0.0.0\n");
}

TEST_F(StartUpLoadTest, FatalWithoutSdl) {
    // fatalLogOf runs the call and returns the log of its fatal path; find is used because other
    // lines may surround the message.
    const std::string log = testsupport::fatalLogOf([] { loadSdlAtStartUp("/nonexistent/libSDL2.so"); });
    EXPECT_NE(log.find("Error: SDL library is not found. Please, install SDL 2.30 or higher"),
              std::string::npos)
        << log;
}

// Returns "3.3" as the text for every name, which is below the required 4.3.
const GLubyte* versionText(GLenum) {
    return reinterpret_cast<const GLubyte*>("3.3 (Core Profile)");
}

// First case: one function is missing. Second case: every function is found but the reported
// version is too old; each must end fatally with its own message.
TEST_F(StartUpLoadTest, FatalWithoutTheOpenGlFunctionsOrVersion) {
    const struct {
        GlProcAddressFunction lookup;
        const char* message;
    } cases[] = {
        {[](const char* name) {
             return std::strcmp(name, "glDispatchCompute") == 0 ? nullptr
                                                                : reinterpret_cast<void*>(&notCalled);
         },
         "Failed to load OpenGL functions. Please, update graphics card driver and make sure it supports "
         "OpenGL 4.3"},
        {[](const char* name) {
             return std::strcmp(name, "glGetString") == 0 ? reinterpret_cast<void*>(&versionText)
                                                          : reinterpret_cast<void*>(&notCalled);
         },
         "Corvale requires OpenGL 4.3, but it seems that your graphics card does not support it"},
    };
    for (const auto& c : cases) {
        const std::string log = testsupport::fatalLogOf([&] { loadGlFunctionsAtStartUp(c.lookup); });
        EXPECT_NE(log.find(c.message), std::string::npos) << log;
    }
}

class GlLoaderTest : public ::testing::Test {
protected:
    void TearDown() override { unloadGlFunctions(); }
};

TEST_F(GlLoaderTest, EveryCoreFunctionMustBeFound) {
    // Every name resolves to notCalled's address, so the load succeeds; glDispatchCompute shows
    // that the newest version's functions are looked up too.
    EXPECT_TRUE(loadGlFunctions([](const char*) { return reinterpret_cast<void*>(&notCalled); }));
    EXPECT_NE(gl.glClear, nullptr);
    EXPECT_NE(gl.glDispatchCompute, nullptr);  // the newest version's functions too

    // A driver without compute shaders: the table keeps what it found.
    EXPECT_FALSE(loadGlFunctions([](const char* name) {
        return std::strcmp(name, "glDispatchCompute") == 0 ? nullptr : reinterpret_cast<void*>(&notCalled);
    }));
    // Unlike the SDL loaders above, a failed OpenGL load keeps the entries it found and leaves
    // only the missing one null.
    EXPECT_NE(gl.glClear, nullptr);
    EXPECT_EQ(gl.glDispatchCompute, nullptr);
}

TEST_F(GlLoaderTest, WithoutSdlNothingLoads) {
    unloadSdl();
    // Without an argument the default lookup is used, and with SDL unloaded it finds nothing: the
    // load fails, the table stays empty and the version reads 0.0.
    EXPECT_FALSE(loadGlFunctions());
    EXPECT_EQ(gl.glClear, nullptr);
    EXPECT_EQ(loadedGlVersion(), (GlVersion{0, 0}));
}

TEST_F(GlLoaderTest, VersionComesFromTheVersionText) {
    // glGetString is set directly; every name other than GL_VERSION returns "9.9", so getting 4.2
    // shows that loadedGlVersion parses only the GL_VERSION text.
    gl.glGetString = [](GLenum name) -> const GLubyte* {
        return reinterpret_cast<const GLubyte*>(name == GL_VERSION ? "4.2.0 Build 1" : "9.9");
    };
    EXPECT_EQ(loadedGlVersion(), (GlVersion{4, 2}));
}

}  // namespace
}  // namespace corvale
