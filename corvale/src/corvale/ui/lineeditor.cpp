/*
 * Edits a line of code points around a caret; each edit that changes the code points re-encodes
 * the whole line into UTF-8 through encode, so text() never lags codes(). Caret moves leave the
 * text alone.
 */
#include <corvale/ui/lineeditor.h>

#include <ostrel/text/utf8.h>

#include <array>

namespace corvale {

void LineEditor::insert(char32_t code) {
    codes_.insert(codes_.begin() + static_cast<std::ptrdiff_t>(caret_), code);
    ++caret_;
    encode();
}

void LineEditor::backspace() {
    if (caret_ == 0) return;
    --caret_;
    codes_.erase(codes_.begin() + static_cast<std::ptrdiff_t>(caret_));
    encode();
}

void LineEditor::left() {
    if (caret_ > 0) --caret_;
}

void LineEditor::right() {
    if (caret_ < codes_.size()) ++caret_;
}

void LineEditor::clear() {
    codes_.clear();
    text_.clear();
    caret_ = 0;
}

void LineEditor::encode() {
    text_.clear();
    const ostrel::Utf8Encoder encoder;
    std::array<char, 4> bytes;
    for (char32_t code : codes_) text_.append(bytes.data(), encoder.encode(code, bytes));
}

}  // namespace corvale
