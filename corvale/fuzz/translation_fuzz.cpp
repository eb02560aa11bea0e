// A translation file on arbitrary text, loaded over the English one as the
// application loads the selected locale: every key the file gives before a
// syntax error has its text, every English key it does not give keeps the
// English text, a key nobody gives translates to itself, and the load is
// logged as found exactly when the file parsed.
#include <corvale/core/i18n.h>
#include <corvale/core/logger.h>

#include "engine_fuzz.h"
#include "fuzz_check.h"
#include "memory_files.h"

#include <string>

namespace {

constexpr std::string_view english =
    "title: \"Duomerge\";\n"
    "winner: \"Player wins\";\n"
    "score: Score;  // a bare word\n"
    "restart: \"Press Return for a new match\";\n";

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzref::quietLog(true);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    fuzzref::MemoryFiles files;
    files.set("locale\\en_US.lang", english);
    files.set("locale\\xx.lang", text);

    corvale::Translation translation(&files, "locale", nullptr);
    translation.load("en_US");
    corvale::logger::freeLogBuffer();
    translation.load("xx");
    const std::string log = corvale::logger::buffer();

    bool ok = false;
    const fuzzref::Entries given = fuzzref::parsedEntries(text, &ok);
    FUZZ_CHECK(log.find(ok ? "i18n: loaded locale\\xx.lang" : "i18n: no \"locale\\xx.lang\" found") !=
               std::string::npos);
    for (const auto& [key, value] : given) FUZZ_CHECK(translation.translate(key) == value.second);
    for (const auto& [key, value] : fuzzref::parsedEntries(english))
        if (!given.contains(key)) FUZZ_CHECK(translation.translate(key) == value.second);
    // A name no file can give (names hold no space) stays as it is.
    FUZZ_CHECK(translation.translate("no such key") == "no such key");
    corvale::logger::freeLogBuffer();
    return 0;
}
