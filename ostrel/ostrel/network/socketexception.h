#pragma once
// The one error the socket classes throw: a fixed message naming the failed
// operation, and the code of the system error behind it (see
// platform::socketErrorCode; 0 when the error has no code of its own).

#include <cstdint>
#include <stdexcept>

namespace ostrel {

class SocketException : public std::runtime_error {
public:
    // The code comes from the calling thread's last socket error.
    explicit SocketException(const char* message);
    SocketException(const char* message, int systemError);

    std::uint16_t code() const noexcept { return code_; }

private:
    std::uint16_t code_ = 0;
};

}  // namespace ostrel
