#pragma once
// What the application logs about the machine at start-up.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace corvale::sysinfo {

enum class ProcessorArchitecture : std::uint32_t {
    Unknown = 0,
    x86 = 1,
    x64 = 2,
    ARM = 3,
    ARM64 = 4,
    IA64 = 5,
    MIPS32 = 6,
    MIPS64 = 7,
    SPARC7 = 8,
    SPARC8 = 9,
    SPARC9 = 10,
    PPC32 = 11,
    PPC64 = 12,
};

struct SystemInfo {
    std::uint64_t totalPhysicalMemory = 0;  // bytes
    ProcessorArchitecture processorArchitecture = ProcessorArchitecture::Unknown;
    std::uint32_t processorCount = 0;
    std::string systemName;     // "Linux"
    std::string systemVersion;  // "major.minor"
};

// Fills info. Memory and processors come first; when the system refuses to name
// itself the result is false and name and version stay unset. A machine this
// table does not know leaves the architecture as it was.
bool getSystemInfo(SystemInfo& info);

// The member's name ("x64"), as the log prints it; "Unknown" for values outside
// the enumeration.
std::string_view architectureName(ProcessorArchitecture architecture) noexcept;

// The architecture of a kernel machine name ("x86_64" -> x64, "aarch64" -> ARM64);
// nothing for a name the table does not know.
std::optional<ProcessorArchitecture> architectureOfMachine(std::string_view machine) noexcept;

}  // namespace corvale::sysinfo
