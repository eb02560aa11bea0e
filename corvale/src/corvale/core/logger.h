// The engine's log: one line per call to standard output, the log file and an
// in-memory buffer, each optional, with optional time and level tags.
//
// A message is a list of pieces written one after the other without separators:
// texts, characters, integers of any width, floating-point numbers (shortest
// form), bools, anything with a toString() giving text (String), and fixed-size
// arrays of numbers ("[1, 2, 3]"). The log functions never fail and never throw.
// Any thread may log: each output line is one write, so lines never mix.
#pragma once

#include <array>
#include <atomic>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>

namespace corvale::logger {

enum class LogLevel : std::uint32_t {
    Debug = 1,
    Info = 2,
    Warning = 3,
    Error = 4,
    FatalError = 5,
};

using TimeTagProvider = std::string (*)();

// Settings, written by the application at start-up.
extern std::atomic<bool> enabled;        // false drops every line
extern std::atomic<bool> toStdout;       // write lines to standard output
extern std::atomic<bool> toFile;         // write lines to the log file (setLogFile sets it)
extern std::atomic<bool> toBuffer;       // append lines to the in-memory buffer
extern std::atomic<bool> timestampTags;  // time tag in front of stdout and file lines
extern std::atomic<bool> levelTags;      // level tag in front of stdout and file lines
// Lines with a level below it are dropped; 0 lets everything through.
extern std::atomic<std::uint32_t> minimumLevel;
// Source of the time tag; null gives an empty tag.
extern std::atomic<TimeTagProvider> timeTagProvider;

// Stores the name and turns file logging on; the next line written opens (and
// truncates) the file. While a file is open a new name changes the name only.
void setLogFile(std::string_view name) noexcept;
// The stored log file name (empty when none or after a failed open).
std::string fileName();
// A copy of the in-memory log.
std::string buffer();
void freeLogBuffer() noexcept;
// Closes the log file if it is open. Also runs when the program ends. Lines logged
// afterwards do not reopen it until setLogFile is called again.
void closeLogFile() noexcept;
// The descriptor of the open log file, -1 while none is open. Async-signal-safe,
// for the crash handler's last line.
int logFileDescriptor() noexcept;
// "[dd.mm.yyyy hh:mm:ss]" of the current local time.
std::string defaultTimeTag();

// The tag written in front of a line of the level; empty outside Debug..FatalError.
std::string_view levelTag(LogLevel level) noexcept;

// Text taken from outside data as it may stand in a log line: control bytes become
// "?" (they could forge lines of their own), and beyond `maxBytes` bytes the text is
// cut and ends in "...". The cut falls before the UTF-8 character that the cap
// would split, so that text which is UTF-8 stays UTF-8; where the bytes at the cap
// are no UTF-8 character, it falls at the cap. (ostrel::printable with "?".)
std::string printable(std::string_view text, std::size_t maxBytes = std::string_view::npos);

namespace detail {

void emit(LogLevel level, std::string_view message) noexcept;

template <class T>
struct IsStdArray : std::false_type {};
template <class T, std::size_t N>
struct IsStdArray<std::array<T, N>> : std::true_type {};

template <class T>
void appendNumber(std::string& out, T value) {
    char text[64];
    const auto result = std::to_chars(text, text + sizeof text, value);
    out.append(text, result.ptr);
}

template <class T>
void appendPiece(std::string& out, const T& piece) {
    using U = std::remove_cvref_t<T>;
    if constexpr (std::is_array_v<U> && std::is_same_v<std::remove_cv_t<std::remove_extent_t<U>>, char>) {
        // A character array is a text, up to its first zero byte.
        out.append(piece, strnlen(piece, std::extent_v<U>));
    } else if constexpr (std::is_same_v<U, const char*> || std::is_same_v<U, char*>) {
        if (piece != nullptr) out.append(piece);
    } else if constexpr (std::is_convertible_v<const U&, std::string_view>) {
        out.append(std::string_view(piece));
    } else if constexpr (std::is_same_v<U, char>) {
        out.push_back(piece);
    } else if constexpr (std::is_same_v<U, bool>) {
        out.append(piece ? "true" : "false");
    } else if constexpr (std::is_integral_v<U> || std::is_floating_point_v<U>) {
        appendNumber(out, piece);
    } else if constexpr (requires { std::string_view(piece.toString()); }) {
        out.append(std::string_view(piece.toString()));
    } else if constexpr (std::is_array_v<U> || IsStdArray<U>::value) {
        out.push_back('[');
        bool first = true;
        for (const auto& element : piece) {
            if (!first) out.append(", ");
            first = false;
            appendPiece(out, element);
        }
        out.push_back(']');
    } else {
        static_assert(sizeof(U) == 0, "this type cannot be a piece of a log line");
    }
}

}  // namespace detail

template <class... Pieces>
void log(LogLevel level, const Pieces&... pieces) noexcept {
    if (!enabled.load(std::memory_order_relaxed) ||
        static_cast<std::uint32_t>(level) < minimumLevel.load(std::memory_order_relaxed))
        return;
    try {
        std::string message;
        (detail::appendPiece(message, pieces), ...);
        detail::emit(level, message);
    } catch (...) {
        // Out of memory while building the line: the line is lost, the caller goes on.
    }
}

template <class... Pieces>
void logDebug(const Pieces&... pieces) noexcept {
    log(LogLevel::Debug, pieces...);
}
template <class... Pieces>
void logInfo(const Pieces&... pieces) noexcept {
    log(LogLevel::Info, pieces...);
}
template <class... Pieces>
void logWarning(const Pieces&... pieces) noexcept {
    log(LogLevel::Warning, pieces...);
}
template <class... Pieces>
void logError(const Pieces&... pieces) noexcept {
    log(LogLevel::Error, pieces...);
}
template <class... Pieces>
void logFatalError(const Pieces&... pieces) noexcept {
    log(LogLevel::FatalError, pieces...);
}

}  // namespace corvale::logger
