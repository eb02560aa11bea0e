#pragma once
// Facts about the running process.

#include <cstdint>

namespace ostrel::platform {

// The system's identifier of this process.
std::uint32_t processId();

}  // namespace ostrel::platform
