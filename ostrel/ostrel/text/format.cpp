/*
 * Checks that a printf-style format holds exactly one integer conversion, and formats one 32-bit
 * integer with such a format into a fixed buffer. formatInteger hands its format straight to
 * snprintf with a single int argument, so it should get a format that isIntegerFormat accepts.
 */
#include <ostrel/text/format.h>

#include <cstdio>

namespace ostrel::format {
namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Skips a run of decimal digits at text[i]; false when its value exceeds maxFieldWidth.
bool skipNumber(std::string_view text, std::size_t& i) {
    int value = 0;
    while (i < text.size() && isDigit(text[i])) {
        value = value * 10 + (text[i] - '0');
        // Checked after each digit, so the value stays at most maxFieldWidth*10+9 and cannot
        // overflow int.
        if (value > maxFieldWidth) return false;
        ++i;
    }
    return true;
}

}  // namespace

bool isIntegerFormat(std::string_view format) {
    int conversions = 0;
    for (std::size_t i = 0; i < format.size(); ++i) {
        const char c = format[i];
        // An embedded NUL would end the text snprintf sees and hide the rest from this check.
        if (c == '\0') return false;
        if (c != '%') continue;
        ++i;
        // "%%" prints a percent sign and takes no argument, so it is not counted.
        if (i < format.size() && format[i] == '%') continue;
        while (i < format.size() && std::string_view("-+ 0#").find(format[i]) != std::string_view::npos) ++i;
        if (!skipNumber(format, i)) return false;
        if (i < format.size() && format[i] == '.') {
            ++i;
            if (!skipNumber(format, i)) return false;
        }
        // Only d or i may follow the flags, width and precision, so a length modifier or a * width
        // is refused: "%-05.3d" passes, "%5ld" does not.
        if (i == format.size() || (format[i] != 'd' && format[i] != 'i')) return false;
        ++conversions;
    }
    return conversions == 1;
}

std::size_t formatInteger(std::span<char> buffer, const char* format, std::int32_t value) {
    if (buffer.empty()) return 0;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    const int written = std::snprintf(buffer.data(), buffer.size(), format, static_cast<int>(value));
#pragma GCC diagnostic pop
    if (written < 0) {
        buffer[0] = '\0';
        return 0;
    }
    const std::size_t limit = buffer.size() - 1;
    // snprintf returns the untruncated length: 12 written into an 8-byte buffer gives 7, the bytes
    // stored before the terminator.
    return static_cast<std::size_t>(written) < limit ? static_cast<std::size_t>(written) : limit;
}

}  // namespace ostrel::format
