#pragma once
// Stream sockets on the operating system: the services the library's socket
// classes stand on (creation, options, blocking mode, bind, listen, accept,
// connect, send, receive, shutdown, close, address text and name resolution).
// Everything above this folder reaches sockets only through here.
//
// Each call that fails records the system's error number for the calling thread,
// read back with lastSocketError(); a successful call leaves it as it was. The
// number is taken at once after the failing call, so later clean-up cannot
// overwrite it. Interrupted calls (a signal arriving meanwhile) are resumed.

#include <cstddef>
#include <cstdint>

#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

namespace ostrel::platform {

using SocketHandle = int;
inline constexpr SocketHandle invalidSocket = -1;

// A socket address of any family: 128 bytes whose first 16-bit field is the family.
using SocketAddressStorage = sockaddr_storage;
using SocketAddressName = sockaddr;
static_assert(sizeof(SocketAddressStorage) == 128);

inline constexpr std::uint16_t addressFamilyUnspecified = AF_UNSPEC;
inline constexpr std::uint16_t addressFamilyIPv4 = AF_INET;
inline constexpr std::uint16_t addressFamilyIPv6 = AF_INET6;
inline constexpr std::uint32_t addressLengthIPv4 = sizeof(sockaddr_in);
inline constexpr std::uint32_t addressLengthIPv6 = sizeof(sockaddr_in6);

// Option levels and the options callers commonly ask for.
inline constexpr int optionLevelSocket = SOL_SOCKET;
inline constexpr int optionLevelTcp = IPPROTO_TCP;
inline constexpr int optionType = SO_TYPE;
inline constexpr int optionReuseAddress = SO_REUSEADDR;
inline constexpr int optionKeepAlive = SO_KEEPALIVE;
inline constexpr int optionReceiveBuffer = SO_RCVBUF;
inline constexpr int optionSendBuffer = SO_SNDBUF;
inline constexpr int optionReceiveTimeout = SO_RCVTIMEO;
inline constexpr int optionSendTimeout = SO_SNDTIMEO;
inline constexpr int optionTcpNoDelay = TCP_NODELAY;

inline constexpr int shutdownReceive = SHUT_RD;
inline constexpr int shutdownSend = SHUT_WR;
inline constexpr int shutdownBoth = SHUT_RDWR;

inline constexpr int messagePeek = MSG_PEEK;
inline constexpr int messageOutOfBand = MSG_OOB;

// The calling thread's error number of the last failing call of this module.
int lastSocketError();
// True for the results that mean "not yet" rather than failure (would block, in
// progress): the operation may be tried again later.
bool isPendingSocketError(int error);
// The code a socket error is reported with: 0, 1, 9, 14, 22 and 23 as they are,
// the network errors as the portable codes 10041 (wrong protocol type), 10043
// (protocol not supported), 10044 (socket type not supported), 10045 (operation
// not supported), 10053 (connection aborted), 10055 (no buffer space, also for
// out of memory) and 10060 (timed out); too many open files as 23; any other 0.
std::uint16_t socketErrorCode(int error);

// A new TCP socket of the family, closed on exec; invalidSocket on failure.
SocketHandle openStreamSocket(int family);
// Releases the handle (never retried: the handle is gone either way).
int closeSocket(SocketHandle socket);
int shutdownSocket(SocketHandle socket, int how);
// 0 on success, -1 on failure, for the calls below that return int.
int getSocketOption(SocketHandle socket, int level, int option, void* value, std::uint32_t* length);
int setSocketOption(SocketHandle socket, int level, int option, const void* value, std::uint32_t length);
// Timeouts in milliseconds for the receive and send timeout options (0: none).
int getSocketTimeout(SocketHandle socket, int option, std::int64_t* milliseconds);
int setSocketTimeout(SocketHandle socket, int option, std::int64_t milliseconds);
bool isTimeoutOption(int level, int option);
int setSocketNonBlocking(SocketHandle socket, bool nonBlocking);
int bindSocket(SocketHandle socket, const SocketAddressName* name, std::uint32_t length);
int listenSocket(SocketHandle socket, int backlog);
// The next pending connection, non-blocking when asked and closed on exec;
// invalidSocket with a pending error when none waits on a non-blocking socket.
SocketHandle acceptSocket(SocketHandle socket, bool nonBlocking);
// The same without ever waiting, whatever the listening socket's mode (the accept
// runs on the descriptor made non-blocking for that call); EBADF for invalidSocket.
SocketHandle acceptSocketNow(SocketHandle socket);
// Connects a blocking socket, waiting until the connection is made or refused.
int connectSocket(SocketHandle socket, const SocketAddressName* name, std::uint32_t length);
// The bytes received (0: the peer closed its side) or -1. `now` never waits.
std::int64_t receiveSocket(SocketHandle socket, void* buffer, std::size_t length, int flags,
                           bool now = false);
// The bytes sent or -1. Never raises a signal when the peer has gone; `now`
// never waits.
std::int64_t sendSocket(SocketHandle socket, const void* data, std::size_t length, int flags,
                        bool now = false);
// The address the socket is bound to.
int socketLocalAddress(SocketHandle socket, SocketAddressStorage* address, std::uint32_t* length);

// Numeric address text (dotted IPv4, or IPv6) into an address with the port; -1
// (error EINVAL) when the text is neither.
int parseNumericAddress(const char* text, std::uint16_t port, SocketAddressStorage* address);
std::uint16_t addressPort(const SocketAddressStorage& address);

// The name-resolution entry points, looked up by name once on first use; null
// when the system lacks them.
struct ResolverEntryPoints {
    int (*getaddrinfo)(const char*, const char*, const addrinfo*, addrinfo**) = nullptr;
    void (*freeaddrinfo)(addrinfo*) = nullptr;
};
const ResolverEntryPoints& resolverEntryPoints();
// The first stream address of the host in the family (unspecified: any), with
// the port; -1 when it cannot be resolved.
int resolveHostAddress(const char* host, std::uint16_t port, int family, SocketAddressStorage* address);

}  // namespace ostrel::platform
