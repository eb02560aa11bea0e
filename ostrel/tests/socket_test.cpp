/*
 * Exercises the socket wrappers against real connections on the loopback interface. It covers
 * message exchange and orderly close, a send interrupted by a signal, blocking and non-blocking
 * accept, option get and set, the message and portable code of each failure, numeric address
 * parsing, name resolution, the errno-to-code mapping, and the overlapped begin/end operations.
 * Loopback binds a listener to port 0, reads back the port the system chose, and hands out client
 * and accepted sockets with a bounded receive timeout. Accepted sockets arrive as raw pointers and
 * are held in Held, so memory::Delete frees them on every exit, including a failed ASSERT.
 */
#include <ostrel/memory/memory.h>
#include <ostrel/network/socket.h>

#include "support/deadline.h"

#include <gtest/gtest.h>

#include <fcntl.h>

#include <cerrno>
#include <csignal>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <pthread.h>

// Every socket here lives on the loopback interface with a port the system picks,
// and every wait is bounded, so a fault fails a test instead of hanging it.

using namespace ostrel;
using namespace std::chrono_literals;

namespace {

// Accepted sockets are released through memory::Delete; pairing this deleter with unique_ptr gives
// each test automatic cleanup.
struct DeleteSocket {
    void operator()(Socket* socket) const { memory::Delete(socket); }
};
template <class S>
using Held = std::unique_ptr<S, DeleteSocket>;

// Applied as the receive timeout to each connected socket, so a message that never arrives ends a
// receive after five seconds instead of blocking the run.
constexpr auto kReceiveLimit = 5000ms;

// The view points into text without copying, so it stays valid only as long as the text's storage
// does; literals and strings that outlive the call both qualify.
std::span<const std::byte> bytesOf(std::string_view text) {
    return std::as_bytes(std::span(text.data(), text.size()));
}

// Copies the bytes as they are, so embedded zero bytes are kept.
std::string textOf(std::span<const std::byte> bytes) {
    return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// Receives exactly `length` bytes (less only when the peer closes), each call
// bounded by the socket's receive timeout.
std::string receiveAll(ConnectedSocket& socket, std::size_t length) {
    // The buffer is sized up front, and each receive writes at offset got into the part still
    // missing.
    std::string received(length, '\0');
    std::size_t got = 0;
    while (got < length) {
        const int count =
            socket.receive(std::as_writable_bytes(std::span(received.data() + got, length - got)));
        // A zero count ends the loop: the peer has closed, or a receive timeout expired, since a
        // blocking receive that times out also returns 0.
        if (count == 0) break;
        got += static_cast<std::size_t>(count);
    }
    // Trims to what actually arrived, so a short transfer fails the caller's comparison on length
    // as well as content.
    received.resize(got);
    return received;
}

// A listener on the loopback address of the family, and connections to it.
struct Loopback {
    // Kept so that connect() targets the same textual address the listener was bound to.
    const char* host;
    std::unique_ptr<StreamSocket> listener;
    // Stays 0 until the constructor reads back the bound port.
    std::uint16_t port = 0;

    explicit Loopback(const char* loopbackHost, std::uint16_t family, bool overlapped = false)
        : host(loopbackHost) {
        // The overlapped flag picks the listener type; the overlapped tests cast the listener back
        // to OverlappedStreamSocket to reach its begin/end calls.
        listener = overlapped ? std::make_unique<OverlappedStreamSocket>(family)
                              : std::make_unique<StreamSocket>(family);
        // Port 0 lets the system choose a free port, so parallel runs do not collide.
        listener->bind(InternetAddress(host, 0));
        // Backlog of 8: connections made before accept wait here, and one test makes two.
        listener->listen(8);
        // Reads the port the system assigned, which connect() needs.
        port = InternetAddress::boundTo(listener->handle()).port();
    }

    std::unique_ptr<ConnectedSocket> connect() const {
        // The constructor connects at once, so the connection is already queued for accept() when
        // this returns.
        auto client = std::make_unique<ConnectedSocket>(InternetAddress(host, port));
        client->setOption(platform::optionLevelSocket, platform::optionReceiveTimeout, kReceiveLimit);
        return client;
    }

    // The server side of a connection already made (it waits in the backlog).
    Held<ConnectedSocket> accepted() const {
        // accept() can return null on a non-blocking listener, so the timeout is only set when a
        // socket came back.
        Held<ConnectedSocket> server(listener->accept());
        if (server)
            server->setOption(platform::optionLevelSocket, platform::optionReceiveTimeout, kReceiveLimit);
        return server;
    }
};

// name labels the generated test and the skip message; host and family must match, since the
// listener binds host under family.
struct Family {
    const char* name;
    const char* host;
    std::uint16_t family;
};
// gtest calls this to print the parameter in failure output, showing only the family's name.
void PrintTo(const Family& family, std::ostream* out) {
    *out << family.name;
}

class SocketRoundTrip : public testing::TestWithParam<Family> {
protected:
    // Where the system lacks this family's loopback, construction throws. The test is then
    // skipped, not failed, and GTEST_SKIP in SetUp keeps the body from running.
    void SetUp() override {
        try {
            loopback.emplace(GetParam().host, GetParam().family);
        } catch (const SocketException& e) {
            GTEST_SKIP() << "no " << GetParam().name << " loopback here: " << e.what();
        }
    }
    // Optional, so construction is deferred to SetUp, where its exception can be caught.
    std::optional<Loopback> loopback;
};

// Shows the error a call throws, or "" when it throws none.
template <class F>
std::string thrownBy(F&& call, std::uint16_t* code = nullptr) {
    // Only SocketException is caught; any other exception still propagates to the test. code is
    // written only when something is thrown, so a caller's sentinel survives a call that succeeds.
    try {
        call();
    } catch (const SocketException& e) {
        if (code) *code = e.code();
        return e.what();
    }
    return "";
}

}  // namespace

// Runs each TEST_P once per family; the name generator gives tests such as SocketRoundTrip.X/IPv4.
INSTANTIATE_TEST_SUITE_P(Loopback, SocketRoundTrip,
                         testing::Values(Family{"IPv4", "127.0.0.1", platform::addressFamilyIPv4},
                                         Family{"IPv6", "::1", platform::addressFamilyIPv6}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_P(SocketRoundTrip, ExchangesMessagesBothWaysAndSeesTheOrderlyClose) {
    // A zero port would mean reading back the bound address failed.
    ASSERT_NE(loopback->port, 0);
    auto client = loopback->connect();
    Held<ConnectedSocket> server = loopback->accepted();
    ASSERT_TRUE(server);
    EXPECT_EQ(server->addressFamily(), GetParam().family);
    // An accepted socket from a blocking listener is itself blocking.
    EXPECT_TRUE(server->blocking());
    EXPECT_TRUE(server->isAlive());

    // send reports the number of bytes taken, here all 4.
    EXPECT_EQ(client->send(bytesOf("ping")), 4);
    EXPECT_EQ(receiveAll(*server, 4), "ping");
    EXPECT_EQ(server->send(bytesOf("pong!")), 5);
    EXPECT_EQ(receiveAll(*client, 5), "pong!");

    // An empty buffer receives nothing without asking the system, so the close
    // that is already waiting is not consumed and not reported yet.
    server->shutdown(platform::shutdownSend);
    EXPECT_EQ(client->receive({}), 0);
    EXPECT_FALSE(client->disconnected());
    std::byte byte{};
    // Only a real one-byte receive reaches the system, sees the end of the stream, returns 0 and
    // marks the socket disconnected.
    EXPECT_EQ(client->receive(std::span(&byte, 1)), 0);
    EXPECT_TRUE(client->disconnected());
}

TEST_P(SocketRoundTrip, BlockingSendInterruptedBySignalStillDeliversEverything) {
    auto client = loopback->connect();
    Held<ConnectedSocket> server = loopback->accepted();
    ASSERT_TRUE(server);
    // Small buffers make sure the send has to wait for the reader.
    client->setOption(platform::optionLevelSocket, platform::optionSendBuffer, std::int32_t{65536});
    server->setOption(platform::optionLevelSocket, platform::optionReceiveBuffer, std::int32_t{65536});
    std::string data(4 << 20, '\0');
    // A position-dependent pattern, so lost, repeated or reordered chunks show up in the final
    // comparison.
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 131 + (i >> 13));

    // A handler without restart: the system ends a send that a signal interrupts
    // after part of the data has gone, and reports only that part.
    struct sigaction quiet {
    }, previous{};
    // The braces above value-initialise both structs, so sa_flags is zero and SA_RESTART is off;
    // the captureless lambda converts to the plain function pointer sa_handler needs.
    quiet.sa_handler = [](int) {};
    sigemptyset(&quiet.sa_mask);
    // ASSERT, so the thread is never started without the quiet handler; the default action for
    // SIGUSR1 would end the process.
    ASSERT_EQ(sigaction(SIGUSR1, &quiet, &previous), 0);

    int sent = -1;
    // sent is read only after join, so the thread's write is seen without further synchronisation.
    std::thread sender([&] { sent = client->send(bytesOf(data)); });
    // Most often the buffers are full by now and the send waits; when a busy
    // machine holds the sender back, the signal comes first and the test shows
    // less but passes the same.
    std::this_thread::sleep_for(50ms);
    // pthread_kill sends the signal to the sender thread itself, the one blocked in send.
    pthread_kill(sender.native_handle(), SIGUSR1);
    // Draining the data must happen before join: the send waits for this reader, so joining first
    // would deadlock until a timeout.
    const std::string received = receiveAll(*server, data.size());
    sender.join();
    // Restored only after join, so the quiet handler is still installed when the signal is
    // delivered.
    sigaction(SIGUSR1, &previous, nullptr);

    // The send must carry on past the interrupted partial write and report all 4194304 bytes.
    EXPECT_EQ(sent, static_cast<int>(data.size()));
    EXPECT_TRUE(received == data) << "received " << received.size() << " of " << data.size() << " bytes";
}

TEST(Socket, NonBlockingListenerReturnsNullUntilAConnectionWaitsAndPassesItsModeOn) {
    Loopback loopback("127.0.0.1", platform::addressFamilyIPv4);
    // Makes every accept on this listener non-blocking.
    loopback.listener->setBlocking(false);
    EXPECT_FALSE(loopback.listener->blocking());
    // With no connection pending, a non-blocking accept returns null instead of throwing.
    EXPECT_EQ(loopback.listener->accept(), nullptr);

    auto client = loopback.connect();
    Held<ConnectedSocket> server(loopback.listener->accept());
    ASSERT_TRUE(server);
    // The accepted socket inherits the listener's non-blocking mode.
    EXPECT_FALSE(server->blocking());
    // Nothing sent yet: a non-blocking receive and send-free wait give 0, not a close.
    std::byte buffer[8];
    // Returns 0 with no data waiting, and disconnected() tells this apart from a close.
    EXPECT_EQ(server->receive(buffer), 0);
    EXPECT_FALSE(server->disconnected());

    // A blocking listener hands out blocking sockets: the same receive now waits for
    // its timeout and still does not count as a close.
    loopback.listener->setBlocking(true);
    auto second = loopback.connect();
    Held<ConnectedSocket> blockingServer(loopback.listener->accept());
    ASSERT_TRUE(blockingServer);
    EXPECT_TRUE(blockingServer->blocking());
    // 50 ms in place of the 5 s limit keeps the expected timeout short.
    blockingServer->setOption(platform::optionLevelSocket, platform::optionReceiveTimeout, 50ms);
    EXPECT_EQ(blockingServer->receive(buffer), 0);
    EXPECT_FALSE(blockingServer->disconnected());
}

TEST(Socket, SendingToAClosedPeerThrowsInsteadOfEndingTheProcess) {
    Loopback loopback("127.0.0.1", platform::addressFamilyIPv4);
    auto client = loopback.connect();
    {
        // The accepted socket is freed at the end of this block, and its close sends the reset.
        Held<ConnectedSocket> server = loopback.accepted();
        ASSERT_TRUE(server);
        // Closing with a zero linger time resets the connection at once.
        const std::int32_t linger[2] = {1, 0};
        // The raw byte-span form of setOption passes the on flag and a zero time as two 32-bit
        // values.
        server->setOption(platform::optionLevelSocket, SO_LINGER, std::as_bytes(std::span(linger)));
    }
    // The reset reaches the client when the system gets to it.
    std::string error;
    // Each attempt stores the message of any throw, and the wait stops once a send fails. Sends
    // before the reset arrives can still succeed, and the second callable sleeps 10 ms between
    // attempts.
    testsupport::waitUntil(
        [&] { return !(error = thrownBy([&] { client->send(bytesOf("still there?")); })).empty(); },
        [] { std::this_thread::sleep_for(10ms); });
    // Sending on a reset connection must throw rather than raise a signal that ends the process.
    EXPECT_EQ(error, "Unable to send");
}

TEST(Socket, CloseReleasesTheHandleOnceAndLeavesNoValidNumberBehind) {
    StreamSocket socket(platform::addressFamilyIPv4);
    EXPECT_TRUE(socket.isAlive());
    socket.close();
    EXPECT_EQ(socket.handle(), platform::invalidSocket);
    EXPECT_FALSE(socket.isAlive());
    // A second close is harmless and leaves the handle invalid.
    socket.close();
    EXPECT_EQ(socket.handle(), platform::invalidSocket);
}

TEST(Socket, CompareOrdersByHandle) {
    StreamSocket socket(platform::addressFamilyIPv4);
    const Socket::Handle h = socket.handle();
    // compare gives −1 when the socket's handle is below the argument and 1 when above: h against
    // h + 2 gives −1, against h − 1 gives 1.
    EXPECT_EQ(socket.compare(h + 2), -1);
    EXPECT_EQ(socket.compare(h - 1), 1);
    EXPECT_EQ(socket.compare(h), 0);
}

TEST(Socket, OptionsRoundTripInEveryForm) {
    StreamSocket socket(platform::addressFamilyIPv4);
    socket.setOption(platform::optionLevelSocket, platform::optionKeepAlive, std::int32_t{1});
    std::int32_t value32 = -1;
    socket.getOption(platform::optionLevelSocket, platform::optionKeepAlive, value32);
    EXPECT_EQ(value32, 1);
    // The 64-bit form starts from zero, so the 4 bytes the system writes read as 1.
    std::int64_t value64 = -1;
    socket.getOption(platform::optionLevelSocket, platform::optionKeepAlive, value64);
    EXPECT_EQ(value64, 1);
    std::byte raw[16];
    // The raw form returns the number of bytes the system wrote, 4 for this option.
    EXPECT_EQ(socket.getOption(platform::optionLevelSocket, platform::optionKeepAlive, raw), 4);

    struct Case {
        int option;
        std::chrono::milliseconds set;
    };
    // Zero is included: a zero timeout must read back as zero, not as some other default.
    const Case timeouts[] = {
        {platform::optionReceiveTimeout, 2000ms},
        {platform::optionReceiveTimeout, 300ms},
        {platform::optionReceiveTimeout, 0ms},
        {platform::optionSendTimeout, 1500ms},
    };
    for (const Case& c : timeouts) {
        socket.setOption(platform::optionLevelSocket, c.option, c.set);
        std::chrono::milliseconds read{-1};
        socket.getOption(platform::optionLevelSocket, c.option, read);
        EXPECT_EQ(read, c.set) << "option " << c.option << " set to " << c.set.count() << " ms";
    }
}

TEST(Socket, FailuresThrowTheirMessageAndCode) {
    Loopback taken("127.0.0.1", platform::addressFamilyIPv4);
    // A port that was just free and has no listener.
    std::uint16_t closedPort;
    {
        // The probe binds port 0, learns the port and closes at the end of the block, leaving a
        // port that was free a moment ago and now has no listener.
        StreamSocket probe(platform::addressFamilyIPv4);
        probe.bind(InternetAddress("127.0.0.1", 0));
        closedPort = InternetAddress::boundTo(probe.handle()).port();
    }
    StreamSocket closed(platform::addressFamilyIPv4);
    // Calls on this socket use an invalid handle, which gives the failure cases that report code
    // 9.
    closed.close();

    struct Case {
        const char* what;
        std::function<void()> call;
        const char* message;
        // nullopt skips the code check for the bind cases.
        std::optional<std::uint16_t> code;
    };
    const Case cases[] = {
        {"connect to a closed port", [&] { ConnectedSocket(InternetAddress("127.0.0.1", closedPort)); },
         "Unable to connect socket", 0},
        {"bind to a port in use",
         [&] { StreamSocket(platform::addressFamilyIPv4).bind(InternetAddress("127.0.0.1", taken.port)); },
         "Unable to bind socket", std::nullopt},
        {"bind to no address", [&] { StreamSocket(platform::addressFamilyIPv4).bind(InternetAddress()); },
         "Unable to bind socket", std::nullopt},
        {"connect to no address", [&] { ConnectedSocket{InternetAddress()}; }, "Unable to create socket", 0},
        {"listen when closed", [&] { closed.listen(1); }, "Unable to listen on socket", 9},
        {"set option when closed",
         [&] { closed.setOption(platform::optionLevelSocket, platform::optionKeepAlive, std::int32_t{1}); },
         "Unable to set socket option", 9},
        {"get option when closed",
         [&] {
             // Left uninitialised on purpose: the call must throw before anything reads v.
             std::int32_t v;
             closed.getOption(platform::optionLevelSocket, platform::optionKeepAlive, v);
         },
         "Unable to get socket option", 9},
        {"negative timeout",
         [&] {
             StreamSocket(platform::addressFamilyIPv4)
                 .setOption(platform::optionLevelSocket, platform::optionReceiveTimeout, -5ms);
         },
         "Unable to set socket option", 22},
        {"blocking mode when closed", [&] { closed.setBlocking(false); }, "Unable to set socket blocking", 9},
        {"accept when closed", [&] { closed.accept(); }, "Unable to accept socket connection", 9},
        {"accept before listening", [&] { StreamSocket(platform::addressFamilyIPv4).accept(); },
         "Unable to accept socket connection", 22},
    };
    for (const Case& c : cases) {
        // 0xFFFF stands apart from every expected code, including 0, so a code that was never
        // written is caught.
        std::uint16_t code = 0xFFFF;
        EXPECT_EQ(thrownBy(c.call, &code), c.message) << c.what;
        if (c.code) {
            EXPECT_EQ(code, *c.code) << c.what;
        }
    }
    // A failed connect leaves no socket open behind it.
    EXPECT_EQ(thrownBy([&] { ConnectedSocket(InternetAddress("127.0.0.1", closedPort)); }),
              "Unable to connect socket");
}

TEST(InternetAddress, ParsesNumericTextOnly) {
    struct Case {
        std::string_view text;
        std::uint16_t family;  // unspecified: refused
        // The byte length of the stored address, which differs between the two families.
        std::uint32_t nameLen;
    };
    const Case cases[] = {
        {"127.0.0.1", platform::addressFamilyIPv4, 16},
        {"::1", platform::addressFamilyIPv6, 28},
        {"0.0.0.0", platform::addressFamilyIPv4, 16},
        {"", platform::addressFamilyUnspecified, 0},
        {"256.0.0.1", platform::addressFamilyUnspecified, 0},
        {"1.2.3", platform::addressFamilyUnspecified, 0},
        {"127.0.0.1 ", platform::addressFamilyUnspecified, 0},
        {"::g", platform::addressFamilyUnspecified, 0},
        {"localhost", platform::addressFamilyUnspecified, 0},
        {std::string_view("127.0.0.1\0garbage", 17), platform::addressFamilyUnspecified, 0},
        {std::string_view(
             "1111111111111111111111111111111111111111111111111111111111111111111111111111111111111111"
             "1111111111111111111111111111111111111111111111111111111111111111111111111111111111111111"
             "1111111111111111111111111111111111111111111111111111111111111111111111111111111111111111"),
         platform::addressFamilyUnspecified, 0},
    };
    for (const Case& c : cases) {
        // Failure messages show at most 20 characters, so the very long case does not flood the
        // output.
        const std::string shown(c.text.substr(0, 20));
        if (c.family == platform::addressFamilyUnspecified) {
            std::uint16_t code = 0;
            // Rejected texts include a trailing space, a name, a text with a NUL inside it and an
            // over-long string, so parsing uses the whole view and is numeric only.
            EXPECT_EQ(thrownBy([&] { InternetAddress(c.text, 80); }, &code), "Invalid address") << shown;
            EXPECT_EQ(code, 22) << shown;
            continue;
        }
        const InternetAddress address(c.text, 4242);
        EXPECT_EQ(address.addressFamily(), c.family) << shown;
        EXPECT_EQ(address.nameLen(), c.nameLen) << shown;
        EXPECT_EQ(address.port(), 4242) << shown;
    }
    // A default address holds nothing, so its length is 0.
    EXPECT_EQ(InternetAddress().nameLen(), 0u);
}

TEST(InternetAddress, ResolvesLocalhostToAnAddressThatReachesTheListener) {
    Loopback loopback("127.0.0.1", platform::addressFamilyIPv4);
    const InternetAddress resolved =
        InternetAddress::resolve("localhost", loopback.port, platform::addressFamilyIPv4);
    EXPECT_EQ(resolved.addressFamily(), platform::addressFamilyIPv4);
    EXPECT_EQ(resolved.port(), loopback.port);

    ConnectedSocket client(resolved);
    Held<ConnectedSocket> server = loopback.accepted();
    ASSERT_TRUE(server);
    EXPECT_EQ(client.send(bytesOf("via name")), 8);
    EXPECT_EQ(receiveAll(*server, 8), "via name");

    // An empty name and a name with an embedded NUL are both refused.
    for (std::string_view bad : {std::string_view(""), std::string_view("local\0host", 10)})
        EXPECT_EQ(thrownBy([&] { InternetAddress::resolve(bad, 1); }), "Unable to resolve address");
    // The resolver entry points must have been found before resolve can work.
    EXPECT_NE(platform::resolverEntryPoints().getaddrinfo, nullptr);
    EXPECT_NE(platform::resolverEntryPoints().freeaddrinfo, nullptr);
}

TEST(SocketException, RecordsThePortableCodeOfTheSystemError) {
    struct Case {
        int error;
        std::uint16_t code;
    };
    // Several errors share a code, such as ENFILE and EMFILE, or ENOMEM and ENOBUFS. Errors
    // outside the table, such as ECONNREFUSED, EAGAIN and ENOENT, map to 0, the same as no error.
    const Case cases[] = {
        {0, 0},
        {EPERM, 1},
        {EBADF, 9},
        {EFAULT, 14},
        {EINVAL, 22},
        {ENFILE, 23},
        {EMFILE, 23},
        {ENOMEM, 10055},
        {ENOBUFS, 10055},
        {EPROTOTYPE, 10041},
        {EPROTONOSUPPORT, 10043},
        {ESOCKTNOSUPPORT, 10044},
        {EOPNOTSUPP, 10045},
        {ECONNABORTED, 10053},
        {ETIMEDOUT, 10060},
        {ECONNREFUSED, 0},
        {EAGAIN, 0},
        {ENOENT, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(platform::socketErrorCode(c.error), c.code) << "errno " << c.error;
        // The exception's constructor must record the same mapping as socketErrorCode.
        EXPECT_EQ(SocketException("x", c.error).code(), c.code) << "errno " << c.error;
    }
}

// ---------------------------------------------------------------------------

TEST(OverlappedSocket, AcceptReadAndWriteCompleteLaterWithoutWaiting) {
    Loopback loopback("127.0.0.1", platform::addressFamilyIPv4, true);
    auto& listener = static_cast<OverlappedStreamSocket&>(*loopback.listener);

    SocketState acceptState;
    // With no connection waiting, beginAccept returns false and leaves the accept pending in the
    // state, with a 64-byte buffer recorded.
    EXPECT_FALSE(listener.beginAccept(acceptState));
    EXPECT_EQ(acceptState.operation, State::operationAccept);
    EXPECT_EQ(acceptState.buffer.length, 64u);
    EXPECT_EQ(listener.endAccept(acceptState), nullptr);  // still nothing there

    auto client = loopback.connect();
    // Once a client has connected, ending the pending accept yields the server socket.
    Held<OverlappedConnectedSocket> server(listener.endAccept(acceptState));
    ASSERT_TRUE(server);
    // A completed accept releases its buffer and clears the pointer.
    EXPECT_EQ(acceptState.buffer.pointer, nullptr);
    EXPECT_EQ(listener.endAccept(acceptState), nullptr);  // ended: the state holds no accept

    // A read with nothing there is pending, and ending it early is not a close.
    std::byte buffer[32];
    SocketState readState;
    // false means the read is pending; ending it before data arrives gives 0 without marking a
    // close.
    EXPECT_FALSE(server->beginRead(buffer, readState));
    EXPECT_EQ(server->endRead(readState), 0u);
    EXPECT_FALSE(server->disconnected());
    client->send(bytesOf("late data"));
    std::uint32_t got = 0;
    // endRead is polled until data has landed in buffer, and the byte count is kept for the check
    // below.
    testsupport::waitUntil([&] { return (got = server->endRead(readState)) != 0; });
    EXPECT_EQ(textOf(std::span(buffer, got)), "late data");

    SocketState writeState;
    // A small write fits the buffers and completes at once, so beginWrite returns true.
    EXPECT_TRUE(server->beginWrite(bytesOf("reply"), writeState));
    EXPECT_EQ(writeState.operation, State::operationWrite);
    EXPECT_EQ(server->endWrite(writeState), 5u);
    EXPECT_EQ(receiveAll(*client, 5), "reply");

    client->close();
    SocketState closeState;
    // The client's close is already readable, so the read completes at once; its 0 now counts as a
    // disconnection.
    EXPECT_TRUE(server->beginRead(buffer, closeState));
    EXPECT_EQ(server->endRead(closeState), 0u);
    EXPECT_TRUE(server->disconnected());
}

TEST(OverlappedSocket, AcceptOnAClosedListenerThrows) {
    // Both the start of an accept and the end of one begun before the close.
    for (const bool begunBefore : {false, true}) {
        SCOPED_TRACE(begunBefore ? "begun before the close" : "begun after the close");
        Loopback loopback("127.0.0.1", platform::addressFamilyIPv4, true);
        auto& listener = static_cast<OverlappedStreamSocket&>(*loopback.listener);
        SocketState state;
        if (begunBefore) EXPECT_FALSE(listener.beginAccept(state));
        listener.close();
        try {
            if (begunBefore)
                listener.endAccept(state);
            else
                listener.beginAccept(state);
            ADD_FAILURE() << "no exception";
        } catch (const SocketException& e) {
            EXPECT_STREQ(e.what(), "Unable to accept socket connection");
        }
        // A failed accept, started before the close or after it, leaves the state with no buffer
        // and no operation.
        EXPECT_EQ(state.buffer.pointer, nullptr);
        EXPECT_EQ(state.operation, 0u);
    }
}

TEST(OverlappedSocket, AcceptLeavesABlockingListenerBlocking) {
    // The accept that must not wait runs on a non-blocking descriptor for that one
    // call; the listener's own mode is back afterwards, with or without a connection.
    Loopback loopback("127.0.0.1", platform::addressFamilyIPv4, true);
    auto& listener = static_cast<OverlappedStreamSocket&>(*loopback.listener);
    ASSERT_TRUE(listener.blocking());
    SocketState state;
    EXPECT_FALSE(listener.beginAccept(state));
    // The listener's descriptor flags still lack O_NONBLOCK after a pending begin.
    EXPECT_EQ(fcntl(listener.handle(), F_GETFL) & O_NONBLOCK, 0);
    auto client = loopback.connect();
    Held<OverlappedConnectedSocket> server;
    testsupport::waitUntil([&] {
        server.reset(listener.endAccept(state));
        return bool(server);
    });
    ASSERT_TRUE(server);
    EXPECT_EQ(fcntl(listener.handle(), F_GETFL) & O_NONBLOCK, 0);
}

TEST(OverlappedSocket, AReadIntoAnEmptyBufferIsNoDisconnection) {
    Loopback loopback("127.0.0.1", platform::addressFamilyIPv4, true);
    auto& listener = static_cast<OverlappedStreamSocket&>(*loopback.listener);
    auto client = loopback.connect();
    SocketState acceptState;
    listener.beginAccept(acceptState);
    Held<OverlappedConnectedSocket> server;
    testsupport::waitUntil([&] {
        server.reset(listener.endAccept(acceptState));
        return bool(server);
    });
    ASSERT_TRUE(server);
    SocketState readState;
    // An empty buffer completes at once with 0 bytes, and that is not taken as a close.
    EXPECT_TRUE(server->beginRead({}, readState));
    EXPECT_EQ(server->endRead(readState), 0u);
    EXPECT_FALSE(server->disconnected());
}

TEST(OverlappedSocket, WriteLargerThanTheBuffersFinishesOverLaterEnds) {
    Loopback loopback("127.0.0.1", platform::addressFamilyIPv4, true);
    auto& listener = static_cast<OverlappedStreamSocket&>(*loopback.listener);
    auto client = loopback.connect();
    SocketState acceptState;
    // The client connected first, so the accept completes inside beginAccept.
    ASSERT_TRUE(listener.beginAccept(acceptState));  // the connection already waits
    Held<OverlappedConnectedSocket> server(listener.endAccept(acceptState));
    ASSERT_TRUE(server);

    // 8 MiB (8 << 20 = 8388608 bytes), with a letter every 4099 bytes so a misplaced chunk breaks
    // the comparison.
    std::string data(8 << 20, 'x');
    for (std::size_t i = 0; i < data.size(); i += 4099) data[i] = static_cast<char>('a' + i % 26);
    SocketState writeState;
    // Far more than the buffers hold, so the write stays pending.
    EXPECT_FALSE(server->beginWrite(bytesOf(data), writeState));
    EXPECT_EQ(server->endWrite(writeState), 0u);  // the reader has not started

    std::string received;
    // The reader drains the client side, which lets the pending write make progress.
    std::thread reader([&] { received = receiveAll(*client, data.size()); });
    std::uint32_t sent = 0;
    // endWrite is polled until it reports a count, which must be the whole 8388608 bytes, not a
    // partial amount.
    testsupport::waitUntil([&] { return (sent = server->endWrite(writeState)) != 0; });
    reader.join();
    EXPECT_EQ(sent, data.size());
    EXPECT_TRUE(received == data) << "received " << received.size() << " of " << data.size() << " bytes";
}
