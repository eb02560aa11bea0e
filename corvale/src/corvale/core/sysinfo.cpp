/*
 * Fills the start-up system description from the platform layer's facts, maps the kernel's machine
 * name onto the architecture enumeration through a small ordered lookup table, and turns
 * architectures into names for the log.
 */
#include <corvale/core/sysinfo.h>

#include <ostrel/platform/system.h>

namespace corvale::sysinfo {

std::string_view architectureName(ProcessorArchitecture architecture) noexcept {
    switch (architecture) {
        case ProcessorArchitecture::Unknown:
            return "Unknown";
        case ProcessorArchitecture::x86:
            return "x86";
        case ProcessorArchitecture::x64:
            return "x64";
        case ProcessorArchitecture::ARM:
            return "ARM";
        case ProcessorArchitecture::ARM64:
            return "ARM64";
        case ProcessorArchitecture::IA64:
            return "IA64";
        case ProcessorArchitecture::MIPS32:
            return "MIPS32";
        case ProcessorArchitecture::MIPS64:
            return "MIPS64";
        case ProcessorArchitecture::SPARC7:
            return "SPARC7";
        case ProcessorArchitecture::SPARC8:
            return "SPARC8";
        case ProcessorArchitecture::SPARC9:
            return "SPARC9";
        case ProcessorArchitecture::PPC32:
            return "PPC32";
        case ProcessorArchitecture::PPC64:
            return "PPC64";
    }
    // Reached for a value outside the enumeration, for example one cast from a number above 12.
    return "Unknown";
}

std::optional<ProcessorArchitecture> architectureOfMachine(std::string_view machine) noexcept {
    using A = ProcessorArchitecture;
    struct Entry {
        std::string_view name;
        bool prefix;  // the name starts with it (version and byte-order suffixes)
        A architecture;
    };
    // The five architectures the system information names; every other machine
    // (MIPS, SPARC, PowerPC, RISC-V ...) stays Unknown, as the table leaves it,
    // although the enumeration has members for some of them. "aarch64" comes
    // before its prefix "arm".
    static constexpr Entry table[] = {
        {"x86_64", false, A::x64},   {"amd64", false, A::x64},   {"i386", false, A::x86},
        {"i486", false, A::x86},     {"i586", false, A::x86},    {"i686", false, A::x86},
        {"aarch64", true, A::ARM64}, {"arm64", false, A::ARM64}, {"arm", true, A::ARM},
        {"ia64", false, A::IA64},
    };
    // The first match wins, so order matters: "arm64" is an exact entry placed before the prefix
    // entry "arm", which would otherwise turn it into ARM; "armv7l" falls through to "arm" and
    // gives ARM.
    for (const Entry& e : table) {
        if (e.prefix ? machine.starts_with(e.name) : machine == e.name) return e.architecture;
    }
    return std::nullopt;
}

bool getSystemInfo(SystemInfo& info) {
    ostrel::platform::SystemFacts facts;
    const bool named = ostrel::platform::systemFacts(facts);
    // Processor count, architecture and memory are copied before the name check, so even a false
    // result carries them.
    info.processorCount = facts.processorCount;
    if (const auto architecture = architectureOfMachine(facts.machine))
        info.processorArchitecture = *architecture;
    info.totalPhysicalMemory = facts.physicalMemory;
    if (!named) return false;
    info.systemName = facts.systemName;
    // Example: major 5 and minor 15 give "5.15".
    info.systemVersion = std::to_string(facts.versionMajor) + "." + std::to_string(facts.versionMinor);
    return true;
}

}  // namespace corvale::sysinfo
