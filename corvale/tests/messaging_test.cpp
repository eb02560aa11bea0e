// Messaging: event rings, services and workers on their own threads, and the
// broker's routing. Also built into the ThreadSanitizer program.

#include <corvale/core/messaging.h>

#include "../../ostrel/tests/support/countdown.h"
#include "../../ostrel/tests/support/deadline.h"
#include "support/event_fixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace corvale {
namespace {

Event userCommand(std::int32_t code) {
    Event e;
    e.type = EventType::UserCommand;
    e.userCode = code;
    return e;
}

TEST(EventRingTest, HoldsFortyNineEventsInOrder) {
    EventRing ring;
    EXPECT_EQ(ring.front(), nullptr);
    for (int round = 0; round < 3; ++round) {  // wraps around
        for (int i = 0; i < 49; ++i) EXPECT_TRUE(ring.push(userCommand(i)));
        EXPECT_FALSE(ring.push(userCommand(49)));
        for (int i = 0; i < 49; ++i) {
            ASSERT_NE(ring.front(), nullptr);
            EXPECT_EQ(ring.front()->userCode, i);
            ring.popFront();
        }
        EXPECT_TRUE(ring.empty());
        ring.popFront();  // nothing to give back
        EXPECT_TRUE(ring.empty());
    }
}

TEST(EventRingTest, KeepsACopyOfTheTextsUntilTheSlotIsGivenBack) {
    EventRing ring;
    std::string sender = "the sender", text = "a text long enough to live on the heap";
    Event event = Event::messageEvent(sender, "", text, nullptr, 0);
    event.fileName = "a file name";
    ASSERT_TRUE(ring.push(event));
    sender.assign(sender.size(), '#');
    text.assign(text.size(), '#');
    for (int i = 0; i < 48; ++i)
        ASSERT_TRUE(ring.push(Event::messageEvent("other", "to", "other text", nullptr, 0)));
    const Event* front = ring.front();
    ASSERT_NE(front, nullptr);
    EXPECT_EQ(front->sender, "the sender");
    EXPECT_EQ(front->recipient, "");
    EXPECT_EQ(front->message, "a text long enough to live on the heap");
    EXPECT_EQ(front->fileName, "a file name");
    ring.popFront();
    // The slot comes back to the writer only now, and takes new texts.
    ASSERT_TRUE(ring.push(Event::messageEvent("next", "", "", nullptr, 0)));
    for (int i = 0; i < 48; ++i) {
        EXPECT_EQ(ring.front()->message, "other text");
        EXPECT_EQ(ring.front()->recipient, "to");
        ring.popFront();
    }
    EXPECT_EQ(ring.front()->sender, "next");
    EXPECT_TRUE(ring.front()->message.empty());
}

TEST(ServiceTest, AWorkerDeletedWhileRunningEndsItsThreadFirst) {
    // Its thread calls the worker's own operations until it has ended, so the
    // worker stops it before any part of the worker is taken down (the
    // ThreadSanitizer program sees a thread still calling into it otherwise).
    std::atomic<int> ran{0};
    const TaskDelegate task{&ran, [](void* c, Worker*, void*) { ++*static_cast<std::atomic<int>*>(c); }};
    {
        Worker worker("w", -1, nullptr);
        worker.start();
        for (int i = 0; i < 10; ++i)
            ASSERT_TRUE(worker.inbox.push(Event::taskEvent("", "", task, nullptr, -1)));
        EXPECT_TRUE(::testsupport::waitUntil([&] { return ran == 10; }, [] { std::this_thread::yield(); }));
        EXPECT_EQ(ran, 10);
        EXPECT_TRUE(worker.isRunning());
    }
    EXPECT_EQ(ran, 10);
}

// A handler that pumps its own inbox (once): every event is still handled once
// and in order, whether the next one arrives before the handler's pump or after
// it, and the handler's own event keeps its texts until the handler returns.
TEST(ServiceTest, AHandlerThatPumpsItsOwnInboxHandlesEveryEventOnce) {
    class Pumping : public Service {
    public:
        using Service::Service;
        void onMessage(std::int32_t, std::string_view, std::string_view message, void*) override {
            handled += (handled.empty() ? "" : " ") + std::string(message);
            if (message != "1" || pumped) return;
            pumped = true;
            if (!pushAfterPump) push("4");
            processEvents();
            if (pushAfterPump) push("4");
            EXPECT_EQ(message, "1");
        }
        void push(const char* text) {
            ASSERT_TRUE(inbox.push(Event::messageEvent("main", "", text, nullptr, 0)));
        }
        bool pushAfterPump = false;
        bool pumped = false;
        std::string handled;
    };
    for (const bool after : {false, true}) {
        SCOPED_TRACE(after ? "4 pushed after the handler's pump" : "4 pushed before the handler's pump");
        Pumping service("s", 0, nullptr);
        service.pushAfterPump = after;
        for (const char* text : {"1", "2", "3"}) service.push(text);
        service.processEvents();
        service.push("5");
        service.processEvents();
        EXPECT_EQ(service.handled, "1 2 3 4 5");
        EXPECT_TRUE(service.inbox.empty());
    }
}

// A handler that throws, at the top or inside another handler's pump, takes its
// own event with it: every later event is still handled, once and in order, and
// the slots still come back to the writer.
TEST(ServiceTest, AHandlerThatThrowsLeavesTheInboxWorking) {
    class Throwing : public Service {
    public:
        using Service::Service;
        void onMessage(std::int32_t, std::string_view, std::string_view message, void*) override {
            handled.push_back(std::string(message));
            if (message == "throw") throw std::runtime_error("a handler failed");
            if (message != "outer") return;
            push("throw");
            try {
                processEvents();
            } catch (const std::runtime_error&) {
                ++caught;
            }
            push("after");
            processEvents();
        }
        bool push(std::string_view text) {
            return inbox.push(Event::messageEvent("main", "", text, nullptr, 0));
        }
        std::vector<std::string> handled;
        int caught = 0;
    };
    for (const bool nested : {false, true}) {
        SCOPED_TRACE(nested ? "thrown inside another handler's pump" : "thrown at the top");
        Throwing service("s", 0, nullptr);
        std::vector<std::string> expected;
        if (nested) {
            ASSERT_TRUE(service.push("outer"));
            ASSERT_TRUE(service.push("next"));
            service.processEvents();
            EXPECT_EQ(service.caught, 1);
            expected = {"outer", "next", "throw", "after"};
        } else {
            ASSERT_TRUE(service.push("throw"));
            ASSERT_TRUE(service.push("next"));
            EXPECT_THROW(service.processEvents(), std::runtime_error);
            service.processEvents();
            expected = {"throw", "next"};
        }
        EXPECT_EQ(service.handled, expected);
        // Rounds of a full ring: every push is taken, every event handled once.
        int refused = 0;
        for (int round = 0; round < 3; ++round) {
            for (int i = 0; i < 49; ++i) {
                const std::string text = "round " + std::to_string(round) + " event " + std::to_string(i);
                if (service.push(text))
                    expected.push_back(text);
                else
                    ++refused;
            }
            service.processEvents();
        }
        EXPECT_EQ(refused, 0);
        EXPECT_EQ(service.handled.size(), expected.size());
        EXPECT_TRUE(service.handled == expected);
        EXPECT_TRUE(service.inbox.empty());
    }
}

// A service on a thread of its own that no broker lists may delete itself at
// once, even before start() has returned on the thread that started it: that
// thread touches nothing of the service afterwards, and the service's thread is
// let go. Many starts, so that many services get there first; the count goes
// down after each delete.
TEST(ServiceTest, AServiceOnItsOwnThreadMayDeleteItselfAtOnce) {
    using Countdown = ::testsupport::Countdown;
    class Ending : public Service {
    public:
        explicit Ending(std::shared_ptr<Countdown> done)
            : Service("ending", 0, nullptr), done_(std::move(done)) {}
        void onIdle() override {
            const std::shared_ptr<Countdown> done = done_;
            delete this;
            done->countDown();
        }

    private:
        std::shared_ptr<Countdown> done_;
    };
    constexpr int kServices = 300;
    auto done = std::make_shared<Countdown>(kServices);
    for (int i = 0; i < kServices; ++i) (new Ending(done))->start();
    ASSERT_TRUE(done->wait(::testsupport::generousWait)) << done->left() << " services run on";
}

// An endpoint whose inbox the test reads itself.
class Probe : public Service {
public:
    using Service::Service;
    void onMessage(std::int32_t, std::string_view sender, std::string_view message, void*) override {
        received.push_back(std::string(sender) + ":" + std::string(message));
    }
    void onUserCommand(std::int32_t code, void*) override {
        received.push_back("command " + std::to_string(code));
    }
    std::vector<std::string> drain() {
        received.clear();
        processEvents();
        return received;
    }
    std::vector<std::string> received;
};

using Strings = std::vector<std::string>;

class MessageBrokerTest : public testsupport::EventManagerFixture {
protected:
    MessageBroker& broker() { return manager->messageBroker(); }
};

// A handler that, for one message, feeds its own inbox and pumps it a hundred
// times: each event is free of its slot once taken, so nothing is refused and
// nothing lost, whether the handler pushes into the inbox itself or the broker
// routes the events to it; every event is handled once, in order, and the first
// message's text lives until its handler returns.
TEST_F(MessageBrokerTest, AHandlerThatKeepsPumpingItsInboxLosesNoEvent) {
    constexpr int steps = 100;
    class Pumper : public Service {
    public:
        using Service::Service;
        void onMessage(std::int32_t, std::string_view, std::string_view message, void*) override {
            handled.push_back(std::string(message));
            if (message != first) return;
            for (int step = 0; step < steps; ++step) {
                feed(step);
                processEvents();
            }
            EXPECT_EQ(message, first) << "the first message's text changed under its handler";
        }
        static std::string textOf(int step) {
            return "event " + std::to_string(step) + " of the long handler";
        }
        const std::string first = "the first message, which keeps its handler busy";
        std::function<void(int)> feed;
        std::vector<std::string> handled;
        int refused = 0;
    };
    for (const bool throughBroker : {false, true}) {
        SCOPED_TRACE(throughBroker ? "routed by the broker" : "pushed into the inbox");
        Pumper service("s", 0, nullptr);
        broker().addEndpoint(&service);
        broker().enabled = true;
        auto send = [&](std::string_view text) {
            if (throughBroker) {
                manager->postEvent(Event::messageEvent("main", "s", std::string(text), nullptr, -1));
                manager->update();
            } else if (!service.inbox.push(
                           Event::messageEvent("main", "s", std::string(text), nullptr, -1))) {
                ++service.refused;
            }
        };
        service.feed = [&](int step) { send(Pumper::textOf(step)); };
        send(service.first);
        service.processEvents();

        std::vector<std::string> expected{service.first};
        for (int step = 0; step < steps; ++step) expected.push_back(Pumper::textOf(step));
        const std::string log = takeLog();
        int dropped = 0;
        for (std::size_t at = 0; (at = log.find("inbox full, event dropped", at)) != std::string::npos; ++at)
            ++dropped;
        EXPECT_EQ(service.handled.size(), expected.size());
        EXPECT_EQ(service.refused + dropped, 0);
        EXPECT_TRUE(service.handled == expected);
        EXPECT_TRUE(service.inbox.empty());
        broker().enabled = false;
    }
}

TEST_F(MessageBrokerTest, WithRoutingOffNothingMoves) {
    Probe a("a", 1, nullptr);
    broker().addEndpoint(&a);
    EXPECT_TRUE(broker().isIdle());
    a.sendMessage("", "hello", nullptr, 0);
    manager->postEvent(Event::messageEvent("main", "", "hi", nullptr, 0));
    manager->update();
    EXPECT_EQ(frameTypes(), std::vector{EventType::Message});
    EXPECT_TRUE(a.drain().empty());
    EXPECT_FALSE(a.outbox.empty());

    Worker worker("w", -1, nullptr);
    broker().addEndpoint(&worker);
    EXPECT_FALSE(broker().isIdle());
    EXPECT_EQ(broker().endpointCount(), 1u);
    EXPECT_EQ(broker().workerCount(), 1u);
}

TEST_F(MessageBrokerTest, MessagesGoByRecipientDomainAndSender) {
    Probe a("a", 0, nullptr), b("b", 0, nullptr), c("c", -1, nullptr);
    for (Probe* p : {&a, &b, &c}) broker().addEndpoint(p);
    broker().enabled = true;

    // From an endpoint: one event per endpoint per dispatch.
    a.sendMessage("", "to all but me", nullptr, 0);
    b.sendMessage("a", "to a only", nullptr, -1);
    manager->update();
    EXPECT_EQ(a.drain(), (Strings{"b:to a only"}));
    EXPECT_EQ(b.drain(), (Strings{"a:to all but me"}));
    EXPECT_EQ(c.drain(), (Strings{"a:to all but me"}));
    // Domain 0 also stays with the main thread; domain -1 does not.
    ASSERT_EQ(frameTypes(), std::vector{EventType::Message});
    EXPECT_EQ(manager->eventList[0].message, "to all but me");

    // From the main thread: domain > 0 stays in the frame list only; below 0 leaves it.
    manager->postEvent(Event::messageEvent("main", "", "main only", nullptr, 1));
    manager->postEvent(Event::messageEvent("main", "b", "for b", nullptr, -2));
    manager->postEvent(userCommand(4));
    manager->update();
    EXPECT_EQ(frameTypes(), (std::vector{EventType::Message, EventType::None, EventType::UserCommand}));
    EXPECT_EQ(a.drain(), (Strings{"command 4"}));
    EXPECT_EQ(b.drain(), (Strings{"main:for b", "command 4"}));
}

TEST_F(MessageBrokerTest, NegativeTasksGoToTheWorkersInTurn) {
    struct Counter : Worker {
        using Worker::Worker;
        std::atomic<int> tasks{0};
    };
    Counter w1("w1", -1, nullptr), w2("w2", -1, nullptr), w3("w3", -1, nullptr);
    for (Counter* w : {&w1, &w2, &w3}) broker().addEndpoint(w);
    broker().enabled = true;
    TaskDelegate task{nullptr, [](void*, Worker* worker, void*) { ++static_cast<Counter*>(worker)->tasks; }};
    for (int i = 0; i < 4; ++i) manager->postEvent(Event::taskEvent("main", "", task, nullptr, -1));
    manager->update();
    EXPECT_EQ(frameTypes(), std::vector<EventType>(4, EventType::None));
    for (Counter* w : {&w1, &w2, &w3}) w->processEvents();
    EXPECT_EQ(w1.tasks, 2);
    EXPECT_EQ(w2.tasks, 1);
    EXPECT_EQ(w3.tasks, 1);
}

TEST_F(MessageBrokerTest, ATaskWithNoWorkerForItRunsOnTheMainThread) {
    Probe a("a", 1, nullptr);
    broker().addEndpoint(&a);
    broker().enabled = true;
    int runs = 0;
    TaskDelegate task{&runs, [](void* c, Worker* worker, void*) {
                          EXPECT_EQ(worker, nullptr);
                          ++*static_cast<int*>(c);
                      }};
    manager->postEvent(Event::taskEvent("main", "", task, nullptr, -1));
    manager->update();
    EXPECT_EQ(runs, 1);
}

TEST_F(MessageBrokerTest, AnOutboxDrainsOneEventPerDispatchAndLogsReachTheMainThread) {
    Probe a("a", 1, nullptr);
    broker().addEndpoint(&a);
    broker().enabled = true;
    for (int i = 0; i < 4; ++i) a.send(userCommand(i));
    a.log(4, "from the service");
    for (int i = 0; i < 4; ++i) {
        manager->update();
        EXPECT_EQ(a.drain(), (Strings{"command " + std::to_string(i)}));
    }
    manager->update();  // the log line is collected and posted...
    EXPECT_EQ(takeLog(), "");
    manager->update();  // ...and written by the next update
    EXPECT_EQ(takeLog(), "[Error] from the service\n");
}

TEST_F(MessageBrokerTest, WorkersOnTheirOwnThreadsAnswerTheMainThread) {
    // Each task makes the worker send a message back; the main thread counts them.
    struct Replier : Worker {
        using Worker::Worker;
        void onTask(std::int32_t domain, std::string_view sender, TaskDelegate task, void* payload) override {
            Worker::onTask(domain, sender, task, payload);
            while (!sendMessage("", "done", payload, 1) && running) {
            }
        }
    };
    class Counter : public EventListener {
    public:
        using EventListener::EventListener;
        void onMessage(std::int32_t, std::string_view, std::string_view message, void*) override {
            if (message == "done") ++replies;
        }
        int replies = 0;
    };
    std::atomic<int> ran{0};
    TaskDelegate task{&ran, [](void* c, Worker*, void*) { ++*static_cast<std::atomic<int>*>(c); }};

    Replier w1("w1", -1, nullptr), w2("w2", -1, nullptr);
    broker().addEndpoint(&w1);
    broker().addEndpoint(&w2);
    broker().enabled = true;
    w1.start();
    w2.start();
    EXPECT_TRUE(w1.isRunning());
    Counter counter(manager.get(), nullptr);
    constexpr int tasks = 200;
    int queued = 0;
    // The main thread's loop runs until every reply is in, however little of
    // the machine the workers get.
    EXPECT_TRUE(::testsupport::waitUntil([&] { return counter.replies >= tasks; }, [&] {
        // Ten at a time keeps every ring below its limit.
        for (int i = 0; i < 10 && queued < tasks && queued - counter.replies < 20; ++i, ++queued)
            counter.queueTask(task, nullptr, -1);
        manager->update();
        counter.processEvents(true);
    })) << counter.replies << " replies of " << tasks;
    w1.stop();
    w2.stop();
    EXPECT_FALSE(w1.isRunning());
    EXPECT_EQ(ran, tasks);
    EXPECT_EQ(counter.replies, tasks);
}

// Texts between threads: a service keeps the texts of the messages the main
// thread sends it while the main thread's updates go on, and workers answer each
// task with a text made on the spot (under ThreadSanitizer too).
TEST_F(MessageBrokerTest, TextsReachOtherThreadsIntact) {
    class Keeper : public Service {
    public:
        using Service::Service;
        ~Keeper() override {
            if (isRunning()) stop();
        }
        void onMessage(std::int32_t, std::string_view, std::string_view message, void*) override {
            received.push_back(std::string(message));
            count.store(received.size(), std::memory_order_release);
        }
        Strings received;  // read once the thread has ended
        std::atomic<std::size_t> count{0};
    };
    struct Replier : Worker {
        using Worker::Worker;
        ~Replier() override {
            if (isRunning()) stop();
        }
        void onTask(std::int32_t domain, std::string_view sender, TaskDelegate task, void* payload) override {
            Worker::onTask(domain, sender, task, payload);
            const std::string text = "task done by " + name + ", reply " + std::to_string(replies++);
            while (!sendMessage("", text, payload, 1) && running) {
            }
        }
        int replies = 0;
    };
    class Counter : public EventListener {
    public:
        using EventListener::EventListener;
        void onMessage(std::int32_t, std::string_view, std::string_view message, void*) override {
            if (message.starts_with("task done by w") && message.find(", reply ") != std::string_view::npos)
                ++replies;
            else
                wrong.push_back(std::string(message));
        }
        int replies = 0;
        Strings wrong;
    };
    TaskDelegate task{nullptr, [](void*, Worker*, void*) {}};

    Keeper keeper("keeper", -1, nullptr);
    Replier w1("w1", -1, nullptr), w2("w2", -1, nullptr);
    for (Endpoint* e : std::initializer_list<Endpoint*>{&keeper, &w1, &w2}) broker().addEndpoint(e);
    broker().enabled = true;
    keeper.start();
    w1.start();
    w2.start();
    Counter counter(manager.get(), nullptr);
    constexpr int tasks = 200;
    constexpr std::size_t messages = 200;
    Strings sent;
    int queued = 0;
    EXPECT_TRUE(::testsupport::waitUntil(
        [&] { return counter.replies >= tasks && keeper.count >= messages; },
        [&] {
            for (int i = 0; i < 10 && queued < tasks && queued - counter.replies < 20; ++i, ++queued)
                counter.queueTask(task, nullptr, -1);
            if (sent.size() < messages && sent.size() - keeper.count < 20) {
                sent.push_back("message " + std::to_string(sent.size()) + " for the keeper thread");
                counter.sendMessage("keeper", sent.back(), nullptr, -1);
            }
            manager->update();
            counter.processEvents(true);
        }))
        << counter.replies << " replies, " << keeper.count << " messages kept";
    keeper.stop();
    w1.stop();
    w2.stop();
    EXPECT_EQ(counter.replies, tasks);
    EXPECT_EQ(counter.wrong, Strings{});
    EXPECT_EQ(keeper.received, sent);
}

// The texts of an event travel with it: a temporary of the sender, the event
// manager's frame storage (reused one update later) or another thread's strings
// may change or go before the receiver handles the event.
TEST_F(MessageBrokerTest, TextsTravelWithTheirEvents) {
    Probe a("a", 0, nullptr), b("b", 0, nullptr);
    broker().addEndpoint(&a);
    broker().addEndpoint(&b);
    broker().enabled = true;
    class MainListener : public EventListener {
    public:
        using EventListener::EventListener;
        void onMessage(std::int32_t, std::string_view sender, std::string_view message, void*) override {
            received.push_back(std::string(sender) + ":" + std::string(message));
        }
        Strings received;
    } main(manager.get(), nullptr);

    // Temporaries, gone when the call returns; the broker reads them updates later.
    a.log(4, std::string("a log line made ") + "on the spot");
    a.send(userCommand(1));  // queued behind the log line: collected one update later
    b.sendMessage(std::string("a"), std::string("a message made ") + "on the spot", nullptr, -1);
    b.send(userCommand(2));
    b.sendMessage(std::string(), std::string("a message for the main ") + "thread", nullptr, 1);
    manager->update();
    EXPECT_EQ(a.drain(), (Strings{"b:a message made on the spot"}));
    manager->update();
    EXPECT_EQ(takeLog(), "[Error] a log line made on the spot\n");
    EXPECT_EQ(a.drain(), (Strings{"command 1", "command 2"}));
    EXPECT_EQ(b.drain(), (Strings{"command 1", "command 2"}));
    manager->update();
    main.processEvents(true);
    EXPECT_EQ(main.received, (Strings{"b:a message for the main thread"}));

    // Texts routed from the main thread live in the frame's storage, which the
    // next updates reuse; the handler runs two updates later.
    const char* texts[] = {"first message text", "SECOND MESSAGE TEXT", "THIRD MESSAGE TEXT"};
    for (const char* text : texts) {
        manager->postEvent(Event::messageEvent("main", "b", std::string(text), nullptr, -1));
        manager->update();
    }
    EXPECT_EQ(b.drain(),
              (Strings{"main:first message text", "main:SECOND MESSAGE TEXT", "main:THIRD MESSAGE TEXT"}));
}

// A service that ends itself on a "quit" message, as its loop runs it: the
// game's main loop (each frame the event manager updates, the broker routes the
// frame's messages, the game pumps the service) or the service's own thread. It
// is deleted at the top of the pump, from inside a handler's pump one or two
// levels down, or from its idle hook. Nothing of it is touched afterwards (the
// sanitizers watch the inbox, the texts of each level and the depth count), no
// event after "quit" is handled, and the broker routes on without it.
// Counts the threads that have ended after touching threadEnd: a thread's
// thread_local objects are destroyed after everything the thread ran.
std::atomic<int> threadsEnded{0};
struct ThreadEnd {
    ~ThreadEnd() { threadsEnded.fetch_add(1, std::memory_order_release); }
};
thread_local ThreadEnd threadEnd;

TEST_F(MessageBrokerTest, AServiceThatDeletesItselfEndsItsLoopThere) {
    // What the game keeps outside the service: its pointer to it (cleared by
    // the service's destructor) and the record of what was handled.
    struct Outside {
        Strings handled;
        Service* service = nullptr;
    };
    class Quitter : public Service {
    public:
        explicit Quitter(Outside& outside) : Service("quitter", 0, nullptr), outside_(outside) {}
        ~Quitter() override {
            if (isRunning()) stop();
            outside_.handled.push_back("deleted");
            outside_.service = nullptr;
        }
        void onMessage(std::int32_t, std::string_view, std::string_view message, void*) override {
            (void)&threadEnd;
            Outside& outside = outside_;
            outside.handled.push_back(std::string(message));
            if (message == "quit") {
                delete this;
            } else if (message == "quit when idle") {
                quitWhenIdle_ = true;
            } else if (message == "pump") {
                processEvents();
                outside.handled.push_back(outside.service == nullptr ? "gone under the pump"
                                                                     : "back from the pump");
            }
        }
        void onIdle() override {
            if (quitWhenIdle_) delete this;
        }

    private:
        Outside& outside_;
        bool quitWhenIdle_ = false;
    };
    struct Case {
        const char* name;
        Strings sent;
        Strings handled;
        bool mainLoopToo;  // only the service's own loop goes idle
    };
    const Case cases[] = {
        {"at the top", {"a", "quit", "b"}, {"a", "quit", "deleted"}, true},
        {"one pump down",
         {"a", "pump", "quit", "b"},
         {"a", "pump", "quit", "deleted", "gone under the pump"},
         true},
        {"two pumps down",
         {"pump", "pump", "quit", "b"},
         {"pump", "pump", "quit", "deleted", "gone under the pump", "gone under the pump"},
         true},
        {"from the idle hook", {"a", "quit when idle"}, {"a", "quit when idle", "deleted"}, false},
    };
    Probe other("other", 0, nullptr);
    broker().addEndpoint(&other);
    broker().enabled = true;
    for (const Case& c : cases)
        for (const bool ownThread : {false, true}) {
            if (!ownThread && !c.mainLoopToo) continue;
            const std::string name = std::string(c.name) + (ownThread ? ", own thread" : ", main loop");
            SCOPED_TRACE(name);
            Outside outside;
            auto* service = new Quitter(outside);
            outside.service = service;
            if (ownThread) {
                // Nothing else touches a service on its own thread: the test fills
                // its inbox (held back until all is in) and waits for the thread to end.
                const int ended = threadsEnded.load();
                service->enabled = false;
                service->start();
                for (const std::string& text : c.sent)
                    ASSERT_TRUE(
                        service->inbox.push(Event::messageEvent("main", "quitter", text, nullptr, -1)));
                service->enabled = true;
                ::testsupport::waitUntil([&] { return threadsEnded.load(std::memory_order_acquire) != ended; },
                                         [] { std::this_thread::yield(); });
                ASSERT_GT(threadsEnded.load(std::memory_order_acquire), ended)
                    << "the service's thread runs on";
            } else {
                broker().addEndpoint(service);
                for (const std::string& text : c.sent)
                    manager->postEvent(Event::messageEvent("main", "quitter", text, nullptr, -1));
                for (int frame = 0; frame < 3; ++frame) {
                    manager->update();
                    if (outside.service != nullptr) outside.service->processEvents();
                }
                EXPECT_EQ(broker().endpointCount(), 1u);
            }
            EXPECT_EQ(outside.service, nullptr);
            EXPECT_EQ(outside.handled, c.handled);
            // The broker routes on to the endpoint that stays.
            manager->postEvent(Event::messageEvent("main", "", "after " + name, nullptr, -1));
            manager->update();
            EXPECT_EQ(other.drain(), Strings{"main:after " + name});
        }
}

TEST_F(MessageBrokerTest, AnEndpointDeletedFirstLeavesItsBroker) {
    // Deleted before the next dispatch: routing reaches only the living.
    auto* gone = new Probe("gone", 0, nullptr);
    auto* goneWorker = new Worker("gone worker", -1, nullptr);
    Probe stays("stays", 0, nullptr);
    broker().addEndpoint(gone);
    broker().addEndpoint(goneWorker);
    broker().addEndpoint(&stays);
    broker().addEndpoint(&stays);  // once is enough
    gone->send(userCommand(9));
    delete gone;
    delete goneWorker;
    EXPECT_EQ(broker().endpointCount(), 1u);
    EXPECT_EQ(broker().workerCount(), 0u);
    broker().enabled = true;
    manager->postEvent(Event::messageEvent("main", "", "to everyone", nullptr, -1));
    manager->postEvent(userCommand(3));
    manager->update();
    EXPECT_EQ(stays.drain(), (Strings{"main:to everyone", "command 3"}));

    // Deleted by a task the main thread runs in the middle of a dispatch that
    // already holds the endpoint's outbox event: that event goes with it.
    auto* doomed = new Probe("doomed", 0, nullptr);
    broker().addEndpoint(doomed);
    doomed->sendMessage("stays", "from the doomed", nullptr, -1);
    const TaskDelegate deleteIt{&doomed, [](void* c, Worker*, void*) {
                                    delete *static_cast<Probe**>(c);
                                    *static_cast<Probe**>(c) = nullptr;
                                }};
    manager->postEvent(Event::taskEvent("main", "", deleteIt, nullptr, -1));
    manager->update();
    EXPECT_EQ(doomed, nullptr);
    EXPECT_EQ(broker().endpointCount(), 1u);
    EXPECT_TRUE(stays.drain().empty());

    // The broker deleted first: the endpoint it knew is deleted later in peace.
    auto* late = new Probe("late", 0, nullptr);
    broker().addEndpoint(late);
    manager.reset();
    delete late;
}

}  // namespace
}  // namespace corvale
