#pragma once
// Compound: two values of two types carried together, such as a result and the
// error text that goes with it (empty on success).

#include <utility>

namespace ostrel {

template <class A, class B>
struct Compound {
    A first{};
    B second{};

    Compound() = default;
    Compound(A a, B b) : first(std::move(a)), second(std::move(b)) {}
};

}  // namespace ostrel
