#include <corvale/core/timers.h>

#include <corvale/core/logger.h>

#include <ostrel/core/numeric.h>

#include <algorithm>
#include <mutex>

namespace corvale {

namespace {

static_assert(sizeof(void*) >= 8, "a token packs two 32-bit numbers into SDL's parameter");

// The lock of every table's records and of the list of live tables. Recursive:
// the fired hook runs under it and calls onTimerFired.
std::recursive_mutex& timerLock() {
    static std::recursive_mutex lock;
    return lock;
}

// Under the lock.
TimerTable* firstTable = nullptr;
std::uint32_t lastArm = 0;

std::uint32_t nextArm() {
    if (++lastArm == 0) ++lastArm;  // 0 stands for a record never armed
    return lastArm;
}

void* tokenOf(const TimerData& record) {
    return reinterpret_cast<void*>(std::uintptr_t(record.arm) << 32 |
                                   std::uintptr_t(std::uint32_t(record.index)));
}

}  // namespace

std::uint32_t TimerTable::acceptedCount(std::uint64_t requested, std::uint32_t fallback) {
    if (requested == 0) return defaultMaxTimers;
    if (requested <= maxTimersLimit) return std::uint32_t(requested);
    logger::logError("Maximum timers count ", requested, " refused: at most ", maxTimersLimit, "; keeping ",
                     fallback);
    return fallback;
}

TimerTable::TimerTable(std::uint32_t maxTimers, TimerBackend backend, TimerEventSink sink)
    : records_(acceptedCount(maxTimers, defaultMaxTimers)), backend_(backend), sink_(sink) {
    for (std::size_t i = 0; i < records_.size(); ++i) {
        records_[i].table = this;
        records_[i].index = std::int64_t(i);
    }
    std::lock_guard lock(timerLock());
    next_ = firstTable;
    firstTable = this;
}

TimerTable::~TimerTable() {
    stopAll();
    std::lock_guard lock(timerLock());
    for (TimerTable** link = &firstTable; *link != nullptr; link = &(*link)->next_) {
        if (*link == this) {
            *link = next_;
            break;
        }
    }
}

void TimerTable::release(TimerData& record) {
    record.inUse = false;
    record.id = 0;
    record.userCode = 0;
    record.repeat = false;
}

SDL_TimerID TimerTable::addTimer(double seconds, std::int32_t userCode, bool repeat) {
    SDL_TimerID id = 0;
    {
        std::lock_guard lock(timerLock());
        if (stopped_) {
            logger::logError("Timer refused: timers are stopped until the main loop runs again");
            return 0;
        }
        if (count_ >= records_.size() || backend_.addTimer == nullptr) {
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
        record->arm = nextArm();
        // A timer shorter than a millisecond would be 0 ms, which SDL cannot repeat.
        const std::uint32_t interval =
            std::max<std::uint32_t>(1, ostrel::saturatingCast<std::uint32_t>(seconds * 1000.0));
        // The lock is held until the id is stored: a callback that comes at once
        // waits for it.
        id = backend_.addTimer(interval, &TimerTable::sdlTimerCallback, tokenOf(*record));
        if (id > 0) {
            record->id = id;
            ++count_;
        } else {
            release(*record);
        }
    }
    logger::logInfo("Timer ID: ", id);
    return id > 0 ? id : 0;
}

bool TimerTable::removeTimer(SDL_TimerID id) {
    if (id == 0) return false;
    std::lock_guard lock(timerLock());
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
    std::lock_guard lock(timerLock());
    return count_;
}

bool TimerTable::onTimerFired(std::int64_t index) {
    std::lock_guard lock(timerLock());
    if (index < 0 || std::size_t(index) >= records_.size()) return false;
    return fire(records_[std::size_t(index)]);
}

bool TimerTable::onArmFired(TimerData& record) {
    const std::uint32_t arm = record.arm;
    if (sink_.fired != nullptr)
        sink_.fired(sink_.context, record.index);
    else
        fire(record);
    // The hook fired the timer (a one-shot one is free then), removed it, or kept
    // it quiet.
    if (!record.inUse || record.arm != arm) return false;
    if (record.repeat) return true;
    // A one-shot timer kept quiet: SDL drops it now, and so does the table.
    release(record);
    --count_;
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
    std::lock_guard lock(timerLock());
    stopped_ = true;
    for (TimerData& record : records_) {
        if (!record.inUse) continue;
        if (record.id > 0 && backend_.removeTimer != nullptr) backend_.removeTimer(record.id);
        release(record);
    }
    count_ = 0;
}

void TimerTable::reopen() {
    std::lock_guard lock(timerLock());
    stopped_ = false;
}

Uint32 SDLCALL TimerTable::sdlTimerCallback(Uint32 interval, void* token) noexcept {
    const auto bits = reinterpret_cast<std::uintptr_t>(token);
    const auto index = std::uint32_t(bits);
    const auto arm = std::uint32_t(bits >> 32);
    std::lock_guard lock(timerLock());
    for (TimerTable* table = firstTable; table != nullptr; table = table->next_) {
        if (index >= table->records_.size()) continue;
        TimerData& record = table->records_[index];
        if (record.inUse && record.arm == arm) return table->onArmFired(record) ? interval : 0;
    }
    return 0;  // removed, stopped or its table gone: SDL drops the timer
}

}  // namespace corvale
