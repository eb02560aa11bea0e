// String: an owned, growable UTF-8 text that, once it holds text, is followed by
// exactly one zero byte, so that cString() doubles as a zero-terminated string for
// system calls. Texts of up to 126 characters (127 with the terminator) live
// inside the record; building a typical path or log piece allocates nothing.
//
// Unlike a plain Array, copying a String copies its characters: copies never share
// a block. The destructor frees it; free() does so earlier.
#pragma once

#include <ostrel/container/array.h>

#include <cstdint>
#include <optional>
#include <string_view>

namespace ostrel {

class InputStream;

class String {
public:
    // Holds nothing: length 0, no terminator (cString() still gives "").
    String() = default;
    // The text, then the terminator (an empty text gives only the terminator).
    explicit String(std::string_view text);
    // The zero-terminated text, then the terminator; null reads as empty.
    explicit String(const char* text);

    // The bytes from the stream's current position to its end, then the
    // terminator. No String when the stream delivers fewer bytes than its size
    // promises, or when that size cannot be held.
    static std::optional<String> fromStream(InputStream& stream);

    String(const String& other);
    String& operator=(const String& other);
    String(String&& other) noexcept = default;
    String& operator=(String&& other) noexcept = default;
    ~String() = default;

    // Moves the terminator (if there is one) past the appended text.
    String& append(std::string_view text);
    void appendTerminator();
    // Drops the last character; false when the String holds nothing.
    bool removeTerminator();

    // Text length, without the terminator.
    std::uint64_t length() const;
    std::string_view slice() const;
    std::string_view toString() const { return slice(); }
    const char* cString() const;
    void free();

private:
    // Appends the text and one zero byte.
    void appendText(std::string_view text);
    // Removes the terminator if there is one.
    void dropTerminator();

    Array<char, 128> chars_;
};

}  // namespace ostrel
