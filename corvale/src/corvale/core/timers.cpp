#include <corvale/core/timers.h>

#include <corvale/core/logger.h>

#include <ostrel/core/numeric.h>

#include <algorithm>

namespace corvale {

TimerTable::TimerTable(std::uint32_t maxTimers, TimerBackend backend, TimerEventSink sink)
    : records_(maxTimers == 0 ? defaultMaxTimers : maxTimers), backend_(backend), sink_(sink) {
    for (std::size_t i = 0; i < records_.size(); ++i) {
        records_[i].table = this;
        records_[i].index = std::int64_t(i);
    }
}

TimerTable::~TimerTable() {
    stopAll();
}

void TimerTable::release(TimerData& record) {
    record.inUse = false;
    record.id = 0;
    record.userCode = 0;
    record.repeat = false;
}

TimerData* TimerTable::takeToken() {
    if (!freeTokens_.empty()) {
        TimerData* token = freeTokens_.back();
        freeTokens_.pop_back();
        return token;
    }
    TimerData& token = tokens_.emplace_back();
    token.table = this;
    // Room to hand every token back later without allocating on SDL's thread.
    freeTokens_.reserve(tokens_.size());
    return &token;
}

SDL_TimerID TimerTable::addTimer(double seconds, std::int32_t userCode, bool repeat) {
    SDL_TimerID id = 0;
    {
        std::lock_guard lock(mutex_);
        if (count_ >= records_.size() || stopped_ || backend_.addTimer == nullptr) {
            if (count_ >= records_.size()) logger::logError("Maximum timers count reached");
            return 0;
        }
        TimerData* record = nullptr;
        for (std::size_t i = records_.size(); i-- > 0;) {
            if (!records_[i].inUse) {
                record = &records_[i];
                break;
            }
        }
        if (record == nullptr) return 0;
        record->id = 0;
        record->userCode = userCode;
        record->repeat = repeat;
        record->inUse = true;
        ++record->arm;
        TimerData* token = takeToken();
        token->index = record->index;
        token->arm = record->arm;
        // A timer shorter than a millisecond would be 0 ms, which SDL cannot repeat.
        const std::uint32_t interval =
            std::max<std::uint32_t>(1, ostrel::saturatingCast<std::uint32_t>(seconds * 1000.0));
        // The lock is held until the id is stored: a callback that comes at once
        // waits for it.
        id = backend_.addTimer(interval, &TimerTable::sdlTimerCallback, token);
        if (id > 0) {
            record->id = id;
            ++count_;
        } else {
            release(*record);
            freeTokens_.push_back(token);  // SDL kept nothing
        }
    }
    logger::logInfo("Timer ID: ", id);
    return id > 0 ? id : 0;
}

bool TimerTable::removeTimer(SDL_TimerID id) {
    if (id == 0) return false;
    std::lock_guard lock(mutex_);
    for (TimerData& record : records_) {
        if (record.inUse && record.id == id) {
            release(record);
            --count_;
            return backend_.removeTimer != nullptr && backend_.removeTimer(id) == SDL_TRUE;
        }
    }
    return false;
}

std::uint32_t TimerTable::timerCount() const {
    std::lock_guard lock(mutex_);
    return count_;
}

bool TimerTable::onTimerFired(std::int64_t index) {
    std::lock_guard lock(mutex_);
    if (index < 0 || std::size_t(index) >= records_.size()) return false;
    return fire(records_[std::size_t(index)]);
}

bool TimerTable::onArmFired(TimerData& token) {
    std::lock_guard lock(mutex_);
    TimerData& record = records_[std::size_t(token.index)];
    // A token that no longer matches belongs to a timer removed meanwhile.
    if (record.arm == token.arm && fire(record)) return true;
    // The callback returns 0: SDL drops this timer, and with it the token.
    freeTokens_.push_back(&token);
    return false;
}

bool TimerTable::fire(TimerData& record) {
    if (stopped_ || !record.inUse || record.id == 0) return false;  // removed meanwhile
    if (sink_.post != nullptr) sink_.post(sink_.context, record.id, record.userCode);
    if (record.repeat) return true;
    // A one-shot timer ends by the callback's return value of 0.
    release(record);
    --count_;
    return false;
}

void TimerTable::stopAll() {
    std::lock_guard lock(mutex_);
    stopped_ = true;
    for (TimerData& record : records_) {
        if (!record.inUse) continue;
        if (record.id > 0 && backend_.removeTimer != nullptr) backend_.removeTimer(record.id);
        release(record);
    }
    count_ = 0;
}

Uint32 SDLCALL TimerTable::sdlTimerCallback(Uint32 interval, void* param) noexcept {
    auto* token = static_cast<TimerData*>(param);
    return token->table->onArmFired(*token) ? interval : 0;
}

}  // namespace corvale
