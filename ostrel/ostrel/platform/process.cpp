/*
 * Answers two questions about this process: its identifier and its executable's path.
 */
#include <ostrel/platform/process.h>

#include <unistd.h>

namespace ostrel::platform {

std::uint32_t processId() {
    return static_cast<std::uint32_t>(getpid());
}

std::string executablePath() {
    std::string path(4096, '\0');
    const ssize_t length = readlink("/proc/self/exe", path.data(), path.size());
    // A link that fills the whole buffer may be cut short, so it counts as failure.
    if (length <= 0 || std::size_t(length) >= path.size()) return {};
    path.resize(std::size_t(length));
    return path;
}

}  // namespace ostrel::platform
