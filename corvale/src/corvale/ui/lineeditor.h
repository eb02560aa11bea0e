#pragma once
// The text being edited in a console or text input: the line as code points,
// its UTF-8 text (kept in step, for drawing and measuring) and the caret, an
// index that always stays within 0..length.

#include <cstddef>
#include <string>
#include <string_view>

namespace corvale {

class LineEditor {
public:
    // Inserts the code point at the caret and moves the caret past it.
    void insert(char32_t code);
    // Deletes the code point before the caret; nothing at the start.
    void backspace();
    void left();
    void right();
    void clear();

    bool empty() const { return codes_.empty(); }
    std::size_t caret() const { return caret_; }
    std::u32string_view codes() const { return codes_; }
    // The line as UTF-8.
    std::string_view text() const { return text_; }

private:
    void encode();

    std::u32string codes_;
    std::string text_;
    std::size_t caret_ = 0;
};

}  // namespace corvale
