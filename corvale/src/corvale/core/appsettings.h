#pragma once
// How the application reads its settings: the files in their order, the keys that
// only the trusted files may set, and the keys whose value is a number or a word.
// Pure functions over a Configuration, so that they are testable without SDL.

#include <corvale/core/config.h>

#include <ostrel/filesystem/filesystem.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvale::appsettings {

// SDL's "centred on display" position mask.
inline constexpr int windowPosCentredMask = 0x2FFF0000;

// Keys that choose native code to load, a file to overwrite or the size of a table
// made at start-up: honoured only from the trusted settings files (the
// executable's folder and the per-user folder).
bool isTrustedOnlyKey(std::string_view name);

// Reads the settings file of the file system and merges it into target (later
// files replace earlier values). From an untrusted file the trusted-only keys are
// left out, each with a warning. Nothing when the file is missing; otherwise
// whether it parsed (what parsed before an error is merged all the same).
enum class Trust { trusted, untrusted };
std::optional<bool> mergeSettingsFile(Configuration& target, ostrel::ReadOnlyFileSystem& fileSystem,
                                      std::string_view fileName, Trust trust);

// The value's whole text as a number of the type, nothing for any other text.
std::optional<std::int64_t> wholeInteger(std::string_view text);
std::optional<double> wholeNumber(std::string_view text);

// "Boolean" keys: the value read as an unsigned number, non-zero = true; an absent
// key keeps current. A malformed number is fatal (the settings conversion rule).
bool boolean(Configuration& config, std::string_view key, bool current);
// Unsigned and signed number keys and text keys, the same way.
std::uint32_t unsignedNumber(Configuration& config, std::string_view key, std::uint32_t current);
std::int32_t signedNumber(Configuration& config, std::string_view key, std::int32_t current);
std::string text(Configuration& config, std::string_view key, std::string_view current);

// window.x / window.y: a number is the coordinate, any other value centres the
// window on the display; absent keeps current.
int windowPosition(Configuration& config, std::string_view key, int current, std::uint32_t display);
// updatesPerSecond: a number sets it, "auto" gives 0 (the display's rate); anything
// else keeps current.
std::uint32_t updatesPerSecond(Configuration& config, std::uint32_t current);
// maxTimersCount: a number sets it, 0 meaning 1024; a number above the timer
// table's limit is refused with a logged error (TimerTable::acceptedCount), and
// anything else keeps current.
std::uint32_t maxTimersCount(Configuration& config, std::uint32_t current);
// gl.defaultTextureAnisotropy: a number clamped to [1, maximum], "auto" the maximum,
// anything else or no key 1.
float defaultTextureAnisotropy(Configuration& config, float maximum);
// log.level: "debug" 1, "info" 2, "warning" 3, "error" 4; other text keeps current.
std::uint32_t logLevel(Configuration& config, std::uint32_t current);
// The display index of window.display against the display count: clamped to the
// last display, 0 when there is none.
std::uint32_t displayIndex(Configuration& config, std::uint32_t current, int displayCount);

// Output colour profiles.
enum class ColorProfile : std::uint32_t { Gamma22 = 0, sRGB = 1, Linear = 2, Gamma24 = 3 };
std::string_view colorProfileName(ColorProfile profile);
// gl.outputColorProfile: the profile of the name; an unknown name gives Gamma22
// and sets `unknown`; no key keeps current.
ColorProfile outputColorProfile(Configuration& config, ColorProfile current, bool& unknown);

// The library path to open for a library path setting: "auto" and empty stay as
// they are (the loader's default names), a bare file name goes through the
// system's search, a relative path with a folder resolves against the executable's
// folder, never the current directory.
std::string resolveLibraryPath(std::string_view value, std::string_view executableDirectory);

// The ';'-separated directories of vfs.mount, empty pieces left out.
std::vector<std::string> mountList(std::string_view text);

}  // namespace corvale::appsettings
