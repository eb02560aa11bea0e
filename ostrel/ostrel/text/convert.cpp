#include <ostrel/text/convert.h>

#include <charconv>
#include <cmath>
#include <type_traits>
#include <system_error>

namespace ostrel::convert {

namespace {

// Strips one leading "+" (when followed by something that is not another sign);
// from_chars takes "-" itself but not "+".
std::string_view withoutPlus(std::string_view text) {
    if (text.size() >= 2 && text[0] == '+' && text[1] != '-' && text[1] != '+') return text.substr(1);
    return text;
}

// Whether a number text that from_chars took whole is below 1 in magnitude,
// judged from its digits and exponent alone: it works where the value lies
// beyond the range of every floating type.
bool belowOne(std::string_view text) {
    std::size_t i = 0;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
    auto isDigit = [&] { return i < text.size() && text[i] >= '0' && text[i] <= '9'; };
    // Decimal exponent of the first non-zero digit of the mantissa.
    long long lead = 0;
    bool found = false;
    long long integerDigits = 0;
    for (; isDigit(); ++i, ++integerDigits)
        if (!found && text[i] != '0') {
            found = true;
            lead = -integerDigits;  // completed by the count of integer digits below
        }
    if (found) lead += integerDigits - 1;
    if (i < text.size() && text[i] == '.') ++i;
    for (long long k = 1; isDigit(); ++i, ++k)
        if (!found && text[i] != '0') {
            found = true;
            lead = -k;
        }
    if (!found) return true;  // zero
    long long exponent = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
        constexpr long long cap = 1'000'000'000'000'000LL;  // far beyond any text's digit count
        for (; isDigit(); ++i) exponent = exponent < cap ? exponent * 10 + (text[i] - '0') : cap;
    }
    return lead + (negative ? -exponent : exponent) < 0;
}

template <class T>
std::optional<T> whole(std::string_view text) {
    text = withoutPlus(text);
    if (text.empty()) return std::nullopt;
    T value{};
    std::from_chars_result r{};
    if constexpr (std::is_floating_point_v<T>)
        r = std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
    else
        r = std::from_chars(text.data(), text.data() + text.size(), value, 10);
    if constexpr (std::is_floating_point_v<T>) {
        if (r.ec == std::errc::result_out_of_range && r.ptr == text.data() + text.size()) {
            // Too small for the type: it reads as the nearest value the type has
            // (zero or a subnormal). Too large stays refused.
            long double wide = 0;
            const auto w =
                std::from_chars(text.data(), text.data() + text.size(), wide, std::chars_format::general);
            if (w.ptr != r.ptr) return std::nullopt;
            if (w.ec == std::errc{} && std::fabs(wide) < 1) return static_cast<T>(wide);
            // Even too small for the wide type: zero with the text's sign.
            if (w.ec == std::errc::result_out_of_range && belowOne(text))
                return text[0] == '-' ? -T(0) : T(0);
            return std::nullopt;
        }
    }
    if (r.ec != std::errc{} || r.ptr != text.data() + text.size()) return std::nullopt;
    return value;
}

template <class T>
std::optional<T> floating(std::string_view text) {
    // from_chars reads "nan(...)" as well; only the plain spellings are numbers here.
    if (const auto paren = text.find('('); paren != std::string_view::npos) return std::nullopt;
    return whole<T>(text);
}

}  // namespace

std::optional<std::int32_t> toInt32(std::string_view text) {
    return whole<std::int32_t>(text);
}

std::optional<std::uint32_t> toUInt32(std::string_view text) {
    // from_chars on an unsigned type already refuses a leading "-".
    return whole<std::uint32_t>(text);
}

std::optional<float> toFloat(std::string_view text) {
    return floating<float>(text);
}
std::optional<double> toDouble(std::string_view text) {
    return floating<double>(text);
}

}  // namespace ostrel::convert
