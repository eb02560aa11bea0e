#pragma once
// How long a test waits for what another thread, another process or the system's
// timer does, and the wait itself. The limit is there only so that a fault which
// never lets the awaited thing happen fails the test instead of hanging it: it is
// far beyond what the slowest build takes on a busy machine, so that no verdict
// depends on the build's speed or the machine's load. A test waits for what it
// asserts, never for a number of passes or a guessed time. Header only, so that
// the engine's and the game's tests use it too.

#include <chrono>
#include <thread>

namespace testsupport {

inline constexpr std::chrono::seconds generousWait{60};

// Asks `done` until it answers true or `limit` has passed on the steady clock,
// calling `between` after each false answer (the work that brings the awaited
// thing about, or a pause); returns the last answer.
template <class Done, class Between>
bool waitUntil(Done&& done, Between&& between, std::chrono::steady_clock::duration limit = generousWait) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        if (done()) return true;
        if (std::chrono::steady_clock::now() >= deadline) return done();
        between();
    }
}

// The same with a millisecond's sleep between the questions.
template <class Done>
bool waitUntil(Done&& done, std::chrono::steady_clock::duration limit = generousWait) {
    return waitUntil(done, [] { std::this_thread::sleep_for(std::chrono::milliseconds(1)); }, limit);
}

}  // namespace testsupport
