/*
 * Thin wrappers over the POSIX socket calls: each returns the system's success value or a failure
 * marker (-1 or invalidSocket) and stores the cause in a per-thread error number that
 * lastSocketError reads. The failed helper records that number, and resumed retries a call that a
 * signal interrupts, so callers never see EINTR from those calls. Error numbers can be tested for
 * a pending state or translated to fixed 16-bit codes. Addresses come from numeric text or from
 * the resolver, whose two entry points are looked up once at run time; both fill a
 * SocketAddressStorage with the port in network order.
 */
#include <ostrel/platform/socket.h>

#include <arpa/inet.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace ostrel::platform {

namespace {

// One per thread, so a failure on one thread never overwrites another's; only a failure writes it,
// and a success leaves the last value in place.
thread_local int lastError = 0;

// Records the error number of the call that just failed and passes its result on.
template <class R>
R failed(R result, int error = errno) {
    lastError = error;
    return result;
}

// Calls again while a signal interrupts the call; a failure is recorded.
template <class F>
auto resumed(F call) {
    // A non-negative result is returned at once; EINTR loops without recording anything, and any
    // other negative result records errno.
    for (;;) {
        const auto result = call();
        if (result >= 0) return result;
        if (errno != EINTR) return failed(result);
    }
}

}  // namespace

int lastSocketError() {
    return lastError;
}

bool isPendingSocketError(int error) {
    return error == EAGAIN || error == EWOULDBLOCK || error == EINPROGRESS;
}

// A few numbers pass through unchanged, EMFILE shares ENFILE's code, several protocol and resource
// errors get fixed larger codes, and every number not listed becomes 0.
std::uint16_t socketErrorCode(int error) {
    switch (error) {
        case 0:
        case EPERM:
        case EBADF:
        case EFAULT:
        case EINVAL:
        case ENFILE:
            return static_cast<std::uint16_t>(error);
        case EMFILE:
            return ENFILE;
        case EPROTOTYPE:
            return 10041;
        case EPROTONOSUPPORT:
            return 10043;
        case ESOCKTNOSUPPORT:
            return 10044;
        case EOPNOTSUPP:
            return 10045;
        case ECONNABORTED:
            return 10053;
        case ENOBUFS:
        case ENOMEM:
            return 10055;
        case ETIMEDOUT:
            return 10060;
        default:
            return 0;
    }
}

SocketHandle openStreamSocket(int family) {
    // SOCK_CLOEXEC keeps the socket from leaking into programs this process starts.
    const SocketHandle socket = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    return socket < 0 ? failed(invalidSocket) : socket;
}

int closeSocket(SocketHandle socket) {
    return ::close(socket) == 0 ? 0 : failed(-1);
}

int shutdownSocket(SocketHandle socket, int how) {
    return ::shutdown(socket, how) == 0 ? 0 : failed(-1);
}

int getSocketOption(SocketHandle socket, int level, int option, void* value, std::uint32_t* length) {
    // The caller's length goes in as the buffer's capacity and comes back as the size the system
    // wrote; on failure *length is left as it was.
    socklen_t size = *length;
    if (::getsockopt(socket, level, option, value, &size) != 0) return failed(-1);
    *length = size;
    return 0;
}

int setSocketOption(SocketHandle socket, int level, int option, const void* value, std::uint32_t length) {
    return ::setsockopt(socket, level, option, value, length) == 0 ? 0 : failed(-1);
}

bool isTimeoutOption(int level, int option) {
    return level == SOL_SOCKET && (option == SO_RCVTIMEO || option == SO_SNDTIMEO);
}

int getSocketTimeout(SocketHandle socket, int option, std::int64_t* milliseconds) {
    timeval value{};
    socklen_t size = sizeof value;
    if (::getsockopt(socket, SOL_SOCKET, option, &value, &size) != 0) return failed(-1);
    // The system keeps timeouts in clock ticks; a part of a millisecond counts as one.
    *milliseconds = std::int64_t{value.tv_sec} * 1000 + (value.tv_usec + 999) / 1000;
    return 0;
}

int setSocketTimeout(SocketHandle socket, int option, std::int64_t milliseconds) {
    // The system would take a negative time as "no timeout" and only warn.
    if (milliseconds < 0) return failed(-1, EINVAL);
    timeval value{};
    // Example: 2500 ms becomes 2 s and 500000 µs.
    value.tv_sec = static_cast<time_t>(milliseconds / 1000);
    value.tv_usec = static_cast<suseconds_t>(milliseconds % 1000 * 1000);
    return ::setsockopt(socket, SOL_SOCKET, option, &value, sizeof value) == 0 ? 0 : failed(-1);
}

int setSocketNonBlocking(SocketHandle socket, bool nonBlocking) {
    // FIONBIO switches only the non-blocking mode, without reading and rewriting the other status
    // flags.
    int value = nonBlocking ? 1 : 0;
    return ::ioctl(socket, FIONBIO, &value) == 0 ? 0 : failed(-1);
}

int bindSocket(SocketHandle socket, const SocketAddressName* name, std::uint32_t length) {
    return ::bind(socket, name, length) == 0 ? 0 : failed(-1);
}

int listenSocket(SocketHandle socket, int backlog) {
    return ::listen(socket, backlog) == 0 ? 0 : failed(-1);
}

SocketHandle acceptSocket(SocketHandle socket, bool nonBlocking) {
    // An accepted socket does not take the listening socket's mode here, so it is given explicitly.
    const int flags = SOCK_CLOEXEC | (nonBlocking ? SOCK_NONBLOCK : 0);
    // Interrupted accepts are retried; the peer's address is not asked for.
    return resumed([&] { return ::accept4(socket, nullptr, nullptr, flags); });
}

SocketHandle acceptSocketNow(SocketHandle socket) {
    // The accept itself must not wait: a connection that poll saw may be taken by
    // another accepter first. So it runs on a non-blocking descriptor, and a
    // blocking listener gets its mode back right after. (A closed socket, -1,
    // fails here with EBADF; poll would only have ignored it.)
    const int mode = ::fcntl(socket, F_GETFL);
    if (mode < 0) return failed(invalidSocket);
    const bool blocking = (mode & O_NONBLOCK) == 0;
    if (blocking && ::fcntl(socket, F_SETFL, mode | O_NONBLOCK) != 0) return failed(invalidSocket);
    // The accepted connection itself is made blocking, whatever the listener's mode.
    const SocketHandle accepted = acceptSocket(socket, false);
    if (blocking) {
        // errno is kept across the restoring fcntl so that it still describes the accept.
        const int error = errno;
        ::fcntl(socket, F_SETFL, mode);
        errno = error;
    }
    return accepted;
}

int connectSocket(SocketHandle socket, const SocketAddressName* name, std::uint32_t length) {
    if (::connect(socket, name, length) == 0) return 0;
    // Only an interrupted connect goes on to the wait below; any other failure is recorded and
    // returned.
    if (errno != EINTR) return failed(-1);
    // An interrupted connect goes on in the background; wait for its outcome.
    pollfd entry{socket, POLLOUT, 0};
    // A poll failure has already been recorded by resumed, so -1 is returned as it is.
    if (resumed([&] { return ::poll(&entry, 1, -1); }) < 0) return -1;
    int error = 0;
    socklen_t size = sizeof error;
    // SO_ERROR holds the outcome of the connect; a nonzero value is recorded as the error.
    if (::getsockopt(socket, SOL_SOCKET, SO_ERROR, &error, &size) != 0) return failed(-1);
    return error == 0 ? 0 : failed(-1, error);
}

std::int64_t receiveSocket(SocketHandle socket, void* buffer, std::size_t length, int flags, bool now) {
    // MSG_DONTWAIT makes only this call non-blocking and leaves the socket's mode alone; with
    // nothing to read it fails with a pending error.
    if (now) flags |= MSG_DONTWAIT;
    return resumed([&] { return std::int64_t{::recv(socket, buffer, length, flags)}; });
}

std::int64_t sendSocket(SocketHandle socket, const void* data, std::size_t length, int flags, bool now) {
    // MSG_NOSIGNAL makes a send on a closed connection fail with EPIPE instead of raising SIGPIPE.
    flags |= MSG_NOSIGNAL;
    if (now) flags |= MSG_DONTWAIT;
    return resumed([&] { return std::int64_t{::send(socket, data, length, flags)}; });
}

int socketLocalAddress(SocketHandle socket, SocketAddressStorage* address, std::uint32_t* length) {
    // The whole storage is offered as capacity, and the length the system filled in is handed
    // back.
    socklen_t size = sizeof *address;
    if (::getsockname(socket, reinterpret_cast<sockaddr*>(address), &size) != 0) return failed(-1);
    *length = size;
    return 0;
}

int parseNumericAddress(const char* text, std::uint16_t port, SocketAddressStorage* address) {
    *address = SocketAddressStorage{};
    auto* ipv4 = reinterpret_cast<sockaddr_in*>(address);
    if (::inet_pton(AF_INET, text, &ipv4->sin_addr) == 1) {
        ipv4->sin_family = AF_INET;
        ipv4->sin_port = htons(port);
        return 0;
    }
    auto* ipv6 = reinterpret_cast<sockaddr_in6*>(address);
    if (::inet_pton(AF_INET6, text, &ipv6->sin6_addr) == 1) {
        ipv6->sin6_family = AF_INET6;
        ipv6->sin6_port = htons(port);
        return 0;
    }
    *address = SocketAddressStorage{};
    return failed(-1, EINVAL);
}

std::uint16_t addressPort(const SocketAddressStorage& address) {
    switch (address.ss_family) {
        case AF_INET:
            // Both families keep the port in network byte order at their own offset; any other
            // family gives 0.
            return ntohs(reinterpret_cast<const sockaddr_in&>(address).sin_port);
        case AF_INET6:
            return ntohs(reinterpret_cast<const sockaddr_in6&>(address).sin6_port);
        default:
            return 0;
    }
}

const ResolverEntryPoints& resolverEntryPoints() {
    // Looked up once, on first use, through a function-local static whose initialization the
    // language makes thread-safe; a symbol that is not found stays null.
    static const ResolverEntryPoints entryPoints = [] {
        ResolverEntryPoints found;
        found.getaddrinfo =
            reinterpret_cast<decltype(found.getaddrinfo)>(::dlsym(RTLD_DEFAULT, "getaddrinfo"));
        found.freeaddrinfo =
            reinterpret_cast<decltype(found.freeaddrinfo)>(::dlsym(RTLD_DEFAULT, "freeaddrinfo"));
        return found;
    }();
    return entryPoints;
}

int resolveHostAddress(const char* host, std::uint16_t port, int family, SocketAddressStorage* address) {
    const ResolverEntryPoints& resolver = resolverEntryPoints();
    // Without both entry points the resolver cannot be used, and this is reported as ENOSYS.
    if (!resolver.getaddrinfo || !resolver.freeaddrinfo) return failed(-1, ENOSYS);
    addrinfo hints{};
    hints.ai_family = family;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* results = nullptr;
    const int status = resolver.getaddrinfo(host, nullptr, &hints, &results);
    // Resolver failures other than EAI_SYSTEM carry no errno, so 0 is recorded for them.
    if (status != 0) return failed(-1, status == EAI_SYSTEM ? errno : 0);
    int result = -1;
    // The first IPv4 or IPv6 entry that fits the storage is taken; no service was asked for, so
    // the port is written in afterwards.
    for (const addrinfo* entry = results; entry; entry = entry->ai_next) {
        if (entry->ai_family != AF_INET && entry->ai_family != AF_INET6) continue;
        if (entry->ai_addrlen > sizeof *address) continue;
        *address = SocketAddressStorage{};
        std::memcpy(address, entry->ai_addr, entry->ai_addrlen);
        const std::uint16_t networkPort = htons(port);
        if (entry->ai_family == AF_INET)
            reinterpret_cast<sockaddr_in*>(address)->sin_port = networkPort;
        else
            reinterpret_cast<sockaddr_in6*>(address)->sin6_port = networkPort;
        result = 0;
        break;
    }
    // The list is freed whether or not an entry was taken.
    resolver.freeaddrinfo(results);
    // A list without a usable entry records 0 as the error.
    return result == 0 ? 0 : failed(-1, 0);
}

}  // namespace ostrel::platform
