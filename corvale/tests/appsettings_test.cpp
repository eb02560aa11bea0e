/*
 * Checks how the settings helpers turn a parsed Configuration into typed values: numbers or
 * keywords with fallbacks, booleans, enumerations with an unknown flag, library paths and mount
 * lists. Most cases parse a settings string into a fresh Configuration and compare each helper's
 * result with the fallback it was given. Timer counts are also checked against the heap taken by
 * the TimerTable they size. Settings files merged from folders are checked for which keys an
 * untrusted file may set.
 */
#include <corvale/core/appsettings.h>
#include <corvale/core/timers.h>
#include <corvale/core/vfs.h>

#include "support/heap.h"
#include "support/logcapture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

namespace corvale {
namespace {

namespace fs = std::filesystem;
using appsettings::Trust;

// Each test gets an empty Configuration and the log capture. parse stops the test at once when the
// text does not parse.
class AppSettingsTest : public testsupport::LogCapture {
protected:
    Configuration config{nullptr};
    void parse(std::string_view text) { ASSERT_TRUE(config.parse(text)); }
};

TEST_F(AppSettingsTest, NumberOrWordKeys) {
    // The expected x for a centred window: the centring mask combined with the 1 the test passes
    // to windowPosition.
    const unsigned centred = appsettings::windowPosCentredMask | 1;
    // Each row holds settings text, then expected window x (fallback 7), updates per second (60),
    // timer count (1024) and anisotropy (8 passed). Per the rows, empty text gives 1.0f rather
    // than 8, auto gives 8 and 0 updates, a count of 0 keeps 1024, and 1.5 reads as centred.
    const struct {
        const char* settings;
        int x;
        std::uint32_t updates;
        std::uint32_t timers;
        float anisotropy;
    } cases[] = {
        {"", 7, 60, 1024, 1.0f},
        {"window.x: 100; updatesPerSecond: 30; maxTimersCount: 16; gl.defaultTextureAnisotropy: 4;", 100, 30,
         16, 4.0f},
        {"window.x: -20; updatesPerSecond: auto; maxTimersCount: 0; gl.defaultTextureAnisotropy: auto;", -20,
         0, 1024, 8.0f},
        {"window.x: centre; updatesPerSecond: often; maxTimersCount: many; gl.defaultTextureAnisotropy: "
         "high;",
         int(centred), 60, 1024, 1.0f},
        {"window.x: \"12\"; gl.defaultTextureAnisotropy: 100;", 12, 60, 1024, 8.0f},
        {"window.x: 1.5; gl.defaultTextureAnisotropy: 0.25;", int(centred), 60, 1024, 1.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.settings);
        // A fresh Configuration per row, so no key carries over from the previous case.
        Configuration config(nullptr);
        ASSERT_TRUE(config.parse(c.settings));
        EXPECT_EQ(appsettings::windowPosition(config, "window.x", 7, 1), c.x);
        EXPECT_EQ(appsettings::updatesPerSecond(config, 60), c.updates);
        EXPECT_EQ(appsettings::maxTimersCount(config, 1024), c.timers);
        EXPECT_EQ(appsettings::defaultTextureAnisotropy(config, 8.0f), c.anisotropy);
    }
}

// The timer table is made at start-up with the count the settings give: a count
// it cannot be made for is refused with an error, the current count stays, and
// the table holds no more than its records.
TEST_F(AppSettingsTest, ATimerCountAboveTheTablesLimitIsRefused) {
    // 65536 is the largest count accepted. 4294967296, one past the uint32 range, is refused with
    // the same error line as the others above 65536.
    const struct {
        const char* value;
        std::uint32_t count;
        const char* error;
    } cases[] = {
        {"65536", 65536, ""},
        {"65537", 1024, "[Error] Maximum timers count 65537 refused: at most 65536; keeping 1024\n"},
        {"33554432", 1024, "[Error] Maximum timers count 33554432 refused: at most 65536; keeping 1024\n"},
        {"4294967295", 1024,
         "[Error] Maximum timers count 4294967295 refused: at most 65536; keeping 1024\n"},
        {"4294967296", 1024,
         "[Error] Maximum timers count 4294967296 refused: at most 65536; keeping 1024\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        Configuration config(nullptr);
        ASSERT_TRUE(config.parse("maxTimersCount: " + std::string(c.value) + ";"));
        const std::uint32_t count = appsettings::maxTimersCount(config, 1024);
        EXPECT_EQ(count, c.count);
        EXPECT_EQ(takeLog(), c.error);
        // Heap growth while the table is built must stay within count records plus 1024 bytes. For
        // a refused row that is 1024 * sizeof(TimerData) + 1024.
        const std::size_t before = testsupport::heapInUse();
        TimerTable table(count, {}, {});
        const auto held = std::int64_t(testsupport::heapInUse()) - std::int64_t(before);
        EXPECT_LE(held, std::int64_t(c.count * sizeof(TimerData)) + 1024);
    }
}

TEST_F(AppSettingsTest, WordKeysAndBooleans) {
    // Per the assertions, warning maps to level 3. Display 5 gives 1 when there are 2 displays and
    // 0 when there are none. 1 reads as true and -1 as a signed number.
    parse("log.level: warning; window.display: 5; gl.outputColorProfile: Linear; fullscreen: 1; vsync: -1;");
    EXPECT_EQ(appsettings::logLevel(config, 2), 3u);
    EXPECT_EQ(appsettings::displayIndex(config, 0, 2), 1u);
    EXPECT_EQ(appsettings::displayIndex(config, 0, 0), 0u);
    bool unknown = true;
    EXPECT_EQ(appsettings::outputColorProfile(config, appsettings::ColorProfile::sRGB, unknown),
              appsettings::ColorProfile::Linear);
    EXPECT_FALSE(unknown);
    EXPECT_TRUE(appsettings::boolean(config, "fullscreen", false));
    EXPECT_TRUE(appsettings::boolean(config, "missing", true));
    EXPECT_EQ(appsettings::signedNumber(config, "vsync", 0), -1);

    Configuration other(nullptr);
    // For unknown words, loud keeps level 2. Rec2020 yields Gamma22, not the sRGB passed in, and
    // sets unknown.
    ASSERT_TRUE(other.parse("log.level: loud; gl.outputColorProfile: Rec2020;"));
    EXPECT_EQ(appsettings::logLevel(other, 2), 2u);
    EXPECT_EQ(appsettings::outputColorProfile(other, appsettings::ColorProfile::sRGB, unknown),
              appsettings::ColorProfile::Gamma22);
    EXPECT_TRUE(unknown);
}

TEST_F(AppSettingsTest, LibraryPathsResolveAgainstTheExecutableFolder) {
    // Only relative paths with a folder part are joined to the executable folder. mountList splits
    // on semicolons and drops empty entries.
    EXPECT_EQ(appsettings::resolveLibraryPath("auto", "/opt/game"), "auto");
    EXPECT_EQ(appsettings::resolveLibraryPath("", "/opt/game"), "");
    EXPECT_EQ(appsettings::resolveLibraryPath("libSDL2.so", "/opt/game"), "libSDL2.so");
    EXPECT_EQ(appsettings::resolveLibraryPath("lib/libSDL2.so", "/opt/game"), "/opt/game/lib/libSDL2.so");
    EXPECT_EQ(appsettings::resolveLibraryPath("./libSDL2.so", "/opt/game"), "/opt/game/./libSDL2.so");
    EXPECT_EQ(appsettings::resolveLibraryPath("/usr/lib/libSDL2.so", "/opt/game"), "/usr/lib/libSDL2.so");
    EXPECT_EQ(appsettings::mountList(";a;;b/c;"), (std::vector<std::string>{"a", "b/c"}));
}

TEST_F(AppSettingsTest, LaterFilesWinAndUntrustedFilesCannotChooseLibrariesTheLogFileOrTheTimerCount) {
    // A random suffix keeps runs from sharing one folder.
    const fs::path root =
        fs::temp_directory_path() / ("corvale_settings_" + std::to_string(std::random_device{}()));
    fs::create_directories(root / "exe");
    fs::create_directories(root / "mod");
    std::ofstream(root / "exe/settings.conf")
        << "SDL2.path: \"lib/sdl.so\"; window.width: 100; locale: de_DE;";
    std::ofstream(root / "mod/settings.conf")
        << "SDL2.path: \"/tmp/evil.so\"; log.file: \"/home/u/.bashrc\"; window.width: 200; "
           "maxTimersCount: 33554432;";
    StdDirFileSystem exe((root / "exe").string());
    StdDirFileSystem mod((root / "mod").string());
    StdDirFileSystem none((root / "none").string());

    // A folder without the file yields nullopt rather than false.
    EXPECT_EQ(appsettings::mergeSettingsFile(config, none, "settings.conf", Trust::trusted), std::nullopt);
    EXPECT_EQ(appsettings::mergeSettingsFile(config, exe, "settings.conf", Trust::trusted), true);
    // The untrusted file's window.width of 200 replaces 100. Its three restricted keys are dropped
    // with a warning each, and locale from the earlier file stays.
    EXPECT_EQ(appsettings::mergeSettingsFile(config, mod, "settings.conf", Trust::untrusted), true);
    EXPECT_EQ(appsettings::text(config, "SDL2.path", "auto"), "lib/sdl.so");
    EXPECT_EQ(config.props->find("log.file"), nullptr);
    EXPECT_EQ(config.props->find("maxTimersCount"), nullptr);
    EXPECT_EQ(appsettings::unsignedNumber(config, "window.width", 0), 200u);
    EXPECT_EQ(appsettings::text(config, "locale", ""), "de_DE");
    const std::string log = takeLog();
    EXPECT_NE(log.find("[Warning] Settings key \"SDL2.path\" is only read from trusted settings files"),
              std::string::npos);
    EXPECT_NE(log.find("[Warning] Settings key \"log.file\""), std::string::npos);
    EXPECT_NE(log.find("[Warning] Settings key \"maxTimersCount\""), std::string::npos);
    // The same file again, trusted (the per-user folder): everything counts.
    EXPECT_EQ(appsettings::mergeSettingsFile(config, mod, "settings.conf", Trust::trusted), true);
    EXPECT_EQ(appsettings::text(config, "SDL2.path", "auto"), "/tmp/evil.so");
    fs::remove_all(root);
}

}  // namespace
}  // namespace corvale
