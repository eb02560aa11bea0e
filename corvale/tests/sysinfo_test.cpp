/*
 * Tests sysinfo and locale against known inputs and the running machine. Machine strings must map
 * to architectures, with names outside the table, the empty string and near-misses giving none.
 * Architecture names must read as the enum members. getSystemInfo must describe a Linux host, and
 * the system locale must be a plain name.
 */
#include <corvale/core/locale.h>
#include <corvale/core/sysinfo.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string_view>

using namespace corvale;
using sysinfo::ProcessorArchitecture;

namespace {

// True only for non-empty text made wholly of ASCII digits, so an empty part around the dot fails
// the version check.
bool isNumber(std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

TEST(SystemInfo, MachineNamesMapToArchitectures) {
    struct Case {
        const char* machine;
        std::optional<ProcessorArchitecture> architecture;
    };
    const Case cases[] = {
        {"x86_64", ProcessorArchitecture::x64},
        {"i686", ProcessorArchitecture::x86},
        {"i386", ProcessorArchitecture::x86},
        {"aarch64", ProcessorArchitecture::ARM64},
        {"aarch64_be", ProcessorArchitecture::ARM64},
        {"armv7l", ProcessorArchitecture::ARM},
        {"ia64", ProcessorArchitecture::IA64},
        // The architectures the system's table does not name stay unknown, although
        // the enumeration has members for some of them.
        {"mips", std::nullopt},
        {"mips64", std::nullopt},
        {"sparc64", std::nullopt},
        {"ppc", std::nullopt},
        {"ppc64le", std::nullopt},
        {"riscv64", std::nullopt},
        {"s390x", std::nullopt},
        {"", std::nullopt},
        {"x86_64x", std::nullopt},
    };
    // The machine string is streamed after each check so a failure names the case that broke.
    for (const Case& c : cases)
        EXPECT_EQ(sysinfo::architectureOfMachine(c.machine), c.architecture) << c.machine;
}

TEST(SystemInfo, ArchitectureNamesAreTheMemberNames) {
    struct Case {
        ProcessorArchitecture architecture;
        const char* name;
    };
    const Case cases[] = {
        {ProcessorArchitecture::Unknown, "Unknown"}, {ProcessorArchitecture::x64, "x64"},
        {ProcessorArchitecture::ARM64, "ARM64"},     {ProcessorArchitecture::SPARC7, "SPARC7"},
        {ProcessorArchitecture::PPC64, "PPC64"},     {static_cast<ProcessorArchitecture>(13), "Unknown"},
    };
    for (const Case& c : cases) EXPECT_EQ(sysinfo::architectureName(c.architecture), c.name);
}

TEST(SystemInfo, ThisMachineIsDescribed) {
    sysinfo::SystemInfo info;
    ASSERT_TRUE(sysinfo::getSystemInfo(info));
    // 64u << 20 is 64 MiB, a low floor that any real host passes.
    EXPECT_GE(info.totalPhysicalMemory, 64u << 20);
    EXPECT_GE(info.processorCount, 1u);
    EXPECT_EQ(info.systemName, "Linux");
    const std::string_view version = info.systemVersion;
    const std::size_t dot = version.find('.');
    // Everything after the first dot must be digits, so "6.1" passes and "6.1.0" fails.
    EXPECT_TRUE(dot != version.npos && isNumber(version.substr(0, dot)) && isNumber(version.substr(dot + 1)))
        << version;
#if defined(__x86_64__)
    // Checked only on x86_64 and aarch64 builds; other builds skip the architecture check.
    EXPECT_EQ(info.processorArchitecture, ProcessorArchitecture::x64);
#elif defined(__aarch64__)
    EXPECT_EQ(info.processorArchitecture, ProcessorArchitecture::ARM64);
#endif
}

TEST(SystemInfo, SystemLocaleIsALocaleName) {
    const std::string name = locale::systemLocale();
    // At least two characters, and only letters, digits and underscores, so a name such as "en_US"
    // passes.
    EXPECT_GE(name.size(), 2u) << name;
    EXPECT_TRUE(std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    })) << name;
}
