// Messaging: event rings, services and workers on their own threads, and the
// broker's routing. Also built into the ThreadSanitizer program.

#include <corvale/core/messaging.h>

#include "support/event_fixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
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
    Event out;
    EXPECT_FALSE(ring.pop(out));
    for (int round = 0; round < 3; ++round) {  // wraps around
        for (int i = 0; i < 49; ++i) EXPECT_TRUE(ring.push(userCommand(i)));
        EXPECT_FALSE(ring.push(userCommand(49)));
        for (int i = 0; i < 49; ++i) {
            ASSERT_TRUE(ring.pop(out));
            EXPECT_EQ(out.userCode, i);
        }
        EXPECT_TRUE(ring.empty());
    }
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
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (ran < 10 && std::chrono::steady_clock::now() < limit) std::this_thread::yield();
        EXPECT_EQ(ran, 10);
        EXPECT_TRUE(worker.isRunning());
    }
    EXPECT_EQ(ran, 10);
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
    for (int pass = 0; pass < 1000000 && counter.replies < tasks; ++pass) {
        // Ten at a time keeps every ring below its limit.
        for (int i = 0; i < 10 && queued < tasks && queued - counter.replies < 20; ++i, ++queued)
            counter.queueTask(task, nullptr, -1);
        manager->update();
        counter.processEvents(true);
    }
    w1.stop();
    w2.stop();
    EXPECT_FALSE(w1.isRunning());
    EXPECT_EQ(ran, tasks);
    EXPECT_EQ(counter.replies, tasks);
}

}  // namespace
}  // namespace corvale
