/*
 * Tests platform helpers. They parse a kernel release string into two numbers, read facts about
 * the running machine, choose a locale name from LC_ALL, LC_MESSAGES and LANG, and bring a stack
 * overflow to a fatal-fault handler, both on the thread itself and on a started thread. The
 * environment test saves the variables it changes and restores or unsets them afterwards, so later
 * tests see the original environment.
 */
#include <ostrel/platform/crash.h>
#include <ostrel/platform/locale.h>
#include <ostrel/platform/system.h>
#include <ostrel/platform/thread.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

using namespace ostrel::platform;

TEST(PlatformSystem, ReleaseVersionTakesTheFirstTwoNumbers) {
    struct Case {
        const char* release;
        bool ok;
        std::uint32_t major, minor;
    };
    // Expected rules: leading digits, then an optional dot and digits. A missing or non-numeric
    // minor becomes 0. Text that does not start with a digit, or a number beyond 32 bits, fails,
    // and the outputs keep their preset 99.
    const Case cases[] = {
        {"6.1.0-18-amd64", true, 6, 1},
        {"5.15.146.1-microsoft-standard-WSL2", true, 5, 15},
        {"4.19", true, 4, 19},
        {"7", true, 7, 0},
        {"7.", true, 7, 0},
        {"3.x", true, 3, 0},
        {"", false, 99, 99},
        {"v6.1", false, 99, 99},
        {"-6.1", false, 99, 99},
        {"99999999999.1", false, 99, 99},  // does not fit 32 bits
        {"6.99999999999", false, 99, 99},
    };
    for (const Case& c : cases) {
        std::uint32_t major = 99, minor = 99;
        EXPECT_EQ(parseReleaseVersion(c.release, major, minor), c.ok) << c.release;
        EXPECT_EQ(major, c.major) << c.release;
        EXPECT_EQ(minor, c.minor) << c.release;
    }
}

TEST(PlatformSystem, FactsOfThisMachineAreSane) {
    SystemFacts facts;
    ASSERT_TRUE(systemFacts(facts));
    // 64u << 20 bytes is 64 MiB.
    EXPECT_GE(facts.physicalMemory, 64u << 20);
    EXPECT_GE(facts.processorCount, 1u);
    EXPECT_EQ(facts.systemName, "Linux");
    EXPECT_FALSE(facts.machine.empty());
    EXPECT_GE(facts.versionMajor, 2u);
}

TEST(PlatformLocale, NameFromTheEnvironmentValues) {
    struct Case {
        const char* lcAll;
        const char* lcMessages;
        const char* lang;
        const char* name;
    };
    // The first non-empty value of LC_ALL, LC_MESSAGES and LANG decides. The codeset after '.' and
    // the modifier after '@' are dropped, the language is lowercased and the territory uppercased.
    // C, POSIX, no value at all, and any malformed value give en_US.
    const Case cases[] = {
        {nullptr, nullptr, "de_DE.UTF-8", "de_DE"},
        {nullptr, "fr_FR.ISO-8859-1", "de_DE.UTF-8", "fr_FR"},
        {"it_IT@euro", "fr_FR", "de_DE", "it_IT"},
        {"", "", "pt_BR.utf8@latin", "pt_BR"},  // empty values do not count
        {"C", "fr_FR", "de_DE", "en_US"},       // the first set value decides
        {nullptr, nullptr, "POSIX", "en_US"},
        {nullptr, nullptr, "C.UTF-8", "en_US"},
        {nullptr, nullptr, nullptr, "en_US"},
        {nullptr, nullptr, "de", "de"},                // no territory
        {nullptr, nullptr, "ast_ES.UTF-8", "ast_ES"},  // three-letter language
        {nullptr, nullptr, "es_419.UTF-8", "es_419"},  // numeric region
        {nullptr, nullptr, "EN_gb", "en_GB"},
        // Anything else would become part of a file path.
        {nullptr, nullptr, "../../etc/passwd", "en_US"},
        {nullptr, nullptr, "de_DE/../x", "en_US"},
        {nullptr, nullptr, "de_", "en_US"},
        {nullptr, nullptr, "_DE", "en_US"},
        {nullptr, nullptr, "de_DE_x", "en_US"},
        {nullptr, nullptr, "d1_DE", "en_US"},
        {nullptr, nullptr, "english", "en_US"},
        {nullptr, nullptr, "de_D1", "en_US"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.lcAll ? c.lcAll : "-") + " " + (c.lcMessages ? c.lcMessages : "-") + " " +
                     (c.lang ? c.lang : "-"));
        EXPECT_EQ(localeNameFrom(c.lcAll, c.lcMessages, c.lang), c.name);
    }
}

TEST(PlatformLocale, UserLocaleReadsTheEnvironment) {
    const char* names[] = {"LC_ALL", "LC_MESSAGES", "LANG"};
    std::optional<std::string> saved[3];
    for (int i = 0; i < 3; ++i)
        if (const char* v = std::getenv(names[i])) saved[i] = v;
    unsetenv("LC_ALL");
    setenv("LC_MESSAGES", "sv_SE.UTF-8", 1);
    setenv("LANG", "de_DE.UTF-8", 1);
    // LC_ALL is unset, so LC_MESSAGES takes precedence over LANG.
    EXPECT_EQ(userLocaleName(), "sv_SE");
    for (int i = 0; i < 3; ++i) {
        if (saved[i])
            setenv(names[i], saved[i]->c_str(), 1);
        else
            unsetenv(names[i]);
    }
}

namespace {

// Runs inside the fault handler, where stdio is not async-signal-safe, so it writes directly to
// descriptor 2; EXPECT_EXIT matches this text on stderr.
void reportFault(FatalFault fault, int) noexcept {
    const char* text = fault == FatalFault::AccessViolation ? "fault: access violation\n" : "fault: other\n";
    writeSignalSafe(2, text, std::char_traits<char>::length(text));
}

// Only ever read here; volatile keeps the check in every call, so the recursion cannot be turned
// into a plain loop.
volatile bool stopRecursion = false;

// noinline and a 1 KiB volatile frame make every level use real stack. Adding frame[0] after the
// call keeps the call from being a tail call. Sanitizers are off, so the overflow reaches the
// fault handler.
__attribute__((noinline, no_sanitize("address", "undefined"))) int recurse(int depth) {
    volatile char frame[1024];
    frame[0] = static_cast<char>(depth);
    if (stopRecursion) return 0;
    return recurse(depth + 1) + frame[0];
}

void overflowStack(void*) {
    recurse(0);
}

}  // namespace

TEST(PlatformCrashDeathTest, StackOverflowReachesTheHandler) {
    // Without a signal stack of its own the thread could not run the handler on
    // the stack that has just run out.
    EXPECT_EXIT(
        {
            installFatalFaultHandler(&reportFault);
            prepareThreadForFatalFaults();
            recurse(0);
        },
        ::testing::ExitedWithCode(1), "fault: access violation");
    // No prepareThreadForFatalFaults call is made here, so the test expects a thread started by
    // NativeThread to reach the handler anyway. In both cases the exit code 1 comes after
    // reportFault returns, because reportFault itself does not exit.
    EXPECT_EXIT(
        {
            installFatalFaultHandler(&reportFault);
            NativeThread thread;
            thread.start(&overflowStack, nullptr);
            thread.join();
        },
        ::testing::ExitedWithCode(1), "fault: access violation");
}
