#pragma once
// Socket addresses: the abstract Address that bind and connect take, and
// InternetAddress, an IPv4 or IPv6 address with its port, made from numeric
// text, by resolving a host name, or from the address a socket is bound to.
// Failures throw SocketException.

#include <cstdint>
#include <string_view>

#include <ostrel/network/socketexception.h>
#include <ostrel/platform/socket.h>

namespace ostrel {

class Address {
public:
    virtual ~Address() = default;
    virtual const platform::SocketAddressName* name() const = 0;
    virtual std::uint32_t nameLen() const = 0;

protected:
    Address() = default;
    Address(const Address&) = default;
    Address& operator=(const Address&) = default;
};

class InternetAddress : public Address {
public:
    // No address yet (family unspecified): binding or connecting to it fails.
    InternetAddress() = default;
    // Dotted IPv4 or IPv6 text ("127.0.0.1", "::1") and a port; anything else
    // throws "Invalid address".
    InternetAddress(std::string_view numericHost, std::uint16_t port);

    // The first stream address of the host (a name or numeric text) in the
    // family (unspecified: either), through the system's name resolution.
    // Throws "Unable to resolve address".
    static InternetAddress resolve(std::string_view host, std::uint16_t port,
                                   std::uint16_t family = platform::addressFamilyUnspecified);
    // The address a socket is bound to, with the port the system picked when it
    // was bound to port 0. Throws "Unable to get socket address".
    static InternetAddress boundTo(platform::SocketHandle socket);

    const platform::SocketAddressName* name() const override;
    // The size of the family's address; 0 for an address of no known family,
    // which the system then refuses.
    std::uint32_t nameLen() const override;
    std::uint16_t addressFamily() const { return storage_.ss_family; }
    std::uint16_t port() const { return port_; }

private:
    platform::SocketAddressStorage storage_{};
    std::uint16_t port_ = 0;
};

}  // namespace ostrel
