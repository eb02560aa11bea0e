// Helpers of the engine's fuzz programs: a quiet log, and the properties of a
// set or of a text in the settings format as a plain map to compare.
#pragma once

#include <corvale/core/logger.h>
#include <corvale/core/props.h>

#include <map>
#include <string>
#include <string_view>
#include <utility>

namespace fuzzref {

// Nothing on the terminal; the lines kept in memory when a program checks them.
inline void quietLog(bool keepInMemory) {
    corvale::logger::toStdout = false;
    corvale::logger::toBuffer = keepInMemory;
}

// Name -> (kind, value).
using Entries = std::map<std::string, std::pair<corvale::DPropType, std::string>, std::less<>>;

inline Entries entriesOf(corvale::Properties& properties) {
    Entries out;
    properties.forEach([&](std::string_view name, const corvale::DProperty& p) {
        out.emplace(std::string(name), std::pair(p.type, std::string(p.data)));
    });
    return out;
}

// What the settings parser reads from the text (up to an error), and whether it
// read all of it.
inline Entries parsedEntries(std::string_view text, bool* parsed = nullptr) {
    corvale::Properties properties(nullptr);
    const bool ok = properties.parse(text);
    if (parsed != nullptr) *parsed = ok;
    return entriesOf(properties);
}

}  // namespace fuzzref
