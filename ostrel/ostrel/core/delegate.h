#pragma once
// Callbacks as small plain records: a context pointer and a function.
//
// Delegate<R(Args...)> is what gets stored (in events, tweens, tasks): it is
// trivially copyable, two words wide, compares by its two words and never owns
// anything. It is made from a function that takes the context first, from a
// member function bound to an object, or from a free function; the context
// must outlive every call.
//
// FunctionRef<R(Args...)> is what gets passed: a view of any callable, lambdas
// with captures included, valid only while that callable lives, so it is for
// parameters of walks and never for storage. For an int result, a callable
// that returns nothing counts as returning 0 (the "go on" of every walk).

#include <cstddef>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

namespace ostrel {

template <class Signature>
class Delegate;

template <class R, class... Args>
class Delegate<R(Args...)> {
public:
    using Function = R (*)(void* context, Args...);

    constexpr Delegate() noexcept = default;
    constexpr Delegate(Function function, void* context) noexcept : function_(function), context_(context) {}

    // object->Method(args...); the object must outlive the delegate's calls.
    template <auto Method, class C>
    static Delegate bind(C* object) noexcept {
        return Delegate(
            [](void* context, Args... args) -> R {
                return std::invoke(Method, static_cast<C*>(context), std::forward<Args>(args)...);
            },
            const_cast<void*>(static_cast<const void*>(object)));
    }

    // A free function (or a capture-less lambda given as Fn) without a context.
    template <auto Fn>
    static Delegate fromFunction() noexcept {
        return Delegate([](void*, Args... args) -> R { return std::invoke(Fn, std::forward<Args>(args)...); },
                        nullptr);
    }

    explicit operator bool() const noexcept { return function_ != nullptr; }
    R operator()(Args... args) const { return function_(context_, std::forward<Args>(args)...); }

    void* context() const noexcept { return context_; }
    Function function() const noexcept { return function_; }

    friend bool operator==(const Delegate&, const Delegate&) = default;

private:
    Function function_ = nullptr;
    void* context_ = nullptr;
};

template <class Signature>
class FunctionRef;

template <class R, class... Args>
class FunctionRef<R(Args...)> {
public:
    template <class F>
    requires(!std::is_same_v<std::remove_cvref_t<F>, FunctionRef> && std::is_invocable_v<F&, Args...>)
        FunctionRef(F&& f)
    noexcept  // NOLINT: implicit on purpose, like a function parameter
        : context_(const_cast<void*>(static_cast<const void*>(std::addressof(f)))),
          function_([](void* context, Args... args) -> R {
              auto& callable = *static_cast<std::remove_reference_t<F>*>(context);
              if constexpr (std::is_void_v<std::invoke_result_t<F&, Args...>> && !std::is_void_v<R>) {
                  std::invoke(callable, std::forward<Args>(args)...);
                  return R();
              } else {
                  return static_cast<R>(std::invoke(callable, std::forward<Args>(args)...));
              }
          }) {}

    R operator()(Args... args) const { return function_(context_, std::forward<Args>(args)...); }

private:
    void* context_;
    R (*function_)(void*, Args...);
};

}  // namespace ostrel
