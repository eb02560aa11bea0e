#pragma once
// The library's input range: a source of elements read once, front to back.
//
//   while (!range.empty()) { use(range.front()); range.popFront(); }
//
// empty() is what fetches the next element, so front() is valid after empty() has
// answered false. The iteration forms call the callback with each element (and a
// running index from 0) until it returns non-zero, which they return; range-for
// works as well.

#include <cstddef>
#include <iterator>

namespace ostrel {

template <class T>
class InputRange {
public:
    virtual ~InputRange() = default;

    virtual bool empty() = 0;
    virtual const T& front() = 0;
    virtual void popFront() = 0;
    // The front element, popped.
    virtual T moveFront() = 0;

    template <class Callback>
    int forEach(Callback&& callback) {
        while (!empty()) {
            T element = moveFront();
            if (const int result = callback(element); result != 0) {
                return result;
            }
        }
        return 0;
    }

    template <class Callback>
    int forEachWithIndex(Callback&& callback) {
        for (std::size_t index = 0; !empty(); ++index) {
            T element = moveFront();
            if (const int result = callback(index, element); result != 0) {
                return result;
            }
        }
        return 0;
    }

    struct Sentinel {};

    class Iterator {
    public:
        using iterator_category = std::input_iterator_tag;
        using value_type = T;
        using difference_type = std::ptrdiff_t;
        using pointer = const T*;
        using reference = const T&;

        Iterator() = default;
        explicit Iterator(InputRange* range) : range_(range) {}
        const T& operator*() const { return range_->front(); }
        const T* operator->() const { return &range_->front(); }
        Iterator& operator++() {
            range_->popFront();
            return *this;
        }
        void operator++(int) { range_->popFront(); }
        friend bool operator==(const Iterator& it, Sentinel) { return it.range_->empty(); }

    private:
        InputRange* range_ = nullptr;
    };

    Iterator begin() { return Iterator(this); }
    Sentinel end() { return {}; }
};

}  // namespace ostrel
