#include <ostrel/serialization/json.h>

#include <ostrel/memory/memory.h>
#include <ostrel/text/convert.h>
#include <ostrel/text/utf8.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <optional>

namespace ostrel {

namespace {

using std::string_view_literals::operator""sv;

// The order matters to the Lexer only among delimiters of equal length; all are one byte.
constexpr std::string_view kDelimiters[] = {"{", "}", "[", "]", ",", ":", "\n", " ", "\"", "'", "`"};

// What each byte is to the scanner: part of a run of other characters,
// whitespace or a line break, a structural character, or a quote.
enum ByteClass : std::uint8_t { kRun, kSpace, kStructural, kQuote };
constexpr std::array<ByteClass, 256> classTable() {
    std::array<ByteClass, 256> t{};
    for (const char c : std::string_view(" \t\v\r\n\f")) t[static_cast<unsigned char>(c)] = kSpace;
    for (const char c : std::string_view("{}[],:")) t[static_cast<unsigned char>(c)] = kStructural;
    for (const char c : std::string_view("\"'`")) t[static_cast<unsigned char>(c)] = kQuote;
    return t;
}
constexpr std::array<ByteClass, 256> kClass = classTable();

bool isQuote(char c) {
    return c == '"' || c == '\'' || c == '`';
}

// Whether the quote at `at` is escaped: an odd run of backslashes stands right
// before it (after `from`, where the text opened). The run starts a fresh escape,
// since the byte before it is no backslash.
bool escapedQuote(std::string_view text, std::size_t from, std::size_t at) {
    std::size_t run = 0;
    while (at > from && text[at - 1] == '\\') --at, ++run;
    return run % 2 == 1;
}

// Counts one level of nesting for as long as it lives.
class DepthGuard {
public:
    explicit DepthGuard(int& depth) : depth_(depth) { ++depth_; }
    DepthGuard(const DepthGuard&) = delete;
    DepthGuard& operator=(const DepthGuard&) = delete;
    ~DepthGuard() { --depth_; }
    bool tooDeep() const { return depth_ > JSONDocument::maxDepth; }

private:
    int& depth_;
};

}  // namespace

JSONValue::~JSONValue() {
    clearChildren();
}

void JSONValue::clearChildren() {
    if (elements.length() == 0 && members == nullptr) return;
    // Nested values are deleted from a work list rather than by recursion, so a
    // deep tree cannot exhaust the stack.
    Array<JSONValue*> pending;
    releaseChildren(pending);
    while (pending.length() != 0) {
        JSONValue* value = pending[pending.length() - 1];
        pending.removeBack(1);
        value->releaseChildren(pending);
        // An arena's value has nothing left to release; its memory goes with the arena.
        if (!value->inArena_) memory::Delete(value);
    }
}

void JSONValue::dispose(JSONValue* value) {
    if (value->inArena_)
        value->clearChildren();
    else
        memory::Delete(value);
}

void JSONValue::releaseShallow() {
    if (foreignChildren_) {
        for (JSONValue* element : elements)
            if (!element->inArena_) memory::Delete(element);
        if (members != nullptr) {
            members->forEach([](std::string_view, JSONValue*& member) {
                if (!member->inArena_) memory::Delete(member);
            });
        }
        foreignChildren_ = false;
    }
    elements.free();
    if (members != nullptr) {
        deleteMembers();
    }
}

void JSONValue::deleteMembers() noexcept {
    // A dictionary in its document's arena gives back what it holds; its own
    // memory goes with the arena.
    if (membersInArena_)
        std::destroy_at(members);
    else
        memory::Delete(members);
    members = nullptr;
    membersInArena_ = false;
}

void JSONValue::releaseChildren(Array<JSONValue*>& out) {
    out.appendSlice(elements.data());
    elements.free();
    if (members != nullptr) {
        members->forEach([&out](std::string_view, JSONValue*& value) { out.append(value); });
        deleteMembers();
    }
}

void JSONValue::addArrayElement(JSONValue* value) {
    type = JSONType::array;
    if (value == nullptr) return;
    if (!value->inArena_) foreignChildren_ = true;
    // Past the inline chunk, double the room whenever a power of two is reached,
    // so a long array costs a few reallocations rather than one per chunk.
    const std::size_t n = elements.length();
    if (n >= decltype(elements)::chunkSize && (n & (n - 1)) == 0) elements.reserve(n * 2);
    elements.append(value);
}

void JSONValue::addField(std::string_view name, JSONValue* value) {
    type = JSONType::object;
    if (members == nullptr) members = memory::New<Dict<JSONValue*>>();
    if (value == nullptr) return;
    if (name.empty()) {
        dispose(value);
        return;
    }
    if (!value->inArena_) foreignChildren_ = true;
    if (JSONValue** earlier = members->find(name)) {
        dispose(*earlier);
        *earlier = value;
        return;
    }
    members->set(name, value);
}

JSONLexer::JSONLexer(std::string_view text) : input_(text), lexer_(text, kDelimiters) {
    lexer_.ignoreNewlines = true;
    nextLexeme();
}

std::string_view JSONLexer::withMalformed(std::string_view lexeme) {
    if (!lexer_.hadError() || ended_) return lexeme;
    // A structural character, a quote or whitespace ends where it is.
    if (lexeme.size() == 1 && kClass[static_cast<unsigned char>(lexeme[0])] != kRun) return lexeme;
    // The Lexer stops at the malformed character: a run it returns ends there.
    const std::size_t at = lexer_.charPosition();
    const std::size_t start = lexeme.empty() ? at : static_cast<std::size_t>(lexeme.data() - input_.data());
    std::size_t end = at;
    while (end < input_.size() && kClass[static_cast<unsigned char>(input_[end])] == kRun) ++end;
    ended_ = true;
    return input_.substr(start, end - start);
}

std::string_view JSONLexer::nextLexeme() {
    for (;;) {
        const std::string_view lexeme = withMalformed(lexer_.getLexeme());
        if (lexeme.size() == 1 && (lexeme[0] == ' ' || lexeme[0] == '\t' || lexeme[0] == '\n')) continue;
        if (lexeme.size() == 1 && isQuote(lexeme[0])) {
            // A quote is a delimiter, so the lexeme is a view into the input.
            const char quote = lexeme[0];
            const auto start = static_cast<std::size_t>(lexeme.data() - input_.data());
            for (;;) {
                const std::string_view part = lexer_.getLexeme();
                if (part.empty()) {
                    ended_ = true;
                    current_ = input_.substr(start);
                    return current_;
                }
                if (part[0] == quote) {
                    const auto at = static_cast<std::size_t>(part.data() - input_.data());
                    if (quote == '"' && escapedQuote(input_, start + 1, at)) continue;
                    const auto end = static_cast<std::size_t>(part.data() - input_.data()) + part.size();
                    current_ = input_.substr(start, end - start);
                    return current_;
                }
            }
        }
        current_ = lexeme;
        return current_;
    }
}

// A block of items, linked to the block made before it; its items follow it. A
// chain's first block holds `first` items, each next one twice as many up to
// `largest`, or more where one request needs more.
template <class T>
struct JSONDocument::Block {
    static_assert(sizeof(void*) * 2 % alignof(T) == 0);
    Block* previous;
    std::size_t capacity;
    T* items() { return reinterpret_cast<T*>(this + 1); }

    // Makes room for `count` items from `next` on, with a new block in front of
    // `newest` where the newest has less.
    static void makeRoom(Block*& newest, T*& next, T*& end, std::size_t count, std::size_t first,
                         std::size_t largest) {
        if (static_cast<std::size_t>(end - next) >= count) return;
        const std::size_t grown = newest == nullptr ? first : std::min(newest->capacity * 2, largest);
        const std::size_t capacity = std::max(grown, count);
        void* bytes = memory::detail::allocateBlock(sizeof(Block) + capacity * sizeof(T),
                                                    memory::typeName<T>(), {}, true);
        newest = ::new (bytes) Block{newest, capacity};
        next = newest->items();
        end = next + capacity;
    }
    static void releaseAll(Block*& newest) noexcept {
        while (newest != nullptr) {
            Block* previous = newest->previous;
            memory::detail::releaseBlock(newest);
            newest = previous;
        }
    }
};

namespace {

constexpr std::size_t firstArenaValues = 32;
constexpr std::size_t largestArenaValues = 4096;
constexpr std::size_t firstArenaDicts = 8;
constexpr std::size_t largestArenaDicts = 512;

// Whether the whole text is UTF-8 as the lexer decodes it.
bool validUtf8(std::string_view text) {
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n) {
        // Eight ASCII bytes at a time.
        if (i + 8 <= n) {
            std::uint64_t word;
            std::memcpy(&word, text.data() + i, 8);
            if ((word & 0x8080808080808080ull) == 0) {
                i += 8;
                continue;
            }
        }
        if (static_cast<unsigned char>(text[i]) < 0x80) {
            ++i;
            continue;
        }
        Utf8Decoder decoder(text);
        decoder.index = i;
        if (decoder.decodeNext() < 0) return false;
        i = static_cast<std::size_t>(decoder.index);
    }
    return true;
}

// The number a token stands for, as convert::toDouble reads it. Plain decimals of
// up to 15 digits, with at most 22 after the point, are worked out here: both the
// digits and the power of ten are exact doubles, so one division rounds exactly as
// the full conversion does.
std::optional<double> numberOf(std::string_view token) {
    static constexpr double powers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                        1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                        1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    const char* p = token.data();
    const char* const end = p + token.size();
    const bool negative = p != end && *p == '-';
    if (negative) ++p;
    // Digits past the nineteenth wrap around; such numbers take the full conversion.
    std::uint64_t digits = 0;
    const auto digitAt = [](const char* q) {
        return static_cast<unsigned>(static_cast<unsigned char>(*q) - '0');
    };
    const char* const intStart = p;
    for (; p != end && digitAt(p) < 10; ++p) digits = digits * 10 + digitAt(p);
    std::size_t count = static_cast<std::size_t>(p - intStart), fraction = 0;
    bool plain = count > 0;
    if (plain && p != end && *p == '.') {
        const char* const fracStart = ++p;
        for (; p != end && digitAt(p) < 10; ++p) digits = digits * 10 + digitAt(p);
        fraction = static_cast<std::size_t>(p - fracStart);
        count += fraction;
        plain = fraction > 0;
    }
    if (!plain || p != end || count > 15 || fraction > 22) return convert::toDouble(token);
    const double value = double(digits) / powers[fraction];
    return negative ? -value : value;
}

// The value of four hexadecimal digits, or -1.
std::int32_t hex4(const char* p) {
    std::int32_t value = 0;
    for (int k = 0; k < 4; ++k) {
        const char c = p[k];
        const int digit = c >= '0' && c <= '9'   ? c - '0'
                          : c >= 'a' && c <= 'f' ? c - 'a' + 10
                          : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                 : -1;
        if (digit < 0) return -1;
        value = value * 16 + digit;
    }
    return value;
}

// Writes the text between a string's quotes with its escapes decoded to `out`
// and returns the bytes written. No escape decodes to more bytes than it takes,
// so out needs no more room than the text; the output never runs ahead of the
// input, so four bytes of room are there whenever a \u escape is met.
std::size_t decodeEscapes(std::string_view text, char* out) {
    const char* p = text.data();
    const char* const end = p + text.size();
    char* o = out;
    while (p != end) {
        const void* found = std::memchr(p, '\\', static_cast<std::size_t>(end - p));
        const char* const backslash = found != nullptr ? static_cast<const char*>(found) : end;
        std::memcpy(o, p, static_cast<std::size_t>(backslash - p));
        o += backslash - p;
        p = backslash;
        if (p == end) break;
        if (end - p < 2) {  // a backslash at the very end
            *o++ = *p++;
            break;
        }
        char simple = 0;
        switch (p[1]) {
            case '"':
            case '\\':
            case '/':
                simple = p[1];
                break;
            case 'b':
                simple = '\b';
                break;
            case 'f':
                simple = '\f';
                break;
            case 'n':
                simple = '\n';
                break;
            case 'r':
                simple = '\r';
                break;
            case 't':
                simple = '\t';
                break;
            default:
                break;
        }
        if (simple != 0) {
            *o++ = simple;
            p += 2;
            continue;
        }
        const std::int32_t unit = p[1] == 'u' && end - p >= 6 ? hex4(p + 2) : -1;
        if (unit < 0) {
            // Not an escape this reader knows: the backslash stays, and what
            // follows it is read as plain text.
            *o++ = *p++;
            continue;
        }
        p += 6;
        std::uint32_t codePoint = static_cast<std::uint32_t>(unit);
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            const std::int32_t low = end - p >= 6 && p[0] == '\\' && p[1] == 'u' ? hex4(p + 2) : -1;
            if (low >= 0xDC00 && low <= 0xDFFF) {
                codePoint = 0x10000 + ((static_cast<std::uint32_t>(unit) - 0xD800) << 10) +
                            (static_cast<std::uint32_t>(low) - 0xDC00);
                p += 6;
            } else {
                codePoint = 0xFFFD;
            }
        } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
            codePoint = 0xFFFD;
        }
        o += Utf8Encoder{}.encode(codePoint, std::span<char, 4>(o, 4));
    }
    return static_cast<std::size_t>(o - out);
}

constexpr std::size_t firstTextBytes = 256;
constexpr std::size_t largestTextBytes = 64 << 10;

}  // namespace

std::string_view JSONDocument::unescaped(std::string_view text) {
    if (std::memchr(text.data(), '\\', text.size()) == nullptr) return text;
    // Each block is at least as large as the text it was made for.
    Block<char>::makeRoom(texts_, textNext_, textEnd_, text.size(), firstTextBytes, largestTextBytes);
    const std::size_t length = decodeEscapes(text, textNext_);
    const std::string_view decoded(textNext_, length);
    textNext_ += length;
    return decoded;
}

// The lexer's tokens for a valid UTF-8 text, cut straight from it: whitespace and
// line breaks are skipped, each structural character is a token, a quoted text
// runs from its quote to the next same quote (or to the end), and anything else
// runs up to the next byte that ends a run.
class JSONDocument::Scanner {
public:
    explicit Scanner(std::string_view text) : text_(text) { next(); }

    std::string_view current() const { return current_; }

    std::string_view next() {
        const char* const begin = text_.data();
        const std::size_t n = text_.size();
        const auto classOf = [begin](std::size_t i) { return kClass[static_cast<unsigned char>(begin[i])]; };
        std::size_t i = at_;
        while (i < n && classOf(i) == kSpace) ++i;
        if (i == n) {
            at_ = n;
            current_ = {};
            return current_;
        }
        std::size_t end = i + 1;
        switch (classOf(i)) {
            case kQuote: {
                const void* close = std::memchr(begin + end, begin[i], n - end);
                end = close != nullptr ? static_cast<std::size_t>(static_cast<const char*>(close) - begin) + 1
                                       : n;
                // A quote right after a backslash may be escaped (never one
                // right after the opening quote: begin[i] is no backslash).
                if (close != nullptr && begin[i] == '"' && begin[end - 2] == '\\') end = closeEscaped(i, end);
                break;
            }
            case kStructural:
                break;
            default:
                while (end < n && classOf(end) == kRun) ++end;
                break;
        }
        current_ = text_.substr(i, end - i);
        at_ = end;
        return current_;
    }

    // Whether a part of the text holds a backslash. Parts are asked for in the
    // order of the text, so the position of the next backslash is found once
    // and serves every part before it.
    bool hasBackslash(std::string_view part) {
        const auto from = static_cast<std::size_t>(part.data() - text_.data());
        if (backslash_ < from) {
            const void* found = std::memchr(text_.data() + from, '\\', text_.size() - from);
            backslash_ = found != nullptr
                             ? static_cast<std::size_t>(static_cast<const char*>(found) - text_.data())
                             : text_.size();
        }
        return backslash_ < from + part.size();
    }

private:
    // The end of the double-quoted text opened at `open`, given the end after a
    // quote that follows a backslash: that one, or the end after the first
    // quote from there on that no odd run of backslashes escapes.
    [[gnu::noinline]] std::size_t closeEscaped(std::size_t open, std::size_t end) const {
        const char* const begin = text_.data();
        const std::size_t n = text_.size();
        while (escapedQuote(text_, open + 1, end - 1)) {
            const void* close = std::memchr(begin + end, '"', n - end);
            if (close == nullptr) return n;
            end = static_cast<std::size_t>(static_cast<const char*>(close) - begin) + 1;
        }
        return end;
    }

    std::string_view text_;
    std::size_t at_ = 0;
    std::string_view current_;
    std::size_t backslash_ = 0;  // before any part: the first ask searches
};

// The two ways to the tokens: the document's own (virtual) lexeme operations with
// values made by memory::New, or the scanner with values from the arena.
// A parse reports only whether it succeeded; the error of a failed one waits in
// the document's failure_.
struct JSONDocument::LexerTokens {
    JSONDocument& document;
    std::string_view current() { return document.currentLexeme(); }
    std::string_view next() { return document.nextLexeme(); }
    JSONValue* make() { return memory::New<JSONValue>(); }
    std::string_view text(std::string_view quoted) { return document.unescaped(quoted); }
    void prepareMembers(JSONValue&) {}
    bool parse(JSONValue& value) {
        JSONParseResult result = document.parseValue(value);
        if (result.ok) return true;
        document.failure_ = std::move(result);
        return false;
    }
};

struct JSONDocument::ScannerTokens {
    JSONDocument& document;
    Scanner& scanner;
    std::string_view current() { return scanner.current(); }
    std::string_view next() { return scanner.next(); }
    JSONValue* make() { return document.newValue(); }
    std::string_view text(std::string_view quoted) {
        return scanner.hasBackslash(quoted) ? document.unescaped(quoted) : quoted;
    }
    bool parse(JSONValue& value) { return document.parseWith(*this, value); }
    // An object's dictionary, made where addField would make it.
    void prepareMembers(JSONValue& object) {
        if (object.members != nullptr) return;
        object.members = document.newMembers();
        object.membersInArena_ = true;
    }
};

bool JSONDocument::fail(std::string_view message, std::optional<std::string_view> token) {
    failure_ = JSONParseResult{};
    failure_.ok = false;
    failure_.error.append(message);
    if (token) {
        // The token is the input's own text: shown so that the error stays one
        // short line of UTF-8 whatever the input holds.
        failure_.error.append(printable(*token, maxQuotedNameBytes, Unprintable::escape));
        failure_.error.append("\"");
    }
    return false;
}

JSONValue* JSONDocument::newValue() {
    Block<JSONValue>::makeRoom(arena_, arenaNext_, arenaEnd_, 1, firstArenaValues, largestArenaValues);
    JSONValue* value = ::new (static_cast<void*>(arenaNext_++)) JSONValue();
    value->inArena_ = true;
    return value;
}

Dict<JSONValue*>* JSONDocument::newMembers() {
    Block<Dict<JSONValue*>>::makeRoom(dictArena_, dictNext_, dictEnd_, 1, firstArenaDicts, largestArenaDicts);
    return ::new (static_cast<void*>(dictNext_++)) Dict<JSONValue*>();
}

JSONDocument::~JSONDocument() {
    // Every value of the arena lets go of its storage, with no walk of the tree: the
    // values themselves go with the blocks.
    root.releaseShallow();
    for (Block<JSONValue>* block = arena_; block != nullptr; block = block->previous) {
        JSONValue* const end = block == arena_ ? arenaNext_ : block->items() + block->capacity;
        for (JSONValue* value = block->items(); value != end; ++value) value->releaseShallow();
    }
    Block<JSONValue>::releaseAll(arena_);
    // Every dictionary of these was let go of by the value that held it.
    Block<Dict<JSONValue*>>::releaseAll(dictArena_);
    Block<char>::releaseAll(texts_);
}

JSONDocument::JSONDocument(std::string_view text) : lexer_(text) {
    root.type = JSONType::object;
    JSONParseResult result;
    if (validUtf8(text)) {
        Scanner scanner(text);
        ScannerTokens tokens{*this, scanner};
        if (!parseWith(tokens, root)) result = std::move(failure_);
    } else {
        result = parseValue(root);
    }
    isValid = result.ok;
    if (!result.ok) {
        const std::string_view text = result.error.slice();
        std::fwrite(text.data(), 1, text.size(), stdout);
        std::fputc('\n', stdout);
        error = std::move(result.error);
    }
}

std::string_view JSONDocument::currentLexeme() {
    return lexer_.currentLexeme();
}

std::string_view JSONDocument::nextLexeme() {
    return lexer_.nextLexeme();
}

JSONParseResult JSONDocument::parseValue(JSONValue& value) {
    LexerTokens tokens{*this};
    if (parseWith(tokens, value)) return {};
    return std::move(failure_);
}

template <class Tokens>
bool JSONDocument::parseWith(Tokens& tokens, JSONValue& value) {
    const std::string_view token = tokens.current();
    if (token.empty()) return fail("unexpected end of input");
    const char first = token[0];
    if (token.size() == 1 && first == '{') return parseContainer(tokens, value, true);
    if (token.size() == 1 && first == '[') return parseContainer(tokens, value, false);
    if (first == '"') {
        if (token.size() < 2 || token.back() != '"') return fail("illegal string \"", token);
        value.type = JSONType::string;
        value.stringValue = tokens.text(token.substr(1, token.size() - 2));
        return true;
    }
    if ((first == 't' && token == "true"sv) || (first == 'f' && token == "false"sv)) {
        value.type = JSONType::boolean;
        value.boolValue = token[0] == 't';
        return true;
    }
    if (first == 'n' && token == "null"sv) {
        value.type = JSONType::null;
        return true;
    }
    const std::optional<double> number = numberOf(token);
    if (!number) return fail("illegal number \"", token);
    value.type = JSONType::number;
    value.numberValue = *number;
    return true;
}

template <class Tokens>
bool JSONDocument::parseContainer(Tokens& tokens, JSONValue& value, bool object) {
    const DepthGuard guard(depth_);
    if (guard.tooDeep()) return fail("nesting too deep");
    value.type = object ? JSONType::object : JSONType::array;
    const std::string_view closer = object ? "}"sv : "]"sv;
    std::string_view token = tokens.next();
    while (!token.empty()) {
        if (token == closer) break;
        std::string_view name;
        if (object) {
            if (token.size() < 2 || token.front() != '"' || token.back() != '"')
                return fail("illegal identifier \"", token);
            name = tokens.text(token.substr(1, token.size() - 2));
            token = tokens.next();
            if (token != ":"sv) return fail("\":\" expected, got \"", token);
            tokens.next();
        }
        JSONValue* child = tokens.make();
        if (!tokens.parse(*child)) {
            JSONValue::dispose(child);
            return false;
        }
        if (object) {
            tokens.prepareMembers(value);
            value.addField(name, child);
        } else {
            value.addArrayElement(child);
        }
        token = tokens.next();
        if (token == ","sv) token = tokens.next();
        // Arrays report the object's message too, as they always have.
        else if (token != closer)
            return fail("\"}\" expected, got \"", token);
    }
    return true;
}

}  // namespace ostrel
