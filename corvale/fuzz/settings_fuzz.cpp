// settings.conf on arbitrary text, merged as the application merges it
// (Configuration::fromFile underneath) from a trusted and from an untrusted
// folder, then read with the application's key readers.
// - The merge keeps what was there, adds every property the parser reads
//   before an error, and from an untrusted file leaves out (with a warning)
//   the keys only trusted files may set; it reports the parse result, and
//   nothing for a missing file.
// - Each key reader gives the key's value by its documented reading, or what
//   it was given when the key is absent. A malformed number for a number key
//   is by design the fatal exit (the settings conversion rule); those readers
//   are only called on values that read.
#include <corvale/core/appsettings.h>
#include <corvale/core/config.h>
#include <corvale/core/logger.h>

#include <ostrel/text/convert.h>

#include "engine_fuzz.h"
#include "fuzz_check.h"
#include "memory_files.h"

#include <string>

namespace {

using corvale::Configuration;
using corvale::DProperty;
namespace settings = corvale::appsettings;

constexpr std::string_view booleanKeys[] = {
    "hideConsole",
    "log.enabled",
    "log.toStdout",
    "log.timestampTags",
    "log.levelTags",
    "window.hiDPI",
    "window.maximized",
    "window.minimized",
    "window.resizable",
    "window.borderless",
    "fullscreen",
    "fullscreenWindowed",
    "window.HDROutput",
    "stereoRendering",
    "events.keyRepeat",
    "events.graphicsTablet.enabled",
    "gl.anisotropicFiltering",
    "gl.debugOutput",
    "gl.shaderCache.enabled",
};
constexpr std::string_view unsignedKeys[] = {"window.width", "window.height",
                                             "events.controllerAxisThreshold", "font.size", "window.display"};
constexpr std::string_view textKeys[] = {
    "vfs.appDataFolder",   "vfs.mount", "localePath",     "locale",
    "window.title",        "font.sans", "font.monospace", "gl.outputColorProfile",
    "gl.shaderCache.path",
};
constexpr std::string_view libraryKeys[] = {"SDL2.path", "SDL2Image.path", "FreeType.path"};

// A name no file can give (names hold no space): a value merged before.
constexpr std::string_view earlier = "set before";

void readKeys(Configuration& config, bool trusted) {
    for (std::string_view key : booleanKeys) {
        const DProperty* p = config.props->find(key);
        const auto value = p != nullptr ? p->tryUInt() : std::optional<std::uint32_t>(0);
        if (value) FUZZ_CHECK(settings::boolean(config, key, true) == (p == nullptr || *value != 0));
    }
    for (std::string_view key : unsignedKeys) {
        const DProperty* p = config.props->find(key);
        const auto value = p != nullptr ? p->tryUInt() : std::optional<std::uint32_t>(7);
        if (!value) continue;
        FUZZ_CHECK(settings::unsignedNumber(config, key, 7) == *value);
        if (key == "window.display") {
            FUZZ_CHECK(settings::displayIndex(config, 7, 0) == 0);
            FUZZ_CHECK(settings::displayIndex(config, 7, 3) == std::min(*value, 2u));
        }
    }
    if (const DProperty* p = config.props->find("vsync")) {
        const auto value =
            p->data.empty() ? std::optional<std::int32_t>(0) : ostrel::convert::toInt32(p->data);
        if (value) FUZZ_CHECK(settings::signedNumber(config, "vsync", -7) == *value);
    } else {
        FUZZ_CHECK(settings::signedNumber(config, "vsync", -7) == -7);
    }
    for (std::string_view key : textKeys) {
        const DProperty* p = config.props->find(key);
        FUZZ_CHECK(settings::text(config, key, "current") == (p != nullptr ? p->data : "current"));
    }
    for (std::string_view key : libraryKeys) {
        const std::string value = settings::text(config, key, "auto");
        if (!trusted) FUZZ_CHECK(value == "auto");
        const std::string path = settings::resolveLibraryPath(value, "/opt/game");
        FUZZ_CHECK(path == value || path == "/opt/game/" + value);
    }
    for (std::string_view key : {"window.x", "window.y"}) {
        // A coordinate, else centred on the display.
        const DProperty* p = config.props->find(key);
        const auto whole = p != nullptr ? settings::wholeInteger(p->data) : std::nullopt;
        const int expected = p == nullptr ? 5
                             : whole && *whole >= INT32_MIN && *whole <= INT32_MAX
                                 ? static_cast<int>(*whole)
                                 : settings::windowPosCentredMask | 1;
        FUZZ_CHECK(settings::windowPosition(config, key, 5, 1) == expected);
    }
    const std::uint32_t rate = settings::updatesPerSecond(config, 60);
    FUZZ_CHECK(config.props->find("updatesPerSecond") != nullptr || rate == 60);
    FUZZ_CHECK(settings::maxTimersCount(config, 9) != 0);
    const float anisotropy = settings::defaultTextureAnisotropy(config, 16.0f);
    FUZZ_CHECK(anisotropy >= 1.0f && anisotropy <= 16.0f);
    const std::uint32_t level = settings::logLevel(config, 9);
    FUZZ_CHECK(level == 9 || (level >= 1 && level <= 4));
    bool unknown = false;
    const auto profile = settings::outputColorProfile(config, settings::ColorProfile::Linear, unknown);
    FUZZ_CHECK(!unknown || profile == settings::ColorProfile::Gamma22);
    // The mount list: its non-empty pieces, in order.
    const std::string mounts = settings::text(config, "vfs.mount", "");
    std::string joined;
    for (const std::string& piece : settings::mountList(mounts)) {
        FUZZ_CHECK(!piece.empty() && piece.find(';') == std::string::npos);
        joined += piece + ";";
    }
    std::string expected;
    for (std::size_t at = 0; at < mounts.size();) {
        const std::size_t end = std::min(mounts.find(';', at), mounts.size());
        if (end > at) expected += mounts.substr(at, end - at) + ";";
        at = end + 1;
    }
    FUZZ_CHECK(joined == expected);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzref::quietLog(true);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    fuzzref::MemoryFiles files;
    files.set("settings.conf", text);

    bool parsed = false;
    const fuzzref::Entries read = fuzzref::parsedEntries(text, &parsed);
    corvale::logger::freeLogBuffer();

    for (const settings::Trust trust : {settings::Trust::trusted, settings::Trust::untrusted}) {
        Configuration config(nullptr);
        config.props->set(corvale::DPropType::String, earlier, "kept");
        FUZZ_CHECK(!settings::mergeSettingsFile(config, files, "missing.conf", trust));
        FUZZ_CHECK(settings::mergeSettingsFile(config, files, "settings.conf", trust) == parsed);
        const std::string log = corvale::logger::buffer();
        corvale::logger::freeLogBuffer();

        fuzzref::Entries expected{{std::string(earlier), {corvale::DPropType::String, "kept"}}};
        for (const auto& [name, value] : read) {
            if (trust == settings::Trust::untrusted && settings::isTrustedOnlyKey(name)) {
                FUZZ_CHECK(log.find("Settings key \"" + name + "\" is only read from trusted") !=
                           std::string::npos);
                continue;
            }
            expected.emplace(name, value);
        }
        FUZZ_CHECK(fuzzref::entriesOf(*config.props) == expected);
        readKeys(config, trust == settings::Trust::trusted);
    }
    corvale::logger::freeLogBuffer();
    return 0;
}
