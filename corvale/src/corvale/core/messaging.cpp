#include <corvale/core/messaging.h>

#include <corvale/core/logger.h>

#include <ostrel/memory/memory.h>

namespace corvale {

namespace {

// `to` becomes a copy of `from` whose texts lie in `storage`. A text that is
// empty keeps no place there.
void copyWithTexts(const Event& from, Event& to, std::string& storage) {
    to = from;
    storage.clear();
    to.forEachText([&](std::string_view& text) { storage.append(text); });
    std::size_t at = 0;
    to.forEachText([&](std::string_view& text) {
        if (!text.empty()) text = std::string_view(storage).substr(at, text.size());
        at += text.size();
    });
}

}  // namespace

bool EventRing::push(const Event& event) {
    const std::uint32_t head = head_.load(std::memory_order_relaxed);
    const std::uint32_t next = (head + 1) % slots;
    if (next == tail_.load(std::memory_order_acquire)) return false;
    copyWithTexts(event, events_[head], texts_[head]);
    head_.store(next, std::memory_order_release);
    return true;
}

const Event* EventRing::front() const {
    const std::uint32_t tail = tail_.load(std::memory_order_relaxed);
    return tail == head_.load(std::memory_order_acquire) ? nullptr : &events_[tail];
}

void EventRing::popFront() {
    const std::uint32_t tail = tail_.load(std::memory_order_relaxed);
    if (tail != head_.load(std::memory_order_acquire))
        tail_.store((tail + 1) % slots, std::memory_order_release);
}

bool EventRing::pop(Event& event, std::string& texts) {
    const Event* oldest = front();
    if (oldest == nullptr) return false;
    copyWithTexts(*oldest, event, texts);
    popFront();
    return true;
}

bool EventRing::empty() const {
    return tail_.load(std::memory_order_acquire) == head_.load(std::memory_order_acquire);
}

Endpoint::Endpoint(std::string_view endpointName, std::int32_t endpointDomain, ostrel::Owner* owner)
    : EventDispatcher(owner) {
    name = endpointName;
    domain = endpointDomain;
}

Endpoint::~Endpoint() {
    if (broker_ != nullptr) broker_->remove(this);
}

Service::Service(std::string_view name, std::int32_t domain, ostrel::Owner* owner)
    : Endpoint(name, domain, owner), thread_([this] { run(); }) {}

Service::~Service() {
    if (thread_.isRunning()) stop();
}

bool Service::send(const Event& event) {
    return outbox.push(event);
}

bool Service::sendMessage(std::string_view recipient, std::string_view message, void* payload,
                          std::int32_t messageDomain) {
    return send(Event::messageEvent(name, recipient, message, payload, messageDomain));
}

bool Service::queueTask(TaskDelegate task, void* payload, std::int32_t taskDomain) {
    return send(Event::taskEvent(name, {}, task, payload, taskDomain));
}

void Service::log(std::int32_t level, std::string_view text) {
    Event event;
    event.type = EventType::Log;
    event.logLevel = level;
    event.message = text;
    if (!send(event)) logger::logWarning("Service \"", name, "\": outbox full, log line dropped");
}

void Service::processEvents() {
    if (!enabled.load(std::memory_order_relaxed)) return;
    // A handler may delete this service: then nothing of it is touched again.
    const ostrel::HolderWatch watch(*this);
    // Each event leaves its slot, texts and all, before its handler runs: the
    // slot is free at once, so a handler that pumps the inbox again, however
    // often, handles only the events after its own and never fills the ring with
    // events already handled. Every level of pumping keeps its own text storage,
    // so an outer handler's texts stay put; the storage is kept for next time.
    if (held_.size() <= pumpDepth_) held_.emplace_back();
    std::string& texts = held_[pumpDepth_];
    // Left on every road out, a throwing handler's too.
    ++pumpDepth_;
    struct Level {
        std::uint32_t& depth;
        const ostrel::HolderWatch& watch;
        ~Level() {
            if (!watch.holderGone()) --depth;
        }
    } level{pumpDepth_, watch};
    Event event;
    while (inbox.pop(event, texts)) {
        processEvent(event, true);
        if (watch.holderGone()) return;
    }
}

void Service::start() {
    if (thread_.isRunning()) return;
    running.store(true);
    if (!thread_.start()) running.store(false);
}

void Service::run() {
    const ostrel::HolderWatch watch(*this);
    while (running.load(std::memory_order_acquire)) {
        processEvents();
        if (watch.holderGone()) return;
        onIdle();
        if (watch.holderGone()) return;
    }
}

void Service::stop() {
    running.store(false, std::memory_order_release);
    thread_.join();
}

Worker::~Worker() {
    if (isRunning()) stop();
}

void Worker::onTask(std::int32_t, std::string_view, TaskDelegate task, void* payload) {
    task(this, payload);
}

MessageBroker::MessageBroker(EventManager& eventManager)
    : Owner(&eventManager),
      eventManager_(eventManager),
      buffer_(ostrel::memory::New<std::array<Collected, bufferSize>>()) {}

MessageBroker::~MessageBroker() {
    for (Endpoint* endpoint : endpoints_) endpoint->broker_ = nullptr;
    for (Worker* worker : workers_) worker->broker_ = nullptr;
    ostrel::memory::Delete(buffer_);
    endpoints_.free();
    workers_.free();
}

void MessageBroker::addEndpoint(Endpoint* endpoint) {
    if (endpoint == nullptr || endpoint->broker_ == this) return;
    if (endpoint->broker_ != nullptr) endpoint->broker_->remove(endpoint);
    endpoint->broker_ = this;
    if (auto* worker = dynamic_cast<Worker*>(endpoint))
        workers_.append(worker);
    else
        endpoints_.append(endpoint);
}

void MessageBroker::remove(Endpoint* endpoint) {
    // By its own destructor a worker is no longer known as one: look in both lists.
    if (!endpoints_.removeFirst(endpoint)) {
        for (std::uint32_t i = 0; i < workers_.length(); ++i)
            if (static_cast<Endpoint*>(workers_[i]) == endpoint) {
                workers_.removeAt(i);
                break;
            }
    }
    endpoint->broker_ = nullptr;
    // Left in the middle of a dispatch (a task the main thread ran deleted it).
    for (std::uint32_t i = 0; i < count_; ++i) {
        Collected& entry = (*buffer_)[i];
        if (entry.source != endpoint) continue;
        entry.event.type = EventType::None;
        entry.source = nullptr;
    }
}

bool MessageBroker::isIdle() {
    return !enabled && workers_.length() == 0;
}

void MessageBroker::collect(const Event& event, Endpoint* source) {
    if (count_ < bufferSize) (*buffer_)[count_++] = {event, source};
}

void MessageBroker::dispatch() {
    if (!enabled) return;
    count_ = 0;

    // This update's events, except those that stay with the main thread.
    for (std::uint32_t i = 0; i < eventManager_.numEvents && count_ < bufferSize; ++i) {
        Event& event = eventManager_.eventList[i];
        if (event.type == EventType::None || event.type == EventType::Log) continue;
        if (event.type == EventType::Message && event.domain > 0) continue;
        if (event.type == EventType::Task && event.domain >= 0) continue;
        collect(event, nullptr);
        // Messages and tasks now travel with the broker; no handler sees the empty kind.
        if (event.type == EventType::Message || event.type == EventType::Task) event.type = EventType::None;
    }
    // The oldest event of each outbox, one per endpoint per dispatch; it stays in
    // its slot, with its texts, until it has been routed.
    auto takeFrom = [this](Endpoint* endpoint) {
        if (count_ >= bufferSize) return;
        if (const Event* event = endpoint->outbox.front()) collect(*event, endpoint);
    };
    for (Endpoint* endpoint : endpoints_) takeFrom(endpoint);
    for (Worker* worker : workers_) takeFrom(worker);

    for (std::uint32_t i = 0; i < count_; ++i) {
        route((*buffer_)[i].event);
        if (Endpoint* source = (*buffer_)[i].source) source->outbox.popFront();
    }
    count_ = 0;
}

void MessageBroker::route(const Event& event) {
    auto pushTo = [](Endpoint* endpoint, const Event& e) {
        if (!endpoint->inbox.push(e))
            logger::logWarning("Endpoint \"", endpoint->name, "\": inbox full, event dropped");
    };
    switch (event.type) {
        case EventType::Task:
            if (event.domain >= 0) {
                eventManager_.addEventAndTexts(event);
            } else if (workers_.length() == 0) {
                // No worker to take it: the main thread runs it now.
                event.task(nullptr, event.payload);
            } else {
                pushTo(workers_[nextWorker_ % workers_.length()], event);
                ++nextWorker_;
            }
            break;
        case EventType::Message:
            if (event.domain > 0) {
                eventManager_.addEventAndTexts(event);
                break;
            }
            for (Endpoint* endpoint : endpoints_) {
                const bool addressed = event.recipient.empty()
                                           ? std::string_view(endpoint->name) != event.sender
                                           : std::string_view(endpoint->name) == event.recipient;
                if (addressed) pushTo(endpoint, event);
            }
            if (event.domain == 0) eventManager_.addEventAndTexts(event);
            break;
        case EventType::Log:
            eventManager_.postEvent(event);
            break;
        case EventType::None:  // dropped with the endpoint that sent it
            break;
        default:
            for (Endpoint* endpoint : endpoints_) pushTo(endpoint, event);
            break;
    }
}

}  // namespace corvale
