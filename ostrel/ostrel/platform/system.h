#pragma once
// Facts about the machine and the operating system the program runs on, and the
// process environment.

#include <cstdint>
#include <string>
#include <string_view>

namespace ostrel::platform {

struct SystemFacts {
    std::uint64_t physicalMemory = 0;  // bytes; 0 when the system does not say
    std::uint32_t processorCount = 0;  // processors online; 0 when the system does not say
    std::string machine;               // hardware name in the kernel's terms ("x86_64", "aarch64")
    std::string systemName;            // "Linux"
    std::uint32_t versionMajor = 0;    // leading numbers of the kernel release
    std::uint32_t versionMinor = 0;
};

// Fills memory and processor count, then the names and version. Returns false,
// leaving machine, name and version as they were, when the system refuses to
// name itself.
bool systemFacts(SystemFacts& facts);

// The first two numbers of a kernel release text ("6.1.0-18-amd64" -> 6, 1); a
// missing minor number is 0. False, with both untouched, when the text does not
// start with a number or a number does not fit.
bool parseReleaseVersion(std::string_view release, std::uint32_t& major, std::uint32_t& minor);

// The value of an environment variable, or null when it is not set.
const char* environmentVariable(const char* name);

}  // namespace ostrel::platform
