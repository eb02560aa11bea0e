#pragma once
// The time step handed to every update.

namespace corvale {

struct Time {
    double delta = 0.0;    // seconds of this step
    double elapsed = 0.0;  // seconds since the loop started
};

}  // namespace corvale
