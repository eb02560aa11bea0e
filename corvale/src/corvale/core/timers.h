#pragma once
// The application's table of timers: a fixed number of records, each an SDL timer
// whose expiry is posted as a timer event (id and user code) for the next update.
//
// SDL runs the timer callbacks on its own thread. The records and counts of every
// table are kept under one process-wide lock that the callback takes too, so a
// timer that fires at once still finds its id stored, a one-shot timer's record is
// released exactly once, and after stopAll no callback posts anything (the
// application stops its timers before it releases the event manager).
//
// SDL may already have started a callback when the timer is removed, and by the
// time that callback gets the lock the record may hold another timer, or the
// table may be gone. So SDL is handed no pointer but a token of this arming packed
// into its parameter: the record's index and the arming's number, which no other
// arming in the process shares (until 2^32 more armings). The callback looks for
// the live table whose record still holds that arming and does nothing when none
// does. Nothing is allocated per arming, so nothing waits for a callback that may
// never come.
//
// The callback calls the sink's fired hook with the record's index (the
// application's onTimerFired), whose part is to call onTimerFired, which posts
// the event. The hook runs with the lock held: it must not wait for another
// thread that adds or removes timers, and it deletes neither the table nor
// anything the main thread uses (the main thread's handler of the timer event
// does that).

#include <SDL2/SDL_timer.h>

#include <cstdint>
#include <vector>

namespace corvale {

class TimerTable;

struct TimerData {
    TimerTable* table = nullptr;  // stands for the application
    std::int64_t index = 0;       // slot index
    SDL_TimerID id = 0;
    std::int32_t userCode = 0;
    bool repeat = false;
    bool inUse = false;
    std::uint32_t arm = 0;  // the number of the arming that gave the record its timer
};

// The timer functions of SDL (or test fakes with the same signatures).
struct TimerBackend {
    SDL_TimerID(SDLCALL* addTimer)(Uint32 interval, SDL_TimerCallback callback, void* param) = nullptr;
    SDL_bool(SDLCALL* removeTimer)(SDL_TimerID id) = nullptr;
};

// Where a fired timer goes, on SDL's timer thread: fired(context, index) is called
// by SDL's callback (no hook calls onTimerFired directly), and post(context, id,
// userCode) by onTimerFired.
struct TimerEventSink {
    void* context = nullptr;
    void (*post)(void* context, SDL_TimerID id, std::int32_t userCode) = nullptr;
    void (*fired)(void* context, std::int64_t index) = nullptr;
};

class TimerTable {
public:
    static constexpr std::uint32_t defaultMaxTimers = 1024;
    // The largest table made (2 MiB of records): the count comes from settings.
    static constexpr std::uint32_t maxTimersLimit = 65536;

    // The number of records for a requested count: 0 gives defaultMaxTimers; a
    // count above maxTimersLimit is refused with a logged error and gives
    // `fallback`.
    static std::uint32_t acceptedCount(std::uint64_t requested, std::uint32_t fallback);

    // maxTimers goes through acceptedCount, with defaultMaxTimers as the fallback.
    TimerTable(std::uint32_t maxTimers, TimerBackend backend, TimerEventSink sink);
    // Stops every timer.
    ~TimerTable();
    TimerTable(const TimerTable&) = delete;
    TimerTable& operator=(const TimerTable&) = delete;

    // Starts a timer of `seconds` (whole milliseconds, at least 1) in the
    // highest-numbered free record; logs "Timer ID: " and returns its id, or logs
    // "Maximum timers count reached" and returns 0 when every record is in use. A
    // timer SDL refuses leaves the record free and gives 0. Between stopAll and
    // reopen it logs the refusal with its reason and gives 0.
    SDL_TimerID addTimer(double seconds, std::int32_t userCode, bool repeat);
    // Stops the timer and frees its record. False for 0 and for an id no record
    // holds (the count is then left alone); otherwise whether SDL knew the timer.
    bool removeTimer(SDL_TimerID id);
    std::uint32_t timerCount() const;
    std::uint32_t capacity() const { return std::uint32_t(records_.size()); }

    // Posts the timer event of the slot's timer and, for a one-shot timer, frees
    // its record. True when the timer is to run again. Called by the fired hook.
    bool onTimerFired(std::int64_t index);
    // Stops every timer and refuses new ones (each with a logged error) until
    // reopen. A callback under way has ended when it returns (it holds the lock
    // that stopAll takes), and no callback calls the fired hook or posts anything
    // afterwards.
    void stopAll();
    // Takes timers again after stopAll.
    void reopen();

    // The function SDL calls on its timer thread with the token of an arming.
    static Uint32 SDLCALL sdlTimerCallback(Uint32 interval, void* token) noexcept;

private:
    void release(TimerData& record);
    bool fire(TimerData& record);
    // The callback's part once it has found the record of its arming.
    bool onArmFired(TimerData& record);

    std::vector<TimerData> records_;
    std::uint32_t count_ = 0;
    bool stopped_ = false;
    TimerBackend backend_;
    TimerEventSink sink_;
    TimerTable* next_ = nullptr;  // the next live table, for the callback to search
};

}  // namespace corvale
