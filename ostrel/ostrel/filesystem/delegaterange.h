#pragma once
// An input range whose next element comes from a callback that fills it and says
// whether there was one. The callback is asked lazily, when empty() needs to know.

#include <functional>
#include <utility>

#include <ostrel/core/inputrange.h>

namespace ostrel {

template <class T>
class DelegateInputRange : public InputRange<T> {
public:
    using Fetch = std::function<bool(T&)>;

    DelegateInputRange() = default;
    explicit DelegateInputRange(Fetch fetch) : fetch_(std::move(fetch)) {}

    bool empty() override {
        if (!fetched_) {
            fetched_ = true;
            available_ = fetch_ && fetch_(current_);
        }
        return !available_;
    }

    const T& front() override {
        empty();
        return current_;
    }

    void popFront() override {
        empty();  // a pop without a look still moves past one element
        fetched_ = false;
    }

    T moveFront() override {
        empty();
        fetched_ = false;
        return std::move(current_);
    }

private:
    Fetch fetch_;
    bool fetched_ = false;
    bool available_ = false;
    T current_{};
};

}  // namespace ostrel
