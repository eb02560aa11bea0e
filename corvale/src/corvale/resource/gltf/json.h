#pragma once
// Reading glTF's JSON tree safely: members that may be absent or of another
// type than expected, indices that must be whole non-negative numbers, and
// fixed-length number arrays that may be short.
//
// A member whose value is null is present, and of another type than any the
// reader expects: it is read as any other value of the wrong type would be
// (each helper below says how), never as absent and never as 0.

#include <corvale/core/logger.h>

#include <ostrel/serialization/json.h>
#include <ostrel/text/utf8.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvale::gltfjson {

// Names and versions from the file are quoted in log lines up to this length
// (logger::printable).
inline constexpr std::size_t maxQuotedNameBytes = ostrel::maxQuotedNameBytes;

// A name or reference from the file as a log line quotes it: control bytes
// replaced (no text can start a line of its own) and cut at maxQuotedNameBytes.
std::string quotedName(std::string_view text);

// The member of an object, or null (also when `object` is null or no object).
const ostrel::JSONValue* field(const ostrel::JSONValue* object, std::string_view name);

// Calls f with each element of an array (nothing for null or another type).
template <class F>
void forEachElement(const ostrel::JSONValue* array, F&& f) {
    if (array == nullptr || array->type != ostrel::JSONType::array) return;
    for (std::size_t i = 0; i < array->elements.length(); ++i)
        if (array->elements[i] != nullptr) f(*array->elements[i]);
}

// A whole number from 0 to 2^53; empty for anything else.
std::optional<std::uint64_t> asIndex(const ostrel::JSONValue* value);
// The value as it stands in a message about an index: a number as a number, a
// text in double quotes (quotedName), "null" for null, "0" for an absent one
// and "?" for a value of another type.
std::string indexText(const ostrel::JSONValue* value);
// A whole number that fits 32 bits; `fallback` when absent, and 0xFFFFFFFF
// (which no buffer can hold) for one that is negative, fractional or too large.
std::uint32_t asU32(const ostrel::JSONValue* value, std::uint32_t fallback = 0);
std::string_view stringOf(const ostrel::JSONValue* value);
bool boolOf(const ostrel::JSONValue* value);
float floatOf(const ostrel::JSONValue* value, float fallback);
// Reads exactly `count` numbers into out; false (out untouched) when the value is
// absent, and also, with a warning naming `what`, when it is not an array of at
// least that many numbers.
bool readFloats(const ostrel::JSONValue* value, float* out, std::size_t count, std::string_view what);
// Whether the value is an object; false when it is absent, and also, with a
// warning naming `what`, when it is of another type.
bool isObject(const ostrel::JSONValue* value, std::string_view what);

// The element of the list named by a JSON index (0 when absent), or null (with
// the message and the index logged as an error) when there is none such.
template <class T>
T* byIndex(const std::vector<T*>& list, const ostrel::JSONValue* value, std::string_view message) {
    const std::optional<std::uint64_t> index = asIndex(value);
    if (index && *index < list.size()) return list[static_cast<std::size_t>(*index)];
    logger::logError(message, indexText(value));
    return nullptr;
}

}  // namespace corvale::gltfjson
