#pragma once
// The settings text format: "name: value;" entries with bare tokens, double-
// quoted strings, bracketed vectors and "//" comments. Properties holds the
// parsed entries by name; DProperty reads one value back as a number, a vector,
// a matrix or a text. Used by settings.conf, input.conf, translation files,
// per-user storage files and material and entity files.

#include <ostrel/container/dict.h>
#include <ostrel/math/matrix.h>
#include <ostrel/math/vector.h>
#include <ostrel/memory/owner.h>
#include <ostrel/text/str.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

namespace corvale {

enum class DPropType : std::int32_t { Undefined = 0, Number = 1, Vector = 2, String = 3 };

// One value. The conversions read the whole text: a malformed number ends the
// program through the fatal exit, naming the property and its text (settings
// files are written by hand, and a value the program cannot read is not one it
// can go on without). An empty text converts to NaN, 0, false or the identity.
struct DProperty {
    DPropType type = DPropType::Undefined;
    std::string_view name;
    std::string_view data;  // quotes of a string removed; a vector with its brackets

    std::string_view toString() const { return data; }
    float toFloat() const;
    std::int32_t toInt() const;
    std::uint32_t toUInt() const;
    // toFloat truncated towards zero and compared with 0, so 0.5 is false.
    bool toBool() const;
    ostrel::Vector3f toVector3f() const;
    ostrel::Vector4f toVector4f() const;
    // Scanned as "[%f, %f, ...]" with nine numbers in reading order; numbers the
    // scan does not reach stay NaN. Never fails.
    ostrel::Matrix3x3f toMatrix3x3f() const;

    // The same conversions for data from outside (material and entity files):
    // empty, never the fatal exit, when the text does not read.
    std::optional<float> tryFloat() const;
    std::optional<std::uint32_t> tryUInt() const;
    std::optional<ostrel::Vector3f> tryVector3f() const;
    std::optional<ostrel::Vector4f> tryVector4f() const;
    // Exactly nine numbers, laid out as toMatrix3x3f lays them.
    std::optional<ostrel::Matrix3x3f> tryMatrix3x3f() const;
};

class Properties : public ostrel::Owner {
public:
    explicit Properties(ostrel::Owner* owner = nullptr);
    ~Properties() override;

    Properties(const Properties&) = delete;
    Properties& operator=(const Properties&) = delete;

    // Parses the text into this object (see parseProperties).
    virtual bool parse(std::string_view text);
    // Every property as "name: value;" and a line feed, strings quoted. A
    // property the format cannot carry (a string holding a double quote, "//" or
    // a line break; a bare value with a delimiter or a space; an invalid name)
    // would end the parse of everything after it on the next read, and one the
    // reader would change (a tab in a string, a space inside a vector's number,
    // a bare true or false) would come back as another value: either is left
    // out with an error logged, and the others are written.
    virtual ostrel::String toString();
    // The stored record, or an Undefined one with empty name and data.
    virtual DProperty get(std::string_view name);
    // Stores copies of the name and the value under the name, replacing an
    // earlier value of that name (whose copies are then freed).
    virtual void set(DPropType type, std::string_view name, std::string_view value);
    virtual void remove(std::string_view name);
    // Every property in the dictionary's order. The callback must not set,
    // remove or delete properties of this object.
    virtual void forEach(const std::function<void(std::string_view, const DProperty&)>& callback);

    // The stored record or null. Views into it stay valid until the name is set
    // again or removed.
    const DProperty* find(std::string_view name);

    std::uint64_t count() const;

private:
    ostrel::Dict<DProperty>* properties_;
};

namespace props {

// Parses the text into target, entry by entry. A syntax error is logged at the
// error level with its lexeme and stops the parse with false; the properties
// stored before it stay.
bool parseProperties(std::string_view text, Properties& target);

// Whether toString can write the property so that it reads back as the same
// value (a vector's whitespace around brackets and commas aside, which the reader
// drops) and without disturbing the properties after it.
bool isWritable(DPropType type, std::string_view name, std::string_view data);

}  // namespace props

}  // namespace corvale
