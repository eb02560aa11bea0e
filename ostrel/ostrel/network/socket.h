#pragma once
// TCP sockets.
//
//   Socket                     options, blocking mode, shutdown, close, listen
//   StreamSocket               a listening socket: bind, accept
//   ConnectedSocket            one connection: send, receive
//   OverlappedStreamSocket     accept begun now and completed later
//   OverlappedConnectedSocket  reads and writes begun now and completed later
//
// Every failure throws SocketException with a fixed message; a result that only
// means "not yet" (would block) is never a failure: it gives 0 or null.
// Sockets made by accept and endAccept come from memory::New and belong to the
// caller, who releases them with memory::Delete; deleting a socket closes it.
//
// The begin/end operations finish their work without waiting: a begin call does
// what can be done at once and reports whether that completed the operation; an
// end call (which never waits either) carries on from there, so data moves during
// the begin and end calls, not in the background. An end call of an operation
// still unfinished returns 0 or null and may be called again later.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>

#include <ostrel/network/address.h>
#include <ostrel/network/socketexception.h>
#include <ostrel/platform/socket.h>

namespace ostrel {

class Socket {
public:
    using Handle = platform::SocketHandle;

    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    virtual ~Socket();

    virtual Handle handle() const;

    // getsockopt into the buffer; the number of bytes written.
    virtual int getOption(int level, int option, std::span<std::byte> buffer);
    virtual void getOption(int level, int option, std::int64_t& result);
    virtual void getOption(int level, int option, std::int32_t& result);
    // Timeouts (receive and send) in the system's own form; any other option as a
    // 32-bit number of milliseconds.
    virtual void getOption(int level, int option, std::chrono::milliseconds& result);
    virtual void setOption(int level, int option, std::span<const std::byte> value);
    virtual void setOption(int level, int option, std::int64_t value);
    virtual void setOption(int level, int option, std::int32_t value);
    // Timeouts (receive and send; 0: none, negative refused) in the system's own
    // form; any other option as a 64-bit number of milliseconds.
    virtual void setOption(int level, int option, std::chrono::milliseconds value);

    virtual bool blocking() const;
    virtual void setBlocking(bool blocking);
    virtual std::uint16_t addressFamily() const;
    // True while the handle is an open socket.
    virtual bool isAlive() const;
    // platform::shutdownReceive, shutdownSend or shutdownBoth; errors are ignored.
    virtual void shutdown(int how);
    // Releases the handle; later calls do nothing.
    virtual void close();
    virtual void listen(int backlog);
    // 1 when this handle is greater than `other`, -1 when smaller, 0 when equal.
    virtual int compare(Handle other) const;

protected:
    // Takes over the handle, which must be an open socket in the given mode.
    Socket(Handle handle, std::uint16_t addressFamily, bool blocking);

    bool blocking_ = true;
    Handle handle_ = platform::invalidSocket;
    std::uint16_t addressFamily_ = platform::addressFamilyUnspecified;
};

// Tags the sockets that speak over a connection.
class ConnectionOrientedSocket {
public:
    virtual ~ConnectionOrientedSocket() = default;
};

class ConnectedSocket;

class StreamSocket : public Socket, public ConnectionOrientedSocket {
public:
    // A new TCP socket of the family, blocking. Throws "Unable to create socket".
    explicit StreamSocket(std::uint16_t addressFamily);

    virtual void bind(const Address& address);
    // The next pending connection, with this socket's address family and blocking
    // mode; null when this socket does not block and no connection waits.
    virtual ConnectedSocket* accept();
};

class ConnectedSocket : public Socket, public ConnectionOrientedSocket {
public:
    // Takes over the handle of a connected socket.
    ConnectedSocket(Handle handle, std::uint16_t addressFamily, bool blocking);
    // A new blocking TCP socket connected to the peer. Throws "Unable to create
    // socket" or "Unable to connect socket" (the new socket is closed first).
    explicit ConnectedSocket(const InternetAddress& peer);

    // Set once the peer has closed its side or receiving failed.
    virtual bool disconnected() const;
    // Receives at most 2147483647 bytes into the buffer: the count, or 0 when the
    // buffer is empty, nothing is there yet, or the peer has closed its side (then
    // disconnected() is set).
    virtual int receive(std::span<std::byte> buffer, int flags = 0);
    // Sends at most 2147483647 bytes of the data: the count sent. A blocking socket
    // sends them all unless a send timeout runs out first; a non-blocking one sends
    // what fits now (0 when nothing does).
    virtual int send(std::span<const std::byte> data, int flags = 0);

protected:
    bool disconnected_ = false;
};

// How far an operation begun without waiting has come.
struct Overlapped {
    bool completed = false;
    std::uint32_t transferred = 0;
};

struct State {
    static constexpr std::int32_t operationAccept = 1;
    static constexpr std::int32_t operationRead = 2;
    static constexpr std::int32_t operationWrite = 3;

    Overlapped overlapped;
    platform::SocketHandle socket = platform::invalidSocket;
    std::int32_t operation = 0;
};

struct SocketState : State {
    struct Buffer {
        std::uint32_t length = 0;
        std::byte* pointer = nullptr;
    };
    Buffer buffer;
};

class OverlappedConnectedSocket;

class OverlappedStreamSocket : public StreamSocket {
public:
    using StreamSocket::StreamSocket;

    // Starts accepting into the state (which gets a 64-byte buffer that endAccept
    // releases): true when a connection was taken at once, false when none waits
    // yet. Never waits, whatever the listener's blocking mode. Throws "Unable to
    // accept socket connection" (also on a closed listener).
    virtual bool beginAccept(SocketState& state);
    // The accepted connection, or null while none has arrived (call again later)
    // and for a state that holds no accept. Releases the state's buffer once the
    // accept has ended, also when it throws "Unable to accept socket connection".
    virtual OverlappedConnectedSocket* endAccept(SocketState& state);
};

class OverlappedConnectedSocket : public ConnectedSocket {
public:
    using ConnectedSocket::ConnectedSocket;

    // Starts receiving into the buffer (at most 2147483647 bytes), which must stay
    // valid until endRead has returned its count: true when data (or the peer's
    // close) arrived at once. Throws "Unable to receive".
    virtual bool beginRead(std::span<std::byte> buffer, SocketState& state, int flags = 0);
    // The bytes received; 0 while nothing has arrived yet, and 0 with
    // disconnected() set once the peer has closed its side. A read into an empty
    // buffer ends with 0 and leaves disconnected() alone: it learns nothing about
    // the peer, and calling it a close would end a live connection.
    // Throws "Unable to receive" (and sets disconnected).
    virtual std::uint32_t endRead(SocketState& state);
    // Starts sending the data (at most 2147483647 bytes), which must stay valid
    // until endWrite has returned its count: true when all of it went at once.
    // Throws "Unable to send" (and sets disconnected).
    virtual bool beginWrite(std::span<const std::byte> data, SocketState& state, int flags = 0);
    // The bytes sent once all of them have gone; 0 while some are still waiting.
    // Throws "Unable to send" (and sets disconnected).
    virtual std::uint32_t endWrite(SocketState& state);

private:
    // Flags of the begun operation, kept for the calls that carry it on.
    int readFlags_ = 0;
    int writeFlags_ = 0;
};

}  // namespace ostrel
