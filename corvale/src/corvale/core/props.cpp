/*
 * Implements the settings format: parseProperties runs a state machine over lexer tokens and turns
 * "name: value;" text into Properties entries, toString writes them back, and DProperty converts
 * one stored text into a number, vector or matrix. Properties owns every name and data byte it
 * stores. set copies both into memory::NewArray buffers, and set, remove and the destructor free
 * them with freeText, so views from find live only as long as their record. isWritable mirrors the
 * parser's rules so that toString writes only entries that read back unchanged. The to*
 * conversions end the program on malformed text, and the try* ones return empty instead.
 */
#include <corvale/core/props.h>

#include <corvale/core/crashhandler.h>
#include <corvale/core/logger.h>

#include <ostrel/memory/memory.h>
#include <ostrel/text/convert.h>
#include <ostrel/text/lexer.h>
#include <ostrel/text/utf8.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <optional>
#include <string>

namespace corvale {

namespace {

// parseProperties relies on each of these coming back as a lexeme of its own, with "//" as one
// two-byte lexeme that opens a comment running to the end of the line.
constexpr std::string_view kDelimiters[] = {":", ";", "\"", "[", "]", ",", "//"};

// The six C-locale whitespace bytes, tested directly so that the result depends neither on the
// locale nor on the sign of char.
bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r' || c == '\n';
}

// The single-byte delimiters of kDelimiters; '/' is absent because only the pair "//" delimits.
bool isDelimiterByte(char c) {
    return c == ':' || c == ';' || c == '"' || c == '[' || c == ']' || c == ',';
}

// The reader drops whitespace inside a vector: harmless next to a bracket or a
// comma, but between two other characters it would join them ("[1 2]" -> "[12]").
bool whitespaceJoinsParts(std::string_view vector) {
    const auto isSeparator = [](char c) { return c == '[' || c == ']' || c == ','; };
    for (std::size_t i = 1; i < vector.size(); ++i) {
        // Only the first byte of each whitespace run is examined, and a run at the very start has
        // no left neighbour to join.
        if (!isSpace(vector[i]) || isSpace(vector[i - 1])) continue;
        std::size_t next = i;
        while (next < vector.size() && isSpace(vector[next])) ++next;
        // A run at the end (next == size) joins nothing; for "[1 ,2]" the run at index 2 has '1'
        // on its left and ',' on its right, a separator, so it is harmless.
        if (next < vector.size() && !isSeparator(vector[i - 1]) && !isSeparator(vector[next])) return true;
    }
    return false;
}

// The parser checks the same rule on a name's first byte, so isWritable and parseProperties agree
// on what a name may start with.
bool isNameStart(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

bool isValidUtf8(std::string_view text) {
    ostrel::Utf8Decoder decoder{text};
    for (;;) {
        // decodeNext gives -1 at the end of the text and another negative value for an invalid
        // sequence, which makes the text unwritable.
        const std::int32_t c = decoder.decodeNext();
        if (c == -1) return true;
        if (c < 0) return false;
    }
}

// A copy made with memory::NewArray; empty texts need no buffer.
std::string_view copyText(std::string_view text) {
    // The empty view returned here is skipped by freeText, so DeleteArray is never called on a
    // buffer that was never allocated.
    if (text.empty()) return {};
    std::span<char> copy = ostrel::memory::NewArray<char>(text.size());
    std::memcpy(copy.data(), text.data(), text.size());
    return {copy.data(), copy.size()};
}

void freeText(std::string_view text) {
    if (text.empty()) return;
    // const_cast is needed because the stored view is read-only; the length is the one passed to
    // NewArray, since copyText keeps the whole text.
    std::span<char> block(const_cast<char*>(text.data()), text.size());
    ostrel::memory::DeleteArray(block);
}

[[noreturn]] void malformed(const DProperty& p, std::string_view what) {
    std::string message;
    // For example: Malformed number in setting "speed": "fast". The crash handler's exit never
    // returns, so callers may dereference their optional after calling this.
    message.append("Malformed ").append(what).append(" in setting \"").append(p.name).append("\": \"");
    message.append(p.data).append("\"");
    crashhandler::exitWithError(message);
}

// The whole data converted, `empty` for empty data; anything else ends the program.
template <class T>
T convertOrExit(const DProperty& p, std::optional<T> (*convert)(std::string_view), T empty,
                std::string_view what) {
    // Empty data never reaches convert, so toInt on "" gives 0, while text that toInt32 rejects
    // ends the program.
    if (p.data.empty()) return empty;
    const std::optional<T> value = convert(p.data);
    if (!value) malformed(p, what);
    return *value;
}

// "[", count numbers separated by ",", "]", whitespace allowed between the parts.
bool parseFloatList(std::string_view text, float* out, std::size_t count) {
    std::size_t i = 0;
    auto skipSpace = [&] {
        while (i < text.size() && isSpace(text[i])) ++i;
    };
    skipSpace();
    if (i >= text.size() || text[i] != '[') return false;
    ++i;
    // Each number runs up to whitespace, a comma or ']'. After each number a ',' is expected, and
    // after the last one a ']'. For "[1,2]" with count 3, ']' follows the second number where ','
    // is expected, so the list is refused.
    for (std::size_t k = 0; k < count; ++k) {
        skipSpace();
        const std::size_t start = i;
        while (i < text.size() && !isSpace(text[i]) && text[i] != ',' && text[i] != ']') ++i;
        const std::optional<float> value = ostrel::convert::toFloat(text.substr(start, i - start));
        if (!value) return false;
        out[k] = *value;
        skipSpace();
        const char expected = k + 1 < count ? ',' : ']';
        if (i >= text.size() || text[i] != expected) return false;
        ++i;
    }
    skipSpace();
    // Only whitespace may follow the closing bracket, so "[1,2,3]x" is refused.
    return i == text.size();
}

}  // namespace

// ---------------------------------------------------------------- DProperty

float DProperty::toFloat() const {
    return convertOrExit(*this, ostrel::convert::toFloat, std::numeric_limits<float>::quiet_NaN(), "number");
}

std::int32_t DProperty::toInt() const {
    return convertOrExit(*this, ostrel::convert::toInt32, 0, "integer");
}

std::uint32_t DProperty::toUInt() const {
    return convertOrExit(*this, ostrel::convert::toUInt32, 0u, "unsigned integer");
}

bool DProperty::toBool() const {
    // Empty data is false before toFloat is reached; toFloat would give NaN here, which the test
    // below counts as true.
    if (data.empty()) return false;
    // Truncation towards zero gives 0 exactly for |f| < 1; NaN and values beyond
    // the integer range truncate to a non-zero integer.
    const float f = toFloat();
    return std::isnan(f) || std::fabs(f) >= 1.0f;
}

ostrel::Vector3f DProperty::toVector3f() const {
    const std::optional<ostrel::Vector3f> v = tryVector3f();
    // tryVector3f gives NaNs for empty data, so only a non-empty text that does not read as three
    // bracketed numbers reaches the fatal exit.
    if (!v) malformed(*this, "vector of 3 numbers");
    return *v;
}

ostrel::Vector4f DProperty::toVector4f() const {
    const std::optional<ostrel::Vector4f> v = tryVector4f();
    if (!v) malformed(*this, "vector of 4 numbers");
    return *v;
}

ostrel::Matrix3x3f DProperty::toMatrix3x3f() const {
    if (data.empty()) return ostrel::Matrix3x3f::identity();
    float m[9];
    // sscanf stops at the first mismatch and leaves the remaining outputs untouched. For example,
    // "[1, 2]" fills m[0] and m[1] and leaves seven NaNs.
    for (float& x : m) x = std::numeric_limits<float>::quiet_NaN();
    // sscanf needs a terminating zero, and the stored buffer made by copyText has none.
    const std::string text(data);
    std::sscanf(text.c_str(), "[%f, %f, %f, %f, %f, %f, %f, %f, %f]", &m[0], &m[1], &m[2], &m[3], &m[4],
                &m[5], &m[6], &m[7], &m[8]);
    return ostrel::Matrix3x3f(m[0], m[1], m[2], m[3], m[4], m[5], m[6], m[7], m[8]);
}

std::optional<float> DProperty::tryFloat() const {
    // Empty data counts as a success (NaN), unlike text that fails to convert, which gives an
    // empty optional.
    if (data.empty()) return std::numeric_limits<float>::quiet_NaN();
    return ostrel::convert::toFloat(data);
}

std::optional<std::uint32_t> DProperty::tryUInt() const {
    if (data.empty()) return 0u;
    return ostrel::convert::toUInt32(data);
}

std::optional<ostrel::Vector3f> DProperty::tryVector3f() const {
    float v[3];
    if (data.empty()) {
        // Empty data gives a vector of NaNs rather than an empty optional, matching toVector3f.
        v[0] = v[1] = v[2] = std::numeric_limits<float>::quiet_NaN();
    } else if (!parseFloatList(data, v, 3)) {
        return std::nullopt;
    }
    return ostrel::Vector3f(v[0], v[1], v[2]);
}

std::optional<ostrel::Vector4f> DProperty::tryVector4f() const {
    float v[4];
    if (data.empty()) {
        v[0] = v[1] = v[2] = v[3] = std::numeric_limits<float>::quiet_NaN();
    } else if (!parseFloatList(data, v, 4)) {
        return std::nullopt;
    }
    return ostrel::Vector4f(v[0], v[1], v[2], v[3]);
}

std::optional<ostrel::Matrix3x3f> DProperty::tryMatrix3x3f() const {
    if (data.empty()) return ostrel::Matrix3x3f::identity();
    float m[9];
    if (!parseFloatList(data, m, 9)) return std::nullopt;
    return ostrel::Matrix3x3f(m[0], m[1], m[2], m[3], m[4], m[5], m[6], m[7], m[8]);
}

// --------------------------------------------------------------- Properties

Properties::Properties(ostrel::Owner* owner)
    : Owner(owner), properties_(ostrel::memory::New<ostrel::Dict<DProperty>>()) {}

Properties::~Properties() {
    // The records' copies are freed before the dictionary itself, because the dictionary holds
    // only views into those buffers.
    properties_->forEach([](std::string_view, DProperty& p) {
        freeText(p.name);
        freeText(p.data);
        return 0;
    });
    ostrel::memory::Delete(properties_);
}

bool Properties::parse(std::string_view text) {
    return props::parseProperties(text, *this);
}

ostrel::String Properties::toString() {
    ostrel::String out;
    properties_->forEach([&out](std::string_view, DProperty& p) {
        // A left-out record is only logged, and the records after it are still written.
        if (!props::isWritable(p.type, p.name, p.data)) {
            logger::logError("Properties: \"", p.name,
                             "\" cannot be written in the settings format; left out");
            return 0;
        }
        out.append(p.name);
        out.append(": ");
        // For example, Number "2.5" under speed gives the line "speed: 2.5;" and String "hi" under
        // title gives "title: "hi";", each followed by a line feed.
        if (p.type == DPropType::String) {
            out.append("\"");
            out.append(p.data);
            out.append("\"");
        } else {
            out.append(p.data);
        }
        out.append(";\n");
        return 0;
    });
    return out;
}

DProperty Properties::get(std::string_view name) {
    const DProperty* p = find(name);
    // The returned record is a copy, but its views still point into the stored buffers.
    return p ? *p : DProperty{};
}

const DProperty* Properties::find(std::string_view name) {
    return properties_->lookup(name);
}

void Properties::set(DPropType type, std::string_view name, std::string_view value) {
    // An empty name is ignored; the parser never produces one, and isWritable would refuse it.
    if (name.empty()) return;
    // Copy first: name or value may be views into the record being replaced.
    const DProperty record{type, copyText(name), copyText(value)};
    const DProperty* existing = properties_->lookup(name);
    const DProperty old = existing ? *existing : DProperty{};
    // The dictionary is keyed by the new copy of the name, so the key's bytes live exactly as long
    // as the record; the old buffers are freed only after the replacement.
    properties_->set(record.name, record);
    // When no record existed, old is empty and both frees do nothing.
    freeText(old.name);
    freeText(old.data);
}

void Properties::remove(std::string_view name) {
    const DProperty* existing = properties_->lookup(name);
    if (!existing) return;
    // The record is copied before remove, because the pointer from lookup refers into the
    // dictionary's storage.
    const DProperty old = *existing;
    properties_->remove(name);
    freeText(old.name);
    freeText(old.data);
}

void Properties::forEach(const std::function<void(std::string_view, const DProperty&)>& callback) {
    // Adapts the std::function to the dictionary's callback and hands each record out as const.
    properties_->forEach([&callback](std::string_view name, DProperty& p) {
        callback(name, p);
        return 0;
    });
}

std::uint64_t Properties::count() const {
    return properties_->count();
}

// ------------------------------------------------------------------- parser

namespace props {

bool isWritable(DPropType type, std::string_view name, std::string_view data) {
    // The name must come back as one name lexeme: it must start with a letter or underscore, hold
    // no whitespace or delimiter byte that would split it, and hold no "//" that would start a
    // comment.
    if (name.empty() || !isNameStart(name[0]) || name.find("//") != std::string_view::npos ||
        !isValidUtf8(name))
        return false;
    for (char c : name)
        if (isSpace(c) || isDelimiterByte(c)) return false;
    // The parser treats "//" as a comment even inside quotes, so data holding it, such as "a//b",
    // would lose the rest of its line.
    if (data.find("//") != std::string_view::npos || !isValidUtf8(data)) return false;
    switch (type) {
        case DPropType::String:
            // The reader keeps a space but reads any other whitespace as one.
            return data.find_first_of("\"\r\n\t\v\f") == std::string_view::npos;
        case DPropType::Vector:
            // There must be a single bracket pair with ']' only at the very end, so "[1,2]x" is
            // refused.
            return data.size() >= 2 && data.front() == '[' && data.find(']') == data.size() - 1 &&
                   data.find_first_of("\r\n") == std::string_view::npos && !whitespaceJoinsParts(data);
        case DPropType::Number:
        case DPropType::Undefined:
            // The reader turns these two words into "1" and "0".
            if (data.empty() || data == "true" || data == "false") return false;
            // A bare value must come back as a single lexeme; "1 2" would lex as "1", a space and
            // "2", and the parser would then expect ';' after "1".
            for (char c : data)
                if (isSpace(c) || isDelimiterByte(c)) return false;
            return true;
    }
    return false;
}

bool parseProperties(std::string_view text, Properties& target) {
    ostrel::Lexer lexer(text, kDelimiters);
    // Whitespace and line breaks come back as lexemes, so strings can keep their spaces and a line
    // feed can end a comment.
    lexer.ignoreWhitespaces = false;
    lexer.ignoreNewlines = false;

    // Each entry moves Name, Colon, Value, then InString or InVector for quoted or bracketed
    // values, then Semicolon, and back to Name.
    enum State { Name = 0, Colon = 1, Semicolon = 2, Value = 3, InString = 4, InVector = 5 };
    State state = Name;
    bool comment = false;
    // name is a view into text; set copies it before the text can go away.
    std::string_view name;
    DPropType kind = DPropType::Undefined;
    std::string value;

    for (std::string_view lexeme = lexer.getLexeme(); !lexeme.empty(); lexeme = lexer.getLexeme()) {
        // A line feed ends a comment and is dropped in every state, including inside a string.
        if (lexeme == "\n") {
            comment = false;
            continue;
        }
        if (comment) continue;
        // Whitespace lexemes are dropped except inside a string, so a vector's spaces are lost;
        // this is why isWritable checks whitespaceJoinsParts.
        if (isSpace(lexeme.back())) {
            if (state == InString) value.append(lexeme);
            continue;
        }
        // This check comes before the state switch, so "//" inside a quoted string also starts a
        // comment.
        if (lexeme == "//") {
            comment = true;
            continue;
        }
        switch (state) {
            case Name:
                // Only the first byte is checked; the rest of the lexeme is taken as the lexer
                // delivered it.
                if (!isNameStart(lexeme[0])) {
                    logger::logError("Illegal identifier name \"", lexeme, "\"");
                    return false;
                }
                name = lexeme;
                state = Colon;
                break;
            case Colon:
                if (lexeme != ":") {
                    logger::logError("Expected \":\", got \"", lexeme, "\"");
                    return false;
                }
                state = Value;
                break;
            case Value:
                // The opening quote is not kept in the value, while a vector's '[' is kept below,
                // matching what DProperty::data holds.
                if (lexeme == "\"") {
                    kind = DPropType::String;
                    state = InString;
                } else if (lexeme == "[") {
                    value.append(lexeme);
                    kind = DPropType::Vector;
                    state = InVector;
                } else {
                    // A bare true or false is stored as "1" or "0", and every bare value is typed
                    // Number.
                    value.append(lexeme == "true"    ? std::string_view("1")
                                 : lexeme == "false" ? std::string_view("0")
                                                     : lexeme);
                    kind = DPropType::Number;
                    state = Semicolon;
                }
                break;
            case InString:
                // Any other lexeme, including ':', ';' or '[', becomes part of the string's text.
                if (lexeme == "\"")
                    state = Semicolon;
                else
                    value.append(lexeme);
                break;
            case InVector:
                value.append(lexeme);
                // An inner '[' is appended without changing state, and the first ']' ends the
                // vector.
                if (lexeme == "]") state = Semicolon;
                break;
            case Semicolon:
                if (lexeme != ";") {
                    logger::logError("Expected \";\", got \"", lexeme, "\"");
                    return false;
                }
                // For "speed: 2;" this stores set(Number, "speed", "2"); value is cleared so the
                // next entry starts empty.
                target.set(kind, name, value);
                value.clear();
                state = Name;
                break;
        }
    }
    // Malformed UTF-8 ends the lexemes early; without this check the rest of
    // the text would be dropped as if it were not there.
    if (lexer.hadError()) {
        logger::logError("Malformed UTF-8 at byte ", lexer.position());
        return false;
    }
    // Text ending mid-entry, such as "speed: 2" without ';', logs this error and leaves that entry
    // unstored.
    if (state != Name) {
        logger::logError("Unexpected end of string");
        return false;
    }
    return true;
}

}  // namespace props

}  // namespace corvale
