#include <ostrel/serialization/json.h>

#include <ostrel/memory/memory.h>
#include <ostrel/text/convert.h>

#include <cstdio>
#include <initializer_list>

namespace ostrel {

namespace {

using std::string_view_literals::operator""sv;

// The order matters to the Lexer only among delimiters of equal length; all are one byte.
constexpr std::string_view kDelimiters[] = {"{", "}", "[", "]", ",", ":", "\n", " ", "\"", "'", "`"};

bool isQuote(char c) {
    return c == '"' || c == '\'' || c == '`';
}

JSONParseResult failure(std::initializer_list<std::string_view> pieces) {
    JSONParseResult result;
    result.ok = false;
    for (const std::string_view piece : pieces) result.error.append(piece);
    return result;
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
    // Nested values are deleted from a work list rather than by recursion, so a
    // deep tree cannot exhaust the stack.
    Array<JSONValue*> pending;
    releaseChildren(pending);
    while (pending.length() != 0) {
        JSONValue* value = pending[pending.length() - 1];
        pending.removeBack(1);
        value->releaseChildren(pending);
        memory::Delete(value);
    }
}

void JSONValue::releaseChildren(Array<JSONValue*>& out) {
    out.appendSlice(elements.data());
    elements.free();
    if (members != nullptr) {
        members->forEach([&out](std::string_view, JSONValue*& value) { out.append(value); });
        memory::Delete(members);
        members = nullptr;
    }
}

void JSONValue::addArrayElement(JSONValue* value) {
    type = JSONType::array;
    if (value == nullptr) return;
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
        memory::Delete(value);
        return;
    }
    if (JSONValue** earlier = members->find(name)) {
        memory::Delete(*earlier);
        *earlier = value;
        return;
    }
    members->set(name, value);
}

JSONLexer::JSONLexer(std::string_view text) : input_(text), lexer_(text, kDelimiters) {
    lexer_.ignoreNewlines = true;
    nextLexeme();
}

std::string_view JSONLexer::nextLexeme() {
    for (;;) {
        const std::string_view lexeme = lexer_.getLexeme();
        if (lexeme.size() == 1 && (lexeme[0] == ' ' || lexeme[0] == '\t' || lexeme[0] == '\n')) continue;
        if (lexeme.size() == 1 && isQuote(lexeme[0])) {
            // A quote is a delimiter, so the lexeme is a view into the input.
            const char quote = lexeme[0];
            const auto start = static_cast<std::size_t>(lexeme.data() - input_.data());
            for (;;) {
                const std::string_view part = lexer_.getLexeme();
                if (part.empty()) {
                    current_ = input_.substr(start);
                    return current_;
                }
                if (part[0] == quote) {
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

JSONDocument::JSONDocument(std::string_view text) : lexer_(text) {
    root.type = JSONType::object;
    const JSONParseResult result = parseValue(root);
    isValid = result.ok;
    if (!result.ok) {
        const std::string_view error = result.error.slice();
        std::fwrite(error.data(), 1, error.size(), stdout);
        std::fputc('\n', stdout);
    }
}

std::string_view JSONDocument::currentLexeme() {
    return lexer_.currentLexeme();
}

std::string_view JSONDocument::nextLexeme() {
    return lexer_.nextLexeme();
}

JSONParseResult JSONDocument::parseValue(JSONValue& value) {
    const std::string_view token = currentLexeme();
    if (token.empty()) return failure({"unexpected end of input"});
    if (token == "{"sv) return parseContainer(value, true);
    if (token == "["sv) return parseContainer(value, false);
    if (token[0] == '"') {
        if (token.size() < 2 || token.back() != '"') return failure({"illegal string \"", token, "\""});
        value.type = JSONType::string;
        value.stringValue = token.substr(1, token.size() - 2);
        return {};
    }
    if (token == "true"sv || token == "false"sv) {
        value.type = JSONType::boolean;
        value.boolValue = token[0] == 't';
        return {};
    }
    const std::optional<double> number = convert::toDouble(token);
    if (!number) return failure({"illegal number \"", token, "\""});
    value.type = JSONType::number;
    value.numberValue = *number;
    return {};
}

JSONParseResult JSONDocument::parseContainer(JSONValue& value, bool object) {
    const DepthGuard guard(depth_);
    if (guard.tooDeep()) return failure({"nesting too deep"});
    value.type = object ? JSONType::object : JSONType::array;
    const std::string_view closer = object ? "}"sv : "]"sv;
    std::string_view token = nextLexeme();
    while (!token.empty()) {
        if (token == closer) break;
        std::string_view name;
        if (object) {
            if (token.size() < 2 || token.front() != '"' || token.back() != '"')
                return failure({"illegal identifier \"", token, "\""});
            name = token.substr(1, token.size() - 2);
            token = nextLexeme();
            if (token != ":"sv) return failure({"\":\" expected, got \"", token, "\""});
            nextLexeme();
        }
        JSONValue* child = memory::New<JSONValue>();
        JSONParseResult result = parseValue(*child);
        if (!result.ok) {
            memory::Delete(child);
            return result;
        }
        if (object)
            value.addField(name, child);
        else
            value.addArrayElement(child);
        token = nextLexeme();
        if (token == ","sv) token = nextLexeme();
        // Arrays report the object's message too, as they always have.
        else if (token != closer)
            return failure({"\"}\" expected, got \"", token, "\""});
    }
    return {};
}

}  // namespace ostrel
