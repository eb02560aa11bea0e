// A small, lenient reader of JSON text into a tree of values. There is no writer.
//
//   JSONDocument doc(text);            // parses at once
//   if (doc.isValid) { JSONValue** v = doc.root.members->find("asset"); ... }
//
// Leniency: an object or array cut off by the end of the input right after a
// comma (or right after its opening bracket) is accepted with what was read;
// trailing commas are accepted; whatever follows the top-level value is ignored.
// Strictness: a token that is not a string, true, false, null or a whole number
// text is not a value ("illegal number"). null is a value of type JSONType::null,
// as a member, as an array element (kept in its place) or as the whole text.
//
// Strings (values and member names) are decoded as JSON writes them: \" \\ \/ \b
// \f \n \r \t, and \uXXXX (a surrogate pair as one code point) as UTF-8; an
// escaped quote does not end the string. Lenient as elsewhere: any other escape,
// a \u without four hexadecimal digits and a lone backslash at the end stay as
// written, and a surrogate without its partner becomes U+FFFD, so that what is
// decoded is UTF-8 wherever the text was. Only double-quoted texts know escapes.
//
// Texts are not copied where nothing needs decoding: such member names and string
// values are views into the input, which must outlive the document. A text with a
// backslash is decoded into the document's own storage and lives as long as the
// document; no escape decodes to more bytes than it takes, so that storage stays
// within a small multiple of the input.
//
// A failed parse writes its error as one line to standard output, keeps it in
// `error` and leaves isValid false with the part of the tree read before it.
// Nesting deeper than JSONDocument::maxDepth arrays and objects is refused, so a
// hostile text can neither exhaust the stack nor throw out of the constructor.
#pragma once

#include <ostrel/container/array.h>
#include <ostrel/container/dict.h>
#include <ostrel/text/lexer.h>
#include <ostrel/text/str.h>

#include <cstdint>
#include <optional>
#include <string_view>

namespace ostrel {

enum class JSONType : std::uint8_t { null = 0, number = 1, string = 2, array = 3, object = 4, boolean = 5 };

// One value of the tree. A value owns its elements and members (made with
// memory::New) and deletes them, however deep the tree, without recursing.
class JSONValue {
public:
    JSONValue() = default;
    JSONValue(const JSONValue&) = delete;
    JSONValue& operator=(const JSONValue&) = delete;
    ~JSONValue();

    JSONType type = JSONType::null;
    double numberValue = 0;
    std::string_view stringValue;
    // A short chunk: most arrays are a few numbers, and values are many. Longer
    // arrays grow by doubling (see addArrayElement), not a chunk at a time.
    Array<JSONValue*, 8> elements;
    // Made by the first addField; null before.
    Dict<JSONValue*>* members = nullptr;
    bool boolValue = false;

    // Both take ownership of a value made with memory::New (a null pointer is ignored) and
    // make this value an array or an object.
    void addArrayElement(JSONValue* value);
    // A later value under the same name replaces (and deletes) the earlier one.
    // The dictionary holds no empty name: a value under "" is deleted at once.
    void addField(std::string_view name, JSONValue* value);

private:
    friend class JSONDocument;

    // Moves this value's elements and members to `out` and empties both.
    void releaseChildren(Array<JSONValue*>& out);
    // Deletes the elements and members, however deep, and empties both.
    void clearChildren();
    // Frees the element and member storage; of the values held, only those made by
    // memory::New are deleted (the arena's go with their document).
    void releaseShallow();
    // Deletes a value that a tree held: one made by memory::New, or one that lives
    // in its document's arena (whose memory goes with the document).
    static void dispose(JSONValue* value);

    // Deletes the members dictionary (which must be there) and sets it to null.
    void deleteMembers() noexcept;

    bool inArena_ = false;
    bool foreignChildren_ = false;  // some element or member was made by memory::New
    bool membersInArena_ = false;   // the members dictionary lives in the document's arena
};

// Cuts JSON text into tokens: the six structural characters, whole quoted texts
// ("..." with both quotes, or from the quote to the end of the input when it is
// not closed; likewise with ' and `, though only in "..." does a quote after an
// odd run of backslashes not close the text), and runs of other characters.
// Whitespace is skipped. Malformed UTF-8 outside a quoted text is part of a token
// that runs from it (or from the run of other characters right before it) to the
// next structural character, quote or whitespace; no token follows it, and no
// value can be such a token, so the parse fails there with an error. Inside a
// quoted text it ends the text, as the end of the input would.
class JSONLexer {
public:
    explicit JSONLexer(std::string_view text);
    JSONLexer(const JSONLexer&) = delete;
    JSONLexer& operator=(const JSONLexer&) = delete;

    // Advances and returns the new current token; empty at the end of the input.
    std::string_view nextLexeme();
    std::string_view currentLexeme() const { return current_; }

private:
    // The lexeme, or the token it becomes when the Lexer stopped at malformed UTF-8.
    std::string_view withMalformed(std::string_view lexeme);

    std::string_view input_;
    Lexer lexer_;
    std::string_view current_;
    bool ended_ = false;  // the last token ran to the end of the input or into malformed UTF-8
};

struct JSONParseResult {
    bool ok = true;
    String error;
};

class JSONDocument {
    // The document's values, its objects' member dictionaries and its decoded
    // texts live in chains of blocks, released with the document.
    template <class T>
    struct Block;

public:
    // Arrays and objects nested deeper than this are refused with "nesting too deep".
    static constexpr int maxDepth = 512;

    explicit JSONDocument(std::string_view text);
    JSONDocument(const JSONDocument&) = delete;
    JSONDocument& operator=(const JSONDocument&) = delete;
    virtual ~JSONDocument();

    virtual std::string_view currentLexeme();
    virtual std::string_view nextLexeme();
    // Parses the value that starts at the current token into `value`; on success
    // the current token is the value's last one.
    virtual JSONParseResult parseValue(JSONValue& value);

    bool isValid = false;
    // Why the parse failed; empty when it did not.
    String error;
    // Starts as an empty object; takes the type of the top-level value.
    JSONValue root;

private:
    // The parse over either source of tokens: the lexeme operations above, or, for
    // a text that is valid UTF-8 (where the lexer's tokens are easy to tell), a
    // scanner that cuts them straight from the text; see json.cpp.
    class Scanner;
    struct LexerTokens;
    struct ScannerTokens;
    // Both return whether the parse succeeded; a failure leaves its error in failure_.
    template <class Tokens>
    bool parseWith(Tokens& tokens, JSONValue& value);
    // The members of an object or the elements of an array, from the opening
    // bracket at the current token.
    template <class Tokens>
    bool parseContainer(Tokens& tokens, JSONValue& value, bool object);
    // Sets failure_ to the message, followed by the token (made printable) and a
    // closing quote when there is one; false.
    bool fail(std::string_view message, std::optional<std::string_view> token = std::nullopt);
    JSONValue* newValue();
    Dict<JSONValue*>* newMembers();
    // The text between a string's quotes as it reads: the view itself when it has
    // no backslash, else its decoding in the document's storage.
    std::string_view unescaped(std::string_view quoted);

    JSONLexer lexer_;
    JSONParseResult failure_;
    int depth_ = 0;
    Block<JSONValue>* arena_ = nullptr;  // the newest block; each links to the one before
    JSONValue* arenaNext_ = nullptr;
    JSONValue* arenaEnd_ = nullptr;
    Block<Dict<JSONValue*>>* dictArena_ = nullptr;
    Dict<JSONValue*>* dictNext_ = nullptr;
    Dict<JSONValue*>* dictEnd_ = nullptr;
    Block<char>* texts_ = nullptr;
    char* textNext_ = nullptr;
    char* textEnd_ = nullptr;
};

}  // namespace ostrel
