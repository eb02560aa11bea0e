#pragma once
// printf-style formats taken from data (translations, settings) are used only
// after a check proves that they hold exactly the conversions the code passes:
// a format that asked for a text, a pointer, a wider integer or a written-back
// count would read or write memory that was never handed to it.
//
// An integer format holds any number of "%%" and exactly one conversion of the
// form %[flags][width][.precision]d or i: flags from "-+ 0#", width and precision
// decimal digits of at most maxFieldWidth (a larger field only pads what any
// buffer of ours would cut, and costs snprintf time for every padding byte), no
// "*", no length modifier, no other conversion, no NUL byte.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace ostrel::format {

inline constexpr int maxFieldWidth = 4096;

bool isIntegerFormat(std::string_view format);

// Formats value with a format that isIntegerFormat accepted (and that is
// zero-terminated, as std::string::c_str() is) into buffer, cut to the buffer's
// size less one byte for the terminating zero. Returns the number of bytes written
// before the zero; 0 when the buffer is empty or formatting fails.
std::size_t formatInteger(std::span<char> buffer, const char* format, std::int32_t value);

}  // namespace ostrel::format
