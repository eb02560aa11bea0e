#include <ostrel/platform/process.h>

#include <unistd.h>

namespace ostrel::platform {

std::uint32_t processId() {
    return static_cast<std::uint32_t>(getpid());
}

}  // namespace ostrel::platform
