#pragma once
// The time step every update receives, and what can be updated with it.

namespace corvale {

struct Time {
    double delta = 0.0;    // seconds of this step
    double elapsed = 0.0;  // seconds since the loop started
};

class Updateable {
public:
    virtual ~Updateable() = default;
    virtual void update(Time t) = 0;
};

}  // namespace corvale
