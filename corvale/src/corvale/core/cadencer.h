#pragma once
// The fixed-rate heart of the main loop. The loop never sleeps: each pass measures
// the time since the previous one and hands it to the cadencer, which performs at
// most one update of its target per pass, whenever a whole fixed step (1 / frequency
// seconds) has accumulated. Time beyond one step stays accumulated and yields one
// update on each following pass, so nothing is dropped and nothing runs twice in
// one pass. The update always receives the fixed step as its delta.

#include <corvale/core/updateable.h>

#include <ostrel/memory/owner.h>

#include <cstdint>
#include <functional>

namespace corvale {

class Cadencer : public ostrel::Owner {
public:
    // The rate a frequency of 0 stands for: without it the step would be infinite
    // and no update (and so no event, not even a window close) would ever come.
    static constexpr unsigned defaultFrequency = 60;

    Cadencer(Updateable* target, unsigned frequency, ostrel::Owner* owner);

    // step = 1 / frequency seconds; 0 means defaultFrequency.
    virtual void setFrequency(unsigned frequency);
    virtual double step();
    // One pass of the loop with its measured frame time.
    virtual void update(Time frame);

    // Updates performed in the last completed second.
    std::uint32_t updatesPerSecond() const { return updatesPerSecond_; }
    double accumulator() const { return accumulator_; }

private:
    Updateable* target_;
    double step_ = 1.0 / defaultFrequency;
    double accumulator_ = 0.0;
    double secondTimer_ = 0.0;
    std::uint32_t updatesThisSecond_ = 0;
    std::uint32_t updatesPerSecond_ = 0;
};

// The main loop: while running() says so, one pass after another: measurePass()
// gives the seconds since the previous pass, the cadencer gets them with the time
// elapsed so far, and the elapsed time grows by them.
void runFixedRateLoop(Cadencer& cadencer, const std::function<bool()>& running,
                      const std::function<double()>& measurePass);

}  // namespace corvale
