/*
 * Turns settings-file text into typed values for start-up. mergeSettingsFile folds each file into
 * one Configuration and drops the trusted-only keys from untrusted files; the other functions each
 * read one key, returning the caller's current value when the key is absent and falling back when
 * the text does not fit. None of them keep state between calls.
 */
#include <corvale/core/appsettings.h>

#include <corvale/core/logger.h>
#include <corvale/core/timers.h>

#include <algorithm>
#include <charconv>
#include <vector>

namespace corvale::appsettings {

// An exact, case-sensitive match against the fixed list: a platform suffix not in the list, such
// as "log.file.windows", is not trusted-only.
bool isTrustedOnlyKey(std::string_view name) {
    static constexpr std::string_view keys[] = {
        "SDL2.path",         "SDL2Image.path",         "FreeType.path",
        "SDL2.path.windows", "SDL2Image.path.windows", "FreeType.path.windows",
        "log.file",          "maxTimersCount",
    };
    return std::find(std::begin(keys), std::end(keys), name) != std::end(keys);
}

std::optional<bool> mergeSettingsFile(Configuration& target, ostrel::ReadOnlyFileSystem& fileSystem,
                                      std::string_view fileName, Trust trust) {
    ostrel::FileStatus status;
    // A missing path or a directory gives nullopt before any parsing, which lets the caller tell
    // an absent file from one that failed to parse.
    if (!fileSystem.stat(fileName, status) || !status.isFile) return std::nullopt;
    Configuration file(nullptr);
    const bool parsed = file.fromFile(fileSystem, fileName);
    // Runs even when parsing failed, so the keys read before the error still reach target, and a
    // key merged later overwrites the same key set earlier.
    file.props->forEach([&](std::string_view name, const DProperty& property) {
        if (trust == Trust::untrusted && isTrustedOnlyKey(name)) {
            logger::logWarning("Settings key \"", name,
                               "\" is only read from trusted settings files; ignored");
            return;
        }
        target.props->set(property.type, name, property.data);
    });
    return parsed;
}

std::optional<std::int64_t> wholeInteger(std::string_view text) {
    std::int64_t value = 0;
    const char* end = text.data() + text.size();
    auto [ptr, error] = std::from_chars(text.data(), end, value);
    // The end-pointer check rejects trailing text ("12px") and the empty check rejects "";
    // from_chars also refuses a leading '+' or spaces, so " 12" gives nothing.
    if (error != std::errc{} || ptr != end || text.empty()) return std::nullopt;
    return value;
}

std::optional<double> wholeNumber(std::string_view text) {
    double value = 0;
    const char* end = text.data() + text.size();
    auto [ptr, error] = std::from_chars(text.data(), end, value);
    if (error != std::errc{} || ptr != end || text.empty()) return std::nullopt;
    return value;
}

// The value goes through toUInt, so "2" is true and "0" false; an absent key returns current
// unchanged.
bool boolean(Configuration& config, std::string_view key, bool current) {
    const DProperty* p = config.props->find(key);
    return p == nullptr ? current : p->toUInt() != 0;
}

std::uint32_t unsignedNumber(Configuration& config, std::string_view key, std::uint32_t current) {
    const DProperty* p = config.props->find(key);
    return p == nullptr ? current : p->toUInt();
}

std::int32_t signedNumber(Configuration& config, std::string_view key, std::int32_t current) {
    const DProperty* p = config.props->find(key);
    return p == nullptr ? current : p->toInt();
}

std::string text(Configuration& config, std::string_view key, std::string_view current) {
    const DProperty* p = config.props->find(key);
    return std::string(p == nullptr ? current : p->toString());
}

int windowPosition(Configuration& config, std::string_view key, int current, std::uint32_t display) {
    const DProperty* p = config.props->find(key);
    if (p == nullptr) return current;
    const std::optional<std::int64_t> value = wholeInteger(p->data);
    // Out-of-range or non-numeric text ("center") does not keep current: it gives the centred mask
    // combined with the display index, for example display 1 gives windowPosCentredMask | 1.
    if (value && *value >= INT32_MIN && *value <= INT32_MAX) return int(*value);
    return windowPosCentredMask | int(display);
}

std::uint32_t updatesPerSecond(Configuration& config, std::uint32_t current) {
    const DProperty* p = config.props->find("updatesPerSecond");
    if (p == nullptr) return current;
    // "auto" is tested before the number parse because it is not a number; the 0 it returns is
    // what the caller treats as the display's rate.
    if (p->data == "auto") return 0;
    const std::optional<std::int64_t> value = wholeInteger(p->data);
    // A negative value or one above UINT32_MAX keeps current rather than wrapping into the 32-bit
    // range.
    return value && *value >= 0 && *value <= UINT32_MAX ? std::uint32_t(*value) : current;
}

std::uint32_t maxTimersCount(Configuration& config, std::uint32_t current) {
    const DProperty* p = config.props->find("maxTimersCount");
    if (p == nullptr) return current;
    const std::optional<std::int64_t> value = wholeInteger(p->data);
    // A non-number or a negative value keeps current; any other value is passed as unsigned to
    // acceptedCount, which settles the final size.
    if (!value || *value < 0) return current;
    return TimerTable::acceptedCount(std::uint64_t(*value), current);
}

float defaultTextureAnisotropy(Configuration& config, float maximum) {
    const DProperty* p = config.props->find("gl.defaultTextureAnisotropy");
    if (p == nullptr) return 1.0f;
    if (p->data == "auto") return maximum;
    const std::optional<double> value = wholeNumber(p->data);
    // A value that differs from itself is NaN, which clamp cannot order, so it gives 1. For
    // example "8" with maximum 16 gives 8, and "32" gives 16; a maximum below 1 is raised to 1 so
    // the clamp range stays valid.
    if (!value || *value != *value) return 1.0f;
    return std::clamp(float(*value), 1.0f, std::max(1.0f, maximum));
}

std::uint32_t logLevel(Configuration& config, std::uint32_t current) {
    const DProperty* p = config.props->find("log.level");
    if (p == nullptr) return current;
    static constexpr std::string_view names[] = {"debug", "info", "warning", "error"};
    // The match is exact and case-sensitive, so "Debug" keeps current; the index plus one makes
    // "debug" 1 and "error" 4.
    for (std::uint32_t i = 0; i < 4; ++i)
        if (p->data == names[i]) return i + 1;
    return current;
}

std::uint32_t displayIndex(Configuration& config, std::uint32_t current, int displayCount) {
    const std::uint32_t index = unsignedNumber(config, "window.display", current);
    if (displayCount <= 0) return 0;
    // The read index is clamped to the last display; for example window.display = 5 with 2
    // displays gives 1.
    return std::min(index, std::uint32_t(displayCount - 1));
}

std::string_view colorProfileName(ColorProfile profile) {
    switch (profile) {
        case ColorProfile::Gamma22:
            return "Gamma22";
        case ColorProfile::sRGB:
            return "sRGB";
        case ColorProfile::Linear:
            return "Linear";
        case ColorProfile::Gamma24:
            return "Gamma24";
    }
    // Reached only for a value outside the four enumerators, such as one cast from a stored
    // number.
    return "Gamma22";
}

ColorProfile outputColorProfile(Configuration& config, ColorProfile current, bool& unknown) {
    unknown = false;
    const DProperty* p = config.props->find("gl.outputColorProfile");
    if (p == nullptr) return current;
    // Relies on the enumerators being 0 to 3 in order, so that each index names one profile.
    for (std::uint32_t i = 0; i < 4; ++i)
        if (p->data == colorProfileName(ColorProfile(i))) return ColorProfile(i);
    unknown = true;
    return ColorProfile::Gamma22;
}

std::string resolveLibraryPath(std::string_view value, std::string_view executableDirectory) {
    // Empty, "auto", absolute paths and bare names are returned unchanged. For example,
    // "lib/libSDL2.so" with folder "/opt/app" becomes "/opt/app/lib/libSDL2.so".
    if (value.empty() || value == "auto" || value.front() == '/' || value.find('/') == std::string_view::npos)
        return std::string(value);
    std::string path(executableDirectory);
    path.append("/").append(value);
    return path;
}

std::vector<std::string> mountList(std::string_view text) {
    std::vector<std::string> pieces;
    while (!text.empty()) {
        // With no ';' left, find gives npos, and the min turns it into the remaining length. Trace
        // "a;;b;": "a" is kept, the empty piece between the two ';' is skipped, then "b" is kept.
        const std::size_t end = std::min(text.find(';'), text.size());
        if (end > 0) pieces.emplace_back(text.substr(0, end));
        // The min stops the last piece, which has no ';' after it, from removing one character
        // past the end.
        text.remove_prefix(std::min(end + 1, text.size()));
    }
    return pieces;
}

}  // namespace corvale::appsettings
