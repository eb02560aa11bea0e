// The settings text parser on arbitrary text, and the writer on what it read: the
// written text must parse without error to exactly the properties the writer
// accepts (every refused one logged and left out, nothing else disturbed), and
// writing what was read must give a text that reads back to the same values. Properties set directly from the
// input (any kind, name and value) go through the same write and read.
#include <corvale/core/logger.h>
#include <corvale/core/props.h>

#include "fuzz_check.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <string>
#include <vector>

namespace {

using corvale::DProperty;
using corvale::DPropType;
using corvale::Properties;

struct Entry {
    DPropType type;
    std::string name;
    std::string data;
};

std::vector<Entry> entries(Properties& p) {
    std::vector<Entry> out;
    p.forEach([&](std::string_view name, const DProperty& property) {
        FUZZ_CHECK(name == property.name);
        out.push_back({property.type, std::string(name), std::string(property.data)});
    });
    FUZZ_CHECK(out.size() == p.count());
    return out;
}

bool sameEntries(const std::vector<Entry>& a, const std::vector<Entry>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].type != b[i].type || a[i].name != b[i].name || a[i].data != b[i].data) return false;
    return true;
}

// The reader drops whitespace inside a vector.
std::string withoutWhitespace(std::string_view text) {
    std::string out;
    for (char c : text)
        if (c != ' ' && c != '\t' && c != '\v' && c != '\f') out += c;
    return out;
}

// Writes source, reads it back and checks the result against source. A written
// Undefined value reads back as a Number, the one kind change the format forces,
// and a vector without the whitespace the reader drops.
void checkWriteBack(Properties& source) {
    corvale::logger::freeLogBuffer();
    ostrel::String written = source.toString();
    const std::string text(written.slice());
    const std::string log = corvale::logger::buffer();

    Properties read;
    FUZZ_CHECK(read.parse(text));
    std::size_t writable = 0;
    for (const Entry& e : entries(source)) {
        const DProperty* back = read.find(e.name);
        if (!corvale::props::isWritable(e.type, e.name, e.data)) {
            FUZZ_CHECK(back == nullptr);
            FUZZ_CHECK(log.find(e.name) != std::string::npos);
            continue;
        }
        ++writable;
        FUZZ_CHECK(back != nullptr);
        FUZZ_CHECK(back->type == (e.type == DPropType::Undefined ? DPropType::Number : e.type));
        FUZZ_CHECK(back->data == (e.type == DPropType::Vector ? withoutWhitespace(e.data) : e.data));
    }
    FUZZ_CHECK(read.count() == writable);

    // Written once more, the values read give a text that reads back to the same
    // values and is itself written unchanged. (Not the first text: a vector set
    // directly keeps the whitespace it was given, "[ ]", which the reader drops.)
    ostrel::String again = read.toString();
    Properties reread;
    FUZZ_CHECK(reread.parse(again.slice()));
    FUZZ_CHECK(sameEntries(entries(reread), entries(read)));
    FUZZ_CHECK(reread.toString().slice() == again.slice());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Refusals are checked in the in-memory log; nothing goes to the terminal.
    corvale::logger::toStdout = false;
    corvale::logger::toBuffer = true;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    {
        Properties parsed;
        parsed.parse(text);
        for (const Entry& e : entries(parsed)) {
            // What the parser stores is always readable in its kind's terms.
            FUZZ_CHECK(e.type == DPropType::Number || e.type == DPropType::String ||
                       e.type == DPropType::Vector);
            FUZZ_CHECK(e.type != DPropType::Vector || (e.data.front() == '[' && e.data.back() == ']'));
            (void)parsed.get(e.name).toMatrix3x3f();
        }
        checkWriteBack(parsed);
    }
    {
        FuzzedDataProvider in(data, size);
        Properties direct;
        for (int i = 0; i < 4 && in.remaining_bytes() > 0; ++i) {
            const auto type = static_cast<DPropType>(in.ConsumeIntegralInRange(0, 3));
            const std::string name = in.ConsumeRandomLengthString(32);
            const std::string value = in.ConsumeRandomLengthString(64);
            direct.set(type, name, value);
        }
        checkWriteBack(direct);
    }
    corvale::logger::freeLogBuffer();
    return 0;
}
