/*
 * Turns measured frame times into fixed-step updates of one target, calling it at most once per
 * pass, and counts the updates made in each second. runFixedRateLoop feeds it one measured delta
 * per pass.
 */
#include <corvale/core/cadencer.h>

namespace corvale {

Cadencer::Cadencer(Updateable* target, unsigned frequency, ostrel::Owner* owner)
    : Owner(owner), target_(target) {
    setFrequency(frequency);
}

void Cadencer::setFrequency(unsigned frequency) {
    step_ = 1.0 / static_cast<double>(frequency == 0 ? defaultFrequency : frequency);
}

double Cadencer::step() {
    return step_;
}

void Cadencer::update(Time frame) {
    accumulator_ += frame.delta;
    secondTimer_ += frame.delta;
    // For example, with a step of 1/60 s and a 0.05 s frame, one update runs and about 0.033 s
    // stays in the accumulator for the next passes.
    if (accumulator_ >= step_) {
        if (target_ != nullptr) target_->update(Time{step_, frame.elapsed});
        accumulator_ -= step_;
        ++updatesThisSecond_;
    }
    // The second counter is reset to zero, not reduced by one second, so the time beyond one
    // second is dropped from the count.
    if (secondTimer_ >= 1.0) {
        updatesPerSecond_ = updatesThisSecond_;
        updatesThisSecond_ = 0;
        secondTimer_ = 0.0;
    }
}

void runFixedRateLoop(Cadencer& cadencer, const std::function<bool()>& running,
                      const std::function<double()>& measurePass) {
    double elapsed = 0.0;
    while (running()) {
        const double delta = measurePass();
        // The elapsed time passed in excludes this pass's delta; it is the total up to the start
        // of the pass.
        cadencer.update(Time{delta, elapsed});
        elapsed += delta;
    }
}

}  // namespace corvale
