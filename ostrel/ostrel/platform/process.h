#pragma once
// Facts about the running process.

#include <cstdint>
#include <string>

namespace ostrel::platform {

// The system's identifier of this process.
std::uint32_t processId();

// The full path of the running program's file; empty when the system does not say.
std::string executablePath();

}  // namespace ostrel::platform
