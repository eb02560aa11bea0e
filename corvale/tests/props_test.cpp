/*
 * Tests the settings parser, the conversions of a single setting and the merging of configuration
 * files. Text is parsed into `Properties`, read back through its `forEach`, `get` and `find`, and
 * written out again with `toString`. `DProperty` records are converted to numbers, vectors and
 * matrices, and `Configuration` layers several files into one set of properties. Logged messages
 * are captured by the fixture, and each case compares `takeLog()` with the text expected from that
 * case alone.
 */
#include <corvale/core/config.h>
#include <corvale/core/logger.h>
#include <corvale/core/props.h>

#include <ostrel/filesystem/stdfs.h>
#include <ostrel/memory/memory.h>

#include <gtest/gtest.h>

#include "support/logcapture.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

using namespace corvale;

namespace {

// Holds owned copies of a setting's name and data, so expected rows can be written as literals and
// still compare after the `Properties` they came from is gone. The defaulted `==` lets `EXPECT_EQ`
// compare whole vectors.
struct Prop {
    std::string name;
    DPropType type;
    std::string data;
    bool operator==(const Prop&) const = default;
};

// Lets gtest print a mismatched `Prop` in full. The type is printed as its integer value.
std::ostream& operator<<(std::ostream& out, const Prop& p) {
    return out << p.name << ":" << static_cast<int>(p.type) << ":" << p.data;
}

// Collects the records in the order `forEach` visits them. The check inside the callback also
// confirms that the key passed to the callback matches the record's own name.
std::vector<Prop> contents(Properties& props) {
    std::vector<Prop> out;
    props.forEach([&out](std::string_view name, const DProperty& p) {
        EXPECT_EQ(name, p.name);
        out.push_back({std::string(p.name), p.type, std::string(p.data)});
    });
    return out;
}

using SettingsTest = corvale::testsupport::LogCapture;

// Short aliases that keep the case tables on one line per row.
constexpr auto N = DPropType::Number;
constexpr auto S = DPropType::String;
constexpr auto V = DPropType::Vector;

}  // namespace

TEST_F(SettingsTest, ParsesTexts) {
    struct Case {
        const char* text;
        bool ok;
        std::vector<Prop> props;  // in the dictionary's order
        const char* log;
    };
    // Reading the rows together: a later duplicate key replaces the earlier value but keeps its
    // place, and a failed parse keeps what came before the error. Inside quotes, a tab becomes a
    // space, a line break is dropped and a `//` comment is cut to the end of the line. Unquoted
    // `true` and `false` become numbers `1` and `0`, while `True` stays literal. The UTF-8 offset
    // counts from zero: `a: 1;\nb: ` is bytes 0 to 8, so `\xff` is byte 9.
    const Case cases[] = {
        {"", true, {}, ""},
        {"// only a comment\n\n   \t// and another\r\n", true, {}, ""},
        {"a: 1;\na: 2;", true, {{"a", N, "2"}}, ""},
        {"title: \"My Game\";", true, {{"title", S, "My Game"}}, ""},
        {"title: My Game;", false, {}, "[Error] Expected \";\", got \"Game\"\n"},
        {"path: C:\\data;", false, {}, "[Error] Expected \";\", got \":\"\n"},
        {"path: \"C:\\data\";", true, {{"path", S, "C:\\data"}}, ""},
        {"s: \"a\tb\";", true, {{"s", S, "a b"}}, ""},
        {"s: \"ab\ncd\";", true, {{"s", S, "abcd"}}, ""},
        {"s: \"x // y\nz\";", true, {{"s", S, "x z"}}, ""},
        {"v: [1, 2, 3];", true, {{"v", V, "[1,2,3]"}}, ""},
        {"b: true; c: \"true\"; d: false;", true, {{"b", N, "1"}, {"c", S, "true"}, {"d", N, "0"}}, ""},
        {"TRUE_: True;", true, {{"TRUE_", N, "True"}}, ""},
        {"a: 1;\nb: 2", false, {{"a", N, "1"}}, "[Error] Unexpected end of string\n"},
        {"a: \"open", false, {}, "[Error] Unexpected end of string\n"},
        {"1a: 2;", false, {}, "[Error] Illegal identifier name \"1a\"\n"},
        {";", false, {}, "[Error] Illegal identifier name \";\"\n"},
        {"a 1;", false, {}, "[Error] Expected \":\", got \"1\"\n"},
        {"a.b_2: x/y; _c: -1.5e3;", true, {{"a.b_2", N, "x/y"}, {"_c", N, "-1.5e3"}}, ""},
        {"v: [1, [2], 3];", false, {}, "[Error] Expected \";\", got \",\"\n"},
        {"a: 1; // note\r\nb: \"x\"; // more\r\n", true, {{"a", N, "1"}, {"b", S, "x"}}, ""},
        {"e: \"\";", true, {{"e", S, ""}}, ""},
        {"k: %s;", true, {{"k", N, "%s"}}, ""},
        {"a: 1;\nb: \xff;\nc: 3;", false, {{"a", N, "1"}}, "[Error] Malformed UTF-8 at byte 9\n"},
        {"x: 1; y: 2; x: 3;", true, {{"x", N, "3"}, {"y", N, "2"}}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // A fresh object for each case, so no setting carries over from the case before.
        Properties props(nullptr);
        EXPECT_EQ(props.parse(c.text), c.ok);
        EXPECT_EQ(contents(props), c.props);
        EXPECT_EQ(takeLog(), c.log);
    }
}

TEST_F(SettingsTest, IteratesInTheDictionarysOrder) {
    Properties props(nullptr);
    ASSERT_TRUE(props.parse("b: 1; ab: 2; a: 3;"));
    // The expected order, b then a then ab, is neither insertion nor alphabetical order; it is
    // whatever order the dictionary visits.
    EXPECT_EQ(contents(props), (std::vector<Prop>{{"b", N, "1"}, {"a", N, "3"}, {"ab", N, "2"}}));
}

TEST_F(SettingsTest, SetGetFindRemove) {
    Properties props(nullptr);
    EXPECT_EQ(props.find("a"), nullptr);
    // A missing key gives a default record: type `Undefined` with empty name and data, rather than
    // a failure.
    const DProperty missing = props.get("a");
    EXPECT_EQ(missing.type, DPropType::Undefined);
    EXPECT_TRUE(missing.name.empty());
    EXPECT_TRUE(missing.data.empty());

    std::string name = "key";
    std::string value = "value";
    props.set(S, name, value);
    // Changing the caller's strings after `set` must not reach the stored record.
    name = "xxx";  // the record holds copies
    value = "yyyyy";
    ASSERT_NE(props.find("key"), nullptr);
    EXPECT_EQ(props.get("key").data, "value");

    // Setting from the stored record's own views replaces it safely.
    const DProperty* stored = props.find("key");
    // The name and data passed in point into the very record being replaced, so `set` must read
    // them before releasing the old record.
    props.set(N, stored->name, stored->data);
    EXPECT_EQ(props.get("key").type, N);
    EXPECT_EQ(props.get("key").data, "value");

    props.remove(props.find("key")->name);
    EXPECT_EQ(props.find("key"), nullptr);
    EXPECT_EQ(props.count(), 0u);
    props.remove("key");    // absent: nothing happens
    // An empty name is ignored, so the count stays 0.
    props.set(N, "", "1");  // no empty names
    EXPECT_EQ(props.count(), 0u);
}

TEST_F(SettingsTest, WritesBackWhatReadsBack) {
    Properties props(nullptr);
    ASSERT_TRUE(props.parse("a: 1; b: \"x y\"; v: [1,2,3]; p: \"C:\\data\\x.conf\"; e: \"\";"));
    const ostrel::String text = props.toString();
    // Expected output is one `name: value;` per line, with strings quoted and backslashes written
    // as they are. Parsing that text must give back the same records.
    EXPECT_EQ(text.slice(), "a: 1;\nb: \"x y\";\nv: [1,2,3];\np: \"C:\\data\\x.conf\";\ne: \"\";\n");
    Properties again(nullptr);
    ASSERT_TRUE(again.parse(text.slice()));
    EXPECT_EQ(contents(again), contents(props));
    EXPECT_EQ(takeLog(), "");
}

TEST_F(SettingsTest, WritesSetVectorsWithSpacesBetweenParts) {
    Properties props(nullptr);
    // `set` stores the vector text as given; only the written form is compact. The read-back row
    // shows `[ 1,\t2 , 3 ]` coming back as `[1,2,3]`.
    props.set(V, "v", "[ 1,\t2 , 3 ]");
    Properties again(nullptr);
    ASSERT_TRUE(again.parse(props.toString().slice()));
    EXPECT_EQ(contents(again), (std::vector<Prop>{{"v", V, "[1,2,3]"}}));
    EXPECT_EQ(takeLog(), "");
}

TEST_F(SettingsTest, WritingLeavesOutOnlyWhatCannotBeReadBack) {
    struct Case {
        DPropType type;
        const char* name;
        const char* data;
    };
    // Each of these would end the next parse early (or change the kind) and take
    // the properties after it along, or would read back as another value.
    const Case unwritable[] = {
        {S, "quote", "say \"hi\""}, {S, "slashes", "http://x"}, {S, "lf", "a\nb"},
        {S, "cr", "a\rb"},          {N, "spaced", "a b"},       {N, "semi", "a;b"},
        {N, "empty", ""},           {V, "open", "[1,2"},        {V, "nested", "[1],[2]"},
        {V, "comment", "[1,//2]"},  {S, "9lives", "x"},         {S, "na me", "x"},
        {S, "bad", "\xc3("},        {S, "tab", "a\tb"},         {S, "formfeed", "a\fb"},
        {V, "joined", "[1 2,3]"},   {N, "yes", "true"},         {N, "no", "false"},
    };
    for (const Case& c : unwritable) {
        SCOPED_TRACE(c.name);
        Properties props(nullptr);
        // The bad entry sits between two good ones, so the test shows that skipping it loses
        // neither neighbour and that the written text still parses cleanly.
        props.set(N, "first", "1");
        props.set(c.type, c.name, c.data);
        props.set(S, "zlast", "kept");
        const ostrel::String text = props.toString();
        const std::string log = takeLog();
        // Only the presence of an error is checked, not its wording.
        EXPECT_NE(log.find("[Error] "), std::string::npos);
        Properties again(nullptr);
        EXPECT_TRUE(again.parse(text.slice())) << text.slice();
        EXPECT_EQ(contents(again), (std::vector<Prop>{{"first", N, "1"}, {"zlast", S, "kept"}}));
    }
}

TEST_F(SettingsTest, Conversions) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* data;
        float asFloat;
        bool asBool;
    };
    // Per the table, empty data reads as NaN and false. Magnitudes below 1 (0.5, -0.99) are false,
    // 1 and -1 are true, and `nan` is true. A leading `+` is accepted.
    const Case cases[] = {
        {"", nan, false},         {"0", 0.0f, false}, {"0.5", 0.5f, false},
        {"-0.99", -0.99f, false}, {"1", 1.0f, true},  {"-1", -1.0f, true},
        {"1e30", 1e30f, true},    {"nan", nan, true}, {"+2.5", 2.5f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.data);
        const DProperty p{N, "k", c.data};
        if (std::isnan(c.asFloat))
            EXPECT_TRUE(std::isnan(p.toFloat()));
        else
            EXPECT_EQ(p.toFloat(), c.asFloat);
        EXPECT_EQ(p.toBool(), c.asBool);
    }

    EXPECT_EQ((DProperty{N, "k", "-12"}.toInt()), -12);
    EXPECT_EQ((DProperty{N, "k", ""}.toInt()), 0);
    // 4000000000 is above the signed 32-bit range, so this only passes if the unsigned conversion
    // is used.
    EXPECT_EQ((DProperty{N, "k", "4000000000"}.toUInt()), 4000000000u);
    EXPECT_EQ((DProperty{N, "k", ""}.toUInt()), 0u);
    EXPECT_EQ((DProperty{S, "k", "text"}.toString()), "text");

    const ostrel::Vector3f v3 = DProperty{V, "k", "[1,2,3]"}.toVector3f();
    EXPECT_EQ(v3, ostrel::Vector3f(1.0f, 2.0f, 3.0f));
    // Spaces around the brackets and around each part are skipped, and exponents are read, so
    // `1e2` gives 100.
    const ostrel::Vector4f v4 = DProperty{V, "k", " [ 0.5 , -1,2 ,1e2 ] "}.toVector4f();
    EXPECT_EQ(v4, ostrel::Vector4f(0.5f, -1.0f, 2.0f, 100.0f));
    // A default record has no data, and each vector component comes out NaN.
    const ostrel::Vector3f empty3 = DProperty{}.toVector3f();
    EXPECT_TRUE(std::isnan(empty3.x) && std::isnan(empty3.y) && std::isnan(empty3.z));
}

TEST_F(SettingsTest, MatrixScanNeverFails) {
    struct Case {
        const char* data;
        ostrel::Matrix3x3f expected;  // NaN where the scan does not reach
    };
    // Per these rows: empty data gives the identity matrix, and a scan stopped by `x` keeps the
    // two numbers it read with NaN after them. Text without a bracket gives a default-constructed
    // matrix.
    const Case cases[] = {
        {"", ostrel::Matrix3x3f::identity()},
        {"[1,2,3,4,5,6,7,8,9]", ostrel::Matrix3x3f(1.f, 2.f, 3.f, 4.f, 5.f, 6.f, 7.f, 8.f, 9.f)},
        {"[1, 2, x]", ostrel::Matrix3x3f(1.f, 2.f, NAN, NAN, NAN, NAN, NAN, NAN, NAN)},
        {"junk", ostrel::Matrix3x3f()},
    };
    for (const Case& c : cases) {
        const ostrel::Matrix3x3f m = DProperty{V, "m", c.data}.toMatrix3x3f();
        for (std::size_t k = 0; k < 9; ++k) {
            if (std::isnan(c.expected[k]))
                EXPECT_TRUE(std::isnan(m[k])) << c.data << " element " << k;
            else
                EXPECT_EQ(m[k], c.expected[k]) << c.data << " element " << k;
        }
    }
}

TEST(SettingsDeathTest, MalformedNumbersEndTheProgramNamingKeyAndText) {
    struct Case {
        const char* text;
        std::function<void(const DProperty&)> convert;
        const char* logged;
    };
    // Each message names the key and the stored text, which for a vector is the compact form. A
    // count mismatch in either direction is fatal, and so are a fraction for `toInt` and a
    // negative number for `toUInt`.
    const Case cases[] = {
        {"n: 1.5;", [](const DProperty& p) { p.toInt(); },
         "[Fatal error] Malformed integer in setting \"n\": \"1.5\"\n"},
        {"n: \"true\";", [](const DProperty& p) { p.toUInt(); },
         "[Fatal error] Malformed unsigned integer in setting \"n\": \"true\"\n"},
        {"n: -1;", [](const DProperty& p) { p.toUInt(); },
         "[Fatal error] Malformed unsigned integer in setting \"n\": \"-1\"\n"},
        {"n: abc;", [](const DProperty& p) { p.toBool(); },
         "[Fatal error] Malformed number in setting \"n\": \"abc\"\n"},
        {"n: [1, 2, 3];", [](const DProperty& p) { p.toVector4f(); },
         "[Fatal error] Malformed vector of 4 numbers in setting \"n\": \"[1,2,3]\"\n"},
        {"n: [1,2,3,4];", [](const DProperty& p) { p.toVector3f(); },
         "[Fatal error] Malformed vector of 3 numbers in setting \"n\": \"[1,2,3,4]\"\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Properties props(nullptr);
        ASSERT_TRUE(props.parse(c.text));
        const DProperty p = props.get("n");
        // `fatalLogOf` runs the conversion where it may end the process and returns what was
        // logged. The test compares only that text.
        EXPECT_EQ(corvale::testsupport::fatalLogOf([&] { c.convert(p); }), c.logged);
    }
}

TEST_F(SettingsTest, ConfigurationMergesFilesAndIgnoresMissingOnes) {
    // A random suffix keeps parallel or repeated runs from sharing a directory.
    const auto dir =
        std::filesystem::temp_directory_path() / ("corvale_config_" + std::to_string(std::random_device{}()));
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "first.conf") << "a: 1;\nb: \"one\";\n";
    std::ofstream(dir / "second.conf") << "b: \"two\";\nc: [1,2,3];\n";
    std::ofstream(dir / "broken.conf") << "d: 4;\ne 5;\nf: 6;\n";

    ostrel::StdFileSystem fs;
    auto* config = ostrel::memory::New<Configuration>(nullptr);
    EXPECT_TRUE(config->fromFile(fs, (dir / "first.conf").string()));
    EXPECT_TRUE(config->fromFile(fs, (dir / "second.conf").string()));
    // A missing file returns false but logs nothing, which the next check confirms.
    EXPECT_FALSE(config->fromFile(fs, (dir / "missing.conf").string()));
    EXPECT_EQ(takeLog(), "");
    // The broken file's `d` comes before the error and is kept; its `f` comes after and is lost.
    EXPECT_FALSE(config->fromFile(fs, (dir / "broken.conf").string()));
    EXPECT_EQ(takeLog(), "[Error] Expected \":\", got \"5\"\n");
    // `b` shows that a later file overrides an earlier one while the key keeps its original place.
    EXPECT_EQ(contents(*config->props),
              (std::vector<Prop>{{"a", N, "1"}, {"b", S, "two"}, {"c", V, "[1,2,3]"}, {"d", N, "4"}}));
    // `parse` on the configuration merges into the same properties, so `a` is replaced.
    EXPECT_TRUE(config->parse("a: 9;"));
    EXPECT_EQ(config->props->get("a").data, "9");
    ostrel::memory::Delete(config);
    std::filesystem::remove_all(dir);
}
