/*
 * Typed reads from parsed JSON nodes for the glTF loader. Each helper accepts a null or mistyped
 * node and returns a fallback, an empty value or false rather than failing, so lookups can be
 * chained through field without checks in between. Shape errors in objects and float arrays are
 * logged as warnings.
 */
#include <corvale/resource/gltf/json.h>

#include <corvale/core/logger.h>

#include <charconv>
#include <cmath>

namespace corvale::gltfjson {

using ostrel::JSONType;
using ostrel::JSONValue;

std::string quotedName(std::string_view text) {
    return logger::printable(text, maxQuotedNameBytes);
}

// A null or non-object input gives null, so field(field(&json, "a"), "b") walks through absent
// levels.
const JSONValue* field(const JSONValue* object, std::string_view name) {
    if (object == nullptr || object->type != JSONType::object || object->members == nullptr) return nullptr;
    JSONValue** found = object->members->find(name);
    return found != nullptr ? *found : nullptr;
}

// An absent value reads as index 0. The test !(v >= 0.0) also rejects NaN, and 2^53 bounds the
// integers a double holds exactly: 3.0 gives 3, while 2.5, -1 and 1e20 give nullopt.
std::optional<std::uint64_t> asIndex(const JSONValue* value) {
    if (value == nullptr) return 0;
    if (value->type != JSONType::number) return std::nullopt;
    const double v = value->numberValue;
    if (!(v >= 0.0) || v > 9007199254740992.0 || std::floor(v) != v) return std::nullopt;
    return static_cast<std::uint64_t>(v);
}

// Formats a value for error messages; absent prints "0" to agree with asIndex.
std::string indexText(const JSONValue* value) {
    if (value == nullptr) return "0";
    if (value->type == JSONType::null) return "null";
    if (value->type == JSONType::string) return "\"" + quotedName(value->stringValue) + "\"";
    if (value->type != JSONType::number) return "?";
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value->numberValue);
    return std::string(buffer, result.ptr);
}

// Absent gives the fallback, but a present value outside the integers 0 to UINT32_MAX gives
// UINT32_MAX, which equals none of the sampler constants.
std::uint32_t asU32(const JSONValue* value, std::uint32_t fallback) {
    if (value == nullptr) return fallback;
    const std::optional<std::uint64_t> v = asIndex(value);
    return v && *v <= UINT32_MAX ? static_cast<std::uint32_t>(*v) : UINT32_MAX;
}

std::string_view stringOf(const JSONValue* value) {
    return value != nullptr && value->type == JSONType::string ? value->stringValue : std::string_view();
}

bool boolOf(const JSONValue* value) {
    return value != nullptr && value->type == JSONType::boolean && value->boolValue;
}

float floatOf(const JSONValue* value, float fallback) {
    return value != nullptr && value->type == JSONType::number ? static_cast<float>(value->numberValue)
                                                               : fallback;
}

bool isObject(const JSONValue* value, std::string_view what) {
    if (value == nullptr) return false;
    if (value->type == JSONType::object) return true;
    logger::logWarning("glTF: \"", what, "\" is not an object; ignored");
    return false;
}

// All of the first count elements are checked before any is written, so out is left unchanged on
// failure; extra elements are ignored.
bool readFloats(const JSONValue* value, float* out, std::size_t count, std::string_view what) {
    if (value == nullptr) return false;
    bool ok = value->type == JSONType::array && value->elements.length() >= count;
    for (std::size_t i = 0; ok && i < count; ++i)
        ok = value->elements[i] != nullptr && value->elements[i]->type == JSONType::number;
    if (!ok) {
        logger::logWarning("glTF: \"", what, "\" is not an array of ", count, count == 1 ? " number" : " numbers",
                           "; ignored");
        return false;
    }
    for (std::size_t i = 0; i < count; ++i) out[i] = static_cast<float>(value->elements[i]->numberValue);
    return true;
}

}  // namespace corvale::gltfjson
