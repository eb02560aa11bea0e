#pragma once
// Messaging between threads with engine events.
//
// An Endpoint is an event dispatcher with two rings: its inbox, written by the
// broker on the main thread and read by the endpoint's thread, and its outbox,
// written by the endpoint's thread and read by the broker. A Service is an
// endpoint with a thread of its own that handles its inbox without pause; a
// Worker is a service that runs the tasks it receives. The MessageBroker, made
// by the event manager, moves events between the manager's lists and the
// endpoints once per update; its routing is off until `enabled` is set.
//
// The texts an event carries travel with it: a ring copies them into storage of
// the slot the event takes; a service moves each event of its inbox, texts and
// all, into storage of its own before handling it, and the broker routes an
// outbox event where it lies before giving its slot back; events the broker
// hands to the main thread have their texts copied into the event manager's
// frame storage. So a sender's temporary, the main thread's reused frame storage
// or the other thread never change a text under its reader.
//
// The broker does not own its endpoints: an endpoint leaves its broker when it
// is deleted, and a broker deleted first lets its endpoints go. Endpoints join,
// leave and, while registered, are deleted on the main thread, as the broker
// runs there.

#include <corvale/core/eventlistener.h>

#include <ostrel/container/array.h>
#include <ostrel/memory/listed.h>
#include <ostrel/memory/owner.h>
#include <ostrel/thread/thread.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

namespace corvale {

// A ring of 50 event slots that holds at most 49 events, for exactly one
// writing thread and one reading thread. A full ring drops the new event.
//
// Each slot keeps a copy of its event's texts. The reader either handles the
// oldest event where it lies (front) and gives its slot back afterwards
// (popFront), so that its texts stay put until then, or takes it out with its
// texts (pop), which gives the slot back at once. A slot's text storage grows to
// the longest texts it has carried and is reused, so a ring allocates nothing
// once warm.
class EventRing {
public:
    static constexpr std::uint32_t slots = 50;

    // A copy of the event and of its texts; false (and the event dropped) when
    // the ring is full. Writer thread only.
    bool push(const Event& event);
    // The oldest event, null when the ring is empty; it and its texts stay valid
    // until popFront. Reader thread only.
    const Event* front() const;
    // Gives the oldest event's slot back to the writer. Reader thread only.
    void popFront();
    // Takes the oldest event out: `event` becomes a copy of it whose texts lie in
    // `texts`, and its slot goes back to the writer at once. False when the ring
    // is empty. Reader thread only.
    bool pop(Event& event, std::string& texts);
    // No event waiting.
    bool empty() const;

private:
    std::array<Event, slots> events_{};
    std::array<std::string, slots> texts_{};  // the texts of each slot's event
    // Each index is written by one side only; the release store after the copy
    // and the acquire load before the read hand the slot over.
    std::atomic<std::uint32_t> head_{0};  // next slot to write
    std::atomic<std::uint32_t> tail_{0};  // next slot to read
};

class MessageBroker;

class Endpoint : public EventDispatcher {
public:
    Endpoint(std::string_view name, std::int32_t domain, ostrel::Owner* owner);
    // Leaves its broker.
    ~Endpoint() override;

    // A copy of the event onto the outbox; false when it is full.
    virtual bool send(const Event& event) = 0;
    // A Message from this endpoint onto the outbox.
    virtual bool sendMessage(std::string_view recipient, std::string_view message, void* payload,
                             std::int32_t domain) = 0;
    // A Task from this endpoint onto the outbox.
    virtual bool queueTask(TaskDelegate task, void* payload, std::int32_t domain) = 0;
    // A Log line that the main thread writes.
    virtual void log(std::int32_t level, std::string_view text) = 0;
    // Handles every event of the inbox, oldest first. A handler may call it
    // again, any number of times: every event is still handled once, in order,
    // and its texts stay valid until its handler returns. An event's slot is free
    // before its handler runs; a handler that throws takes only its own event
    // with it.
    virtual void processEvents() = 0;

    EventRing inbox;
    EventRing outbox;
    std::atomic<bool> enabled{true};

private:
    friend class MessageBroker;
    MessageBroker* broker_ = nullptr;  // the broker it is registered with
};

// A handler (or onIdle) may delete its service, directly or from inside a pump
// of the inbox, however deep: every level of processEvents, and run, then return
// at once without touching the service, and the event's texts are gone with it.
// A handler that pumps the inbox and goes on afterwards watches the service
// across the pump:
//     ostrel::HolderWatch watch(*this);
//     processEvents();
//     if (watch.holderGone()) return;
// It is deleted on the thread that pumps it, and only where no other thread
// still uses it: a service pumped by the main thread may delete itself at any
// time; a service on a thread of its own may not while it is registered with a
// broker (the broker reads it on the main thread without a lock): it ends its
// loop with stop() and lets the main thread delete it, told by a message of a
// domain above 0, which the broker hands to the main thread. A service on a
// thread of its own that no broker lists and that was made without an owner
// (whose list would change under the owner's thread) may delete itself at any
// moment, even before start() has returned on the thread that started it; no
// other thread touches it once it may (isRunning, stop and its destructor
// included), and its thread is let go to end when run returns.
class Service : public Endpoint, public ostrel::ListHolder {
public:
    Service(std::string_view name, std::int32_t domain, ostrel::Owner* owner);
    // Stops the thread first when it runs (from the thread itself, it only asks
    // the loop to end). The thread calls the object's virtual operations until
    // it has ended, so a subclass that overrides any of them stops the service
    // in its own destructor (as Worker does): by the time this one runs, the
    // subclass's part is gone.
    ~Service() override;

    bool send(const Event& event) override;
    bool sendMessage(std::string_view recipient, std::string_view message, void* payload,
                     std::int32_t domain) override;
    bool queueTask(TaskDelegate task, void* payload, std::int32_t domain) override;
    void log(std::int32_t level, std::string_view text) override;
    void processEvents() override;

    // Starts the thread unless it runs.
    virtual void start();
    // The thread's body: handles the inbox and calls onIdle until stopped.
    virtual void run();
    virtual void onIdle() {}
    // Asks the thread to end and waits for it.
    virtual void stop();

    bool isRunning() const { return thread_.isRunning(); }

    std::atomic<bool> running{false};

protected:
    // A service lists nothing; it is a holder only to be watched.
    void forgetListed(ostrel::Listed&) override {}

private:
    ostrel::Thread thread_;
    // How many processEvents calls are under way on the reading thread, and the
    // text storage of the event each of them handles (a deque: an outer call's
    // storage stays in place while an inner call adds its own).
    std::uint32_t pumpDepth_ = 0;
    std::deque<std::string> held_;
};

class Worker : public Service {
public:
    using Service::Service;
    ~Worker() override;
    // Runs the task with this worker.
    void onTask(std::int32_t domain, std::string_view sender, TaskDelegate task, void* payload) override;
};

class MessageBroker : public ostrel::Owner {
public:
    static constexpr std::uint32_t bufferSize = 1024;

    // Made by the event manager, which owns it.
    explicit MessageBroker(EventManager& eventManager);
    // Lets its endpoints go.
    ~MessageBroker() override;

    // A Worker joins the workers, anything else the endpoints. An endpoint is
    // registered with one broker once: it leaves another broker first.
    virtual void addEndpoint(Endpoint* endpoint);
    // Routing off and no worker: the event manager runs tasks itself.
    virtual bool isIdle();
    // Moves this update's events between the event manager and the endpoints.
    virtual void dispatch();

    std::uint32_t endpointCount() const { return endpoints_.length(); }
    std::uint32_t workerCount() const { return workers_.length(); }

    bool enabled = false;

private:
    friend class Endpoint;

    // An event of one dispatch and the endpoint whose outbox still holds it
    // (null for an event of the event manager's list).
    struct Collected {
        Event event;
        Endpoint* source = nullptr;
    };

    void collect(const Event& event, Endpoint* source);
    void route(const Event& event);
    // Forgets the endpoint, and drops the events of this dispatch that its
    // outbox holds.
    void remove(Endpoint* endpoint);

    EventManager& eventManager_;
    std::array<Collected, bufferSize>* buffer_;
    std::uint32_t count_ = 0;
    ostrel::Array<Endpoint*> endpoints_;
    ostrel::Array<Worker*> workers_;
    std::uint64_t nextWorker_ = 0;
};

}  // namespace corvale
