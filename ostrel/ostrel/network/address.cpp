/*
 * Builds InternetAddress values through the platform socket layer: numeric text is parsed, host
 * names are resolved, and a bound socket is asked for its local address. Host text is first copied
 * into a zero-terminated stack buffer, since the platform calls take C strings. Text that cannot
 * be copied that way fails with EINVAL before the platform is called.
 */
#include <ostrel/network/address.h>

#include <algorithm>
#include <cerrno>

namespace ostrel {

namespace {

// Host names are at most 253 characters; numeric text is shorter still.
constexpr std::size_t maxHostText = 255;

// The text as a zero-terminated string, or false when it cannot name a host
// (empty, too long, or holding a zero byte).
bool hostText(std::string_view text, char (&out)[maxHostText + 1]) {
    // A zero byte would cut the C string short, so text such as "host\0x" is refused.
    if (text.empty() || text.size() > maxHostText || text.find('\0') != std::string_view::npos) return false;
    std::copy(text.begin(), text.end(), out);
    out[text.size()] = '\0';
    return true;
}

}  // namespace

InternetAddress::InternetAddress(std::string_view numericHost, std::uint16_t port) : port_(port) {
    char text[maxHostText + 1];
    // EINVAL is passed explicitly because no system call has failed yet.
    if (!hostText(numericHost, text)) throw SocketException("Invalid address", EINVAL);
    // On a parse failure the error code comes from the last socket error, through the one-argument
    // constructor.
    if (platform::parseNumericAddress(text, port, &storage_) != 0) throw SocketException("Invalid address");
}

InternetAddress InternetAddress::resolve(std::string_view host, std::uint16_t port, std::uint16_t family) {
    char text[maxHostText + 1];
    if (!hostText(host, text)) throw SocketException("Unable to resolve address", EINVAL);
    InternetAddress address;
    if (platform::resolveHostAddress(text, port, family, &address.storage_) != 0)
        throw SocketException("Unable to resolve address");
    // The port is stored only after resolution succeeds.
    address.port_ = port;
    return address;
}

InternetAddress InternetAddress::boundTo(platform::SocketHandle socket) {
    InternetAddress address;
    std::uint32_t length = 0;
    if (platform::socketLocalAddress(socket, &address.storage_, &length) != 0)
        throw SocketException("Unable to get socket address");
    // The port is read from the returned storage, so a port the system picked for port 0 is
    // reported.
    address.port_ = platform::addressPort(address.storage_);
    return address;
}

const platform::SocketAddressName* InternetAddress::name() const {
    return reinterpret_cast<const platform::SocketAddressName*>(&storage_);
}

std::uint32_t InternetAddress::nameLen() const {
    // The length depends only on the stored family; an unspecified or unknown family gives 0.
    switch (addressFamily()) {
        case platform::addressFamilyIPv4:
            return platform::addressLengthIPv4;
        case platform::addressFamilyIPv6:
            return platform::addressLengthIPv6;
        default:
            return 0;
    }
}

}  // namespace ostrel
