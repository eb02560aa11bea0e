/*
 * Implements the socket classes over the platform layer. Socket owns a handle and its options,
 * StreamSocket opens, binds and accepts, and ConnectedSocket receives and sends. The Overlapped
 * variants split accept, read and write into begin and end calls that share a SocketState. Each
 * begin fills the state's operation, buffer and overlapped fields and tries the transfer at once;
 * the matching end retries a transfer still pending and returns nothing when the state holds
 * another operation. A would-block failure returns nullptr, 0 or false, while other failures throw
 * SocketException.
 */
#include <ostrel/network/socket.h>

#include <ostrel/memory/allocator.h>
#include <ostrel/memory/memory.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

namespace ostrel {

namespace {

// Transfers are capped at the int32 maximum, so the counts returned as int always fit.
constexpr std::size_t maxTransfer = std::numeric_limits<std::int32_t>::max();
constexpr std::size_t acceptBufferLength = 64;

std::uint32_t optionLength(std::size_t size) {
    // Clamps the buffer size to what the platform's 32-bit length can hold.
    return static_cast<std::uint32_t>(std::min<std::size_t>(size, std::numeric_limits<std::uint32_t>::max()));
}

bool pending() {
    // True when the last socket error only means the operation would block or is still in
    // progress.
    return platform::isPendingSocketError(platform::lastSocketError());
}

void releaseAcceptBuffer(SocketState& state) {
    if (state.buffer.pointer != nullptr) {
        std::span<char> block(reinterpret_cast<char*>(state.buffer.pointer), state.buffer.length);
        // The buffer came from makeArray on the default allocator and is given back through that
        // same allocator.
        allocator::dispose(allocator::defaultAllocator(), block);
    }
    state.buffer = {};
}

// Ends an accept that failed: the state gives back its buffer and holds no accept.
[[noreturn]] void failAccept(SocketState& state) {
    // Taken before anything else can replace the error.
    SocketException error("Unable to accept socket connection");
    // The buffer is released and the operation cleared before the throw, so the state is left
    // reusable.
    releaseAcceptBuffer(state);
    state.operation = 0;
    throw error;
}

// Wraps an accepted handle; the handle is closed when the wrapper cannot be made.
template <class S>
S* adopt(platform::SocketHandle handle, std::uint16_t family, bool blocking) {
    try {
        return memory::New<S>(handle, family, blocking);
    } catch (...) {
        // The accepted handle is owned by no one until New succeeds, so it is closed here rather
        // than leaked.
        platform::closeSocket(handle);
        throw;
    }
}

}  // namespace

SocketException::SocketException(const char* message)
    : SocketException(message, platform::lastSocketError()) {}

SocketException::SocketException(const char* message, int systemError)
    : std::runtime_error(message), code_(platform::socketErrorCode(systemError)) {}

// ---------------------------------------------------------------------------

Socket::Socket(Handle handle, std::uint16_t addressFamily, bool blocking)
    : blocking_(blocking), handle_(handle), addressFamily_(addressFamily) {}

Socket::~Socket() {
    // The qualified call runs Socket's own close even while a derived destructor chain is
    // unwinding.
    Socket::close();
}

Socket::Handle Socket::handle() const {
    return handle_;
}

int Socket::getOption(int level, int option, std::span<std::byte> buffer) {
    std::uint32_t length = optionLength(buffer.size());
    // Returns the number of bytes the system wrote into the buffer.
    if (platform::getSocketOption(handle_, level, option, buffer.data(), &length) != 0)
        throw SocketException("Unable to get socket option");
    return static_cast<int>(length);
}

void Socket::getOption(int level, int option, std::int64_t& result) {
    // Zeroed first, so any bytes the system leaves unwritten for a shorter option stay zero.
    result = 0;
    getOption(level, option, std::as_writable_bytes(std::span(&result, 1)));
}

void Socket::getOption(int level, int option, std::int32_t& result) {
    result = 0;
    getOption(level, option, std::as_writable_bytes(std::span(&result, 1)));
}

void Socket::getOption(int level, int option, std::chrono::milliseconds& result) {
    // Timeout options go through the platform's timeout calls, which exchange milliseconds as
    // int64.
    if (platform::isTimeoutOption(level, option)) {
        std::int64_t milliseconds = 0;
        if (platform::getSocketTimeout(handle_, option, &milliseconds) != 0)
            throw SocketException("Unable to get socket option");
        result = std::chrono::milliseconds(milliseconds);
        return;
    }
    std::int32_t milliseconds = 0;
    getOption(level, option, milliseconds);
    result = std::chrono::milliseconds(milliseconds);
}

void Socket::setOption(int level, int option, std::span<const std::byte> value) {
    if (platform::setSocketOption(handle_, level, option, value.data(), optionLength(value.size())) != 0)
        throw SocketException("Unable to set socket option");
}

void Socket::setOption(int level, int option, std::int64_t value) {
    setOption(level, option, std::as_bytes(std::span(&value, 1)));
}

void Socket::setOption(int level, int option, std::int32_t value) {
    setOption(level, option, std::as_bytes(std::span(&value, 1)));
}

void Socket::setOption(int level, int option, std::chrono::milliseconds value) {
    if (platform::isTimeoutOption(level, option)) {
        if (platform::setSocketTimeout(handle_, option, value.count()) != 0)
            throw SocketException("Unable to set socket option");
        return;
    }
    // Non-timeout options take the millisecond count as an int64 value.
    setOption(level, option, static_cast<std::int64_t>(value.count()));
}

bool Socket::blocking() const {
    return blocking_;
}

void Socket::setBlocking(bool blocking) {
    // The flag changes only after the platform call succeeds, so it always matches the handle.
    if (platform::setSocketNonBlocking(handle_, !blocking) != 0)
        throw SocketException("Unable to set socket blocking");
    blocking_ = blocking;
}

std::uint16_t Socket::addressFamily() const {
    return addressFamily_;
}

bool Socket::isAlive() const {
    if (handle_ == platform::invalidSocket) return false;
    std::int32_t type = 0;
    std::uint32_t length = sizeof type;
    // Reads the socket type as a cheap probe; any failure, such as a closed handle, counts as not
    // alive.
    return platform::getSocketOption(handle_, platform::optionLevelSocket, platform::optionType, &type,
                                     &length) == 0;
}

void Socket::shutdown(int how) {
    if (handle_ != platform::invalidSocket) platform::shutdownSocket(handle_, how);
}

void Socket::close() {
    if (handle_ == platform::invalidSocket) return;
    platform::closeSocket(handle_);
    // The handle is reset so that a second close, or the destructor, does nothing.
    handle_ = platform::invalidSocket;
}

void Socket::listen(int backlog) {
    if (platform::listenSocket(handle_, backlog) != 0) throw SocketException("Unable to listen on socket");
}

int Socket::compare(Handle other) const {
    // Orders sockets by handle value: 1, -1 or 0.
    return handle_ > other ? 1 : handle_ < other ? -1 : 0;
}

// ---------------------------------------------------------------------------

namespace {

platform::SocketHandle openStreamSocket(std::uint16_t family) {
    const platform::SocketHandle handle = platform::openStreamSocket(family);
    if (handle == platform::invalidSocket) throw SocketException("Unable to create socket");
    return handle;
}

}  // namespace

StreamSocket::StreamSocket(std::uint16_t addressFamily)
    : Socket(openStreamSocket(addressFamily), addressFamily, true) {}

void StreamSocket::bind(const Address& address) {
    if (platform::bindSocket(handle_, address.name(), address.nameLen()) != 0)
        throw SocketException("Unable to bind socket");
}

ConnectedSocket* StreamSocket::accept() {
    // A non-blocking socket accepts without waiting and returns nullptr when no connection is
    // queued.
    const platform::SocketHandle accepted = platform::acceptSocket(handle_, !blocking_);
    if (accepted == platform::invalidSocket) {
        if (pending()) return nullptr;
        throw SocketException("Unable to accept socket connection");
    }
    // The accepted socket inherits this socket's family and blocking mode.
    return adopt<ConnectedSocket>(accepted, addressFamily_, blocking_);
}

// ---------------------------------------------------------------------------

ConnectedSocket::ConnectedSocket(Handle handle, std::uint16_t addressFamily, bool blocking)
    : Socket(handle, addressFamily, blocking) {}

ConnectedSocket::ConnectedSocket(const InternetAddress& peer)
    : Socket(openStreamSocket(peer.addressFamily()), peer.addressFamily(), true) {
    if (platform::connectSocket(handle_, peer.name(), peer.nameLen()) != 0) {
        // Taken before close, which could replace the error.
        SocketException error("Unable to connect socket");
        close();
        throw error;
    }
}

bool ConnectedSocket::disconnected() const {
    return disconnected_;
}

int ConnectedSocket::receive(std::span<std::byte> buffer, int flags) {
    // An empty buffer returns 0 without touching the socket, so 0 does not always mean
    // disconnection.
    if (buffer.empty()) return 0;
    const std::int64_t count =
        platform::receiveSocket(handle_, buffer.data(), std::min(buffer.size(), maxTransfer), flags);
    if (count > 0) return static_cast<int>(count);
    // A zero-byte receive means the peer closed the connection in an orderly way.
    if (count == 0) {
        disconnected_ = true;
        return 0;
    }
    // Would-block returns 0 but does not set disconnected_.
    if (pending()) return 0;
    disconnected_ = true;
    throw SocketException("Unable to receive");
}

int ConnectedSocket::send(std::span<const std::byte> data, int flags) {
    const std::size_t total = std::min(data.size(), maxTransfer);
    std::size_t sent = 0;
    // A blocking send can still stop part-way (a signal, a send timeout); carry on
    // so that the caller's data is not cut short without notice.
    while (sent < total) {
        // Sends only the rest: after 600 of 1000 bytes, the next call sends 400 from offset 600.
        const std::int64_t count = platform::sendSocket(handle_, data.data() + sent, total - sent, flags);
        if (count < 0) {
            if (pending()) break;
            throw SocketException("Unable to send");
        }
        sent += static_cast<std::size_t>(count);
        // A non-blocking socket makes one attempt and reports how much went.
        if (!blocking_) break;
    }
    return static_cast<int>(sent);
}

// ---------------------------------------------------------------------------

bool OverlappedStreamSocket::beginAccept(SocketState& state) {
    // The buffer first: once a connection is taken, nothing may fail and lose it.
    const std::span<char> buffer = allocator::makeArray(allocator::defaultAllocator(), acceptBufferLength);
    // makeArray may return an empty span, which leaves a null pointer with length 0 in the state.
    state.buffer = {static_cast<std::uint32_t>(buffer.size()), reinterpret_cast<std::byte*>(buffer.data())};
    state.overlapped = {};
    state.operation = State::operationAccept;
    state.socket = platform::acceptSocketNow(handle_);
    // A pending accept keeps the buffer and operation, so endAccept can retry.
    if (state.socket == platform::invalidSocket && !pending()) failAccept(state);
    state.overlapped.completed = state.socket != platform::invalidSocket;
    return state.overlapped.completed;
}

OverlappedConnectedSocket* OverlappedStreamSocket::endAccept(SocketState& state) {
    if (state.operation != State::operationAccept) return nullptr;
    // Not completed at begin: retry the accept now, returning nullptr while it is still pending.
    if (!state.overlapped.completed) {
        state.socket = platform::acceptSocketNow(handle_);
        if (state.socket == platform::invalidSocket) {
            if (pending()) return nullptr;
            failAccept(state);
        }
    }
    // The state gives up the accepted handle, so that a second end cannot wrap it twice.
    const platform::SocketHandle accepted = state.socket;
    // The state is fully reset before wrapping, so even a failing adopt leaves it holding no
    // accept.
    releaseAcceptBuffer(state);
    state.socket = platform::invalidSocket;
    state.operation = 0;
    state.overlapped = {};
    // Overlapped sockets are always wrapped as blocking.
    return adopt<OverlappedConnectedSocket>(accepted, addressFamily_, true);
}

// ---------------------------------------------------------------------------

bool OverlappedConnectedSocket::beginRead(std::span<std::byte> buffer, SocketState& state, int flags) {
    state.socket = handle_;
    state.operation = State::operationRead;
    // Length is capped at maxTransfer, so a huge buffer reads at most 2147483647 bytes per call.
    state.buffer = {static_cast<std::uint32_t>(std::min(buffer.size(), maxTransfer)), buffer.data()};
    state.overlapped = {};
    readFlags_ = flags;
    // A zero-length read completes at once with 0 transferred; endRead then skips the
    // disconnection mark because the buffer length is 0.
    if (state.buffer.length == 0) {
        state.overlapped.completed = true;
        return true;
    }
    const std::int64_t count =
        platform::receiveSocket(handle_, state.buffer.pointer, state.buffer.length, flags, true);
    if (count < 0) {
        // Would-block leaves the operation open for endRead, with flags kept in readFlags_.
        if (pending()) return false;
        throw SocketException("Unable to receive");
    }
    state.overlapped = {true, static_cast<std::uint32_t>(count)};
    return true;
}

std::uint32_t OverlappedConnectedSocket::endRead(SocketState& state) {
    if (state.operation != State::operationRead) return 0;
    if (!state.overlapped.completed) {
        const std::int64_t count =
            platform::receiveSocket(handle_, state.buffer.pointer, state.buffer.length, readFlags_, true);
        if (count < 0) {
            // Nothing yet is not a disconnection.
            if (pending()) return 0;
            disconnected_ = true;
            throw SocketException("Unable to receive");
        }
        state.overlapped = {true, static_cast<std::uint32_t>(count)};
    }
    // Zero bytes into a non-empty buffer means the peer closed the connection.
    if (state.overlapped.transferred == 0 && state.buffer.length > 0) disconnected_ = true;
    return state.overlapped.transferred;
}

namespace {

// Sends what can go now of the state's data; false when an error ended it.
bool sendNow(platform::SocketHandle handle, SocketState& state, int flags) {
    // Resumes from transferred, so repeated calls continue where the last stopped until the whole
    // buffer has gone.
    while (state.overlapped.transferred < state.buffer.length) {
        const std::int64_t count =
            platform::sendSocket(handle, state.buffer.pointer + state.overlapped.transferred,
                                 state.buffer.length - state.overlapped.transferred, flags, true);
        // Would-block returns true with completed still false; endWrite picks up from there.
        if (count < 0) return pending();
        state.overlapped.transferred += static_cast<std::uint32_t>(count);
    }
    state.overlapped.completed = true;
    return true;
}

}  // namespace

bool OverlappedConnectedSocket::beginWrite(std::span<const std::byte> data, SocketState& state, int flags) {
    state.socket = handle_;
    state.operation = State::operationWrite;
    // The buffer descriptor is shared with reads; a write never writes through it.
    state.buffer = {static_cast<std::uint32_t>(std::min(data.size(), maxTransfer)),
                    const_cast<std::byte*>(data.data())};
    state.overlapped = {};
    writeFlags_ = flags;
    // Only a real error throws; a partly sent write returns false and leaves the rest to endWrite.
    if (!sendNow(handle_, state, flags)) {
        disconnected_ = true;
        throw SocketException("Unable to send");
    }
    return state.overlapped.completed;
}

std::uint32_t OverlappedConnectedSocket::endWrite(SocketState& state) {
    if (state.operation != State::operationWrite) return 0;
    if (!state.overlapped.completed && !sendNow(handle_, state, writeFlags_)) {
        disconnected_ = true;
        throw SocketException("Unable to send");
    }
    // Returns 0 until every byte has gone, then the full count.
    return state.overlapped.completed ? state.overlapped.transferred : 0;
}

}  // namespace ostrel
