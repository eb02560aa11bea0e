#pragma once
// Array<T, C>: a growable sequence of plain values.
//
// Fewer than C elements live inside the array itself, so short arrays need no
// heap memory. The append that brings the length to C moves them into one heap
// block of C elements (from memory::NewArray), and that block grows by exactly C
// elements whenever it is full; only free() returns it to the inline state.
// Elements are copied as plain values and never destroyed: an array of pointers
// never deletes what they point to.
//
// The array owns its block: it is move-only and frees the block when destroyed
// (free() may also be called earlier, and the array used again afterwards).
// A view from data(), or a reference to an element, stays valid only until the
// next operation that adds elements, reserves or frees.
//
// Iteration callbacks take the element by reference (forEachWithIndex and
// forEachReverseWithIndex take the index first) and return an int: non-zero
// stops the walk and becomes its result. A reverse walk may remove the element
// it was given.

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <new>
#include <source_location>
#include <span>
#include <stdexcept>
#include <type_traits>

#include <ostrel/core/checked.h>
#include <ostrel/memory/memory.h>

namespace ostrel {

namespace detail {

// One call of a walk's callback: its int result, or 0 for a callback that
// returns nothing.
template <class F, class... Args>
int walkStep(F& f, Args&&... args) {
    if constexpr (std::is_void_v<std::invoke_result_t<F&, Args...>>) {
        std::invoke(f, std::forward<Args>(args)...);
        return 0;
    } else {
        return static_cast<int>(std::invoke(f, std::forward<Args>(args)...));
    }
}

}  // namespace detail

namespace array {

// Replaces a block from memory::NewArray by one of n elements that holds the
// first min(n, old length) elements, followed by the element type's default.
// The heap resizes in place where it can (large blocks are remapped, not
// copied), which keeps linear growth affordable.
template <class T>
void reallocate(std::span<T>& block, std::size_t n,
                const std::source_location& where = std::source_location::current()) {
    static_assert(std::is_trivially_copyable_v<T>);
    if (block.data() == nullptr) {
        block = memory::NewArray<T>(n, where);
        return;
    }
    std::size_t bytes;
    if (!checkedMul(n, sizeof(T), bytes)) throw std::bad_alloc();
    T* p =
        static_cast<T*>(memory::detail::resizeBlock(block.data(), bytes, memory::typeName<T>(), where, true));
    if (n > block.size()) std::uninitialized_fill(p + block.size(), p + n, memory::defaultValue<T>());
    block = std::span<T>(p, n);
}

}  // namespace array

template <class T, std::size_t C = 32>
class Array {
    static_assert(std::is_trivially_copyable_v<T>, "Array holds plain values that it copies byte for byte");
    static_assert(C > 0 && C < (std::size_t{1} << 31));

public:
    using value_type = T;
    static constexpr std::size_t chunkSize = C;
    static constexpr std::size_t maxLength = std::numeric_limits<std::uint32_t>::max();

    Array() noexcept : data_(inlineData()) {}
    Array(const Array&) = delete;
    Array& operator=(const Array&) = delete;
    Array(Array&& other) noexcept : data_(inlineData()) { take(other); }
    Array& operator=(Array&& other) noexcept {
        if (this != &other) {
            free();
            take(other);
        }
        return *this;
    }
    ~Array() { free(); }

    void append(T value) {
        if (length_ < limit_) [[likely]] {
            ::new (static_cast<void*>(data_ + length_)) T(value);
            ++length_;
            return;
        }
        appendSlow(value);
    }

    void appendSlice(std::span<const T> values) {
        if (values.empty()) return;
        const T* mine = elements();
        if (values.data() < mine + length_ && mine < values.data() + values.size()) {
            // The values live in this array, which may move while it grows.
            Array copy;
            copy.reserve(values.size());
            for (const T& v : values) copy.append(v);
            appendSlice(copy.data());
            return;
        }
        for (const T& v : values) append(v);
    }

    void insertFront(T value) {
        append(memory::defaultValue<T>());
        T* p = elements();
        std::memmove(static_cast<void*>(p + 1), p, (length_ - 1) * sizeof(T));
        p[0] = value;
    }

    // An index at or beyond the length changes nothing.
    void insertAt(std::size_t index, T value) {
        if (index >= length_) return;
        append(memory::defaultValue<T>());
        T* p = elements();
        std::memmove(static_cast<void*>(p + index + 1), p + index, (length_ - 1 - index) * sizeof(T));
        p[index] = value;
    }

    // An index at or beyond the length changes nothing.
    void removeAt(std::size_t index) {
        if (index >= length_) return;
        T* p = elements();
        std::memmove(static_cast<void*>(p + index), p + index + 1, (length_ - 1 - index) * sizeof(T));
        --length_;
    }

    // Removes the first element equal to value, bit for bit (pointers: the same object).
    bool removeFirst(const T& value) {
        T* p = elements();
        for (std::uint64_t i = 0; i < length_; ++i) {
            if (same(p[i], value)) {
                removeAt(i);
                return true;
            }
        }
        return false;
    }

    // Removes the last n elements (all when n is at least the length); returns how many.
    std::uint32_t removeBack(std::uint32_t n) noexcept {
        const auto removed = static_cast<std::uint32_t>(std::min<std::uint64_t>(n, length_));
        length_ -= removed;
        return removed;
    }

    T& operator[](std::size_t index) noexcept {
        assert(index < length_);
        return elements()[index];
    }
    const T& operator[](std::size_t index) const noexcept {
        assert(index < length_);
        return elements()[index];
    }

    std::span<T> data() noexcept { return std::span<T>(elements(), length_); }
    std::span<const T> data() const noexcept { return std::span<const T>(elements(), length_); }
    std::uint32_t length() const noexcept { return static_cast<std::uint32_t>(length_); }

    T* begin() noexcept { return elements(); }
    T* end() noexcept { return elements() + length_; }
    const T* begin() const noexcept { return elements(); }
    const T* end() const noexcept { return elements() + length_; }

    template <class F>
    int forEach(F&& f) {
        return walkForward<false>(*this, f);
    }
    template <class F>
    int forEach(F&& f) const {
        return walkForward<false>(*this, f);
    }
    template <class F>
    int forEachWithIndex(F&& f) {
        return walkForward<true>(*this, f);
    }
    template <class F>
    int forEachWithIndex(F&& f) const {
        return walkForward<true>(*this, f);
    }
    template <class F>
    int forEachReverse(F&& f) {
        return walkReverse<false>(*this, f);
    }
    template <class F>
    int forEachReverse(F&& f) const {
        return walkReverse<false>(*this, f);
    }
    template <class F>
    int forEachReverseWithIndex(F&& f) {
        return walkReverse<true>(*this, f);
    }
    template <class F>
    int forEachReverseWithIndex(F&& f) const {
        return walkReverse<true>(*this, f);
    }

    // Makes room for exactly n elements when n is above both C and the length;
    // a heap block is reallocated to n elements, which may shrink it.
    void reserve(std::size_t n) {
        if (n <= C || n <= length_) return;
        if (n > maxLength) throw std::length_error("Array: length limit reached");
        if (dynamicInUse_ != 0) {
            array::reallocate(dynamicStorage_, n);
            settle();
        } else {
            moveInlineToHeap(n);
        }
    }

    // Sets the length to n; new places get `fill`. A smaller n only lowers the length.
    void resize(std::size_t n, T fill = memory::defaultValue<T>()) {
        if (n > maxLength) throw std::length_error("Array: length limit reached");
        if (n > length_) {
            reserve(n);
            if (dynamicInUse_ == 0 && n >= C) growByChunk();
            T* p = elements();
            for (std::size_t i = length_; i < n; ++i) ::new (static_cast<void*>(p + i)) T(fill);
        }
        length_ = static_cast<std::uint32_t>(n);
    }

    // Releases the heap block; the array is then empty and inline again.
    void free() noexcept {
        if (dynamicStorage_.data() != nullptr) memory::DeleteArray(dynamicStorage_);
        dynamicStorage_ = {};
        dynamicInUse_ = 0;
        length_ = 0;
        settle();
    }

    // Adds one chunk of capacity: inline elements move to a new block of C
    // elements; a heap block grows by C elements.
    void growByChunk() {
        if (dynamicInUse_ != 0) {
            std::size_t capacity;
            if (!checkedAdd(dynamicStorage_.size(), C, capacity)) throw std::bad_alloc();
            array::reallocate(dynamicStorage_, capacity);
            settle();
        } else {
            moveInlineToHeap(C);
        }
    }

    // The heap block (empty while inline) and whether the elements live in it.
    std::span<const T> dynamicStorage() const noexcept { return dynamicStorage_; }
    bool dynamicInUse() const noexcept { return dynamicInUse_ != 0; }

private:
    T* inlineData() noexcept { return std::launder(reinterpret_cast<T*>(staticStorage_)); }
    const T* inlineData() const noexcept { return std::launder(reinterpret_cast<const T*>(staticStorage_)); }
    T* elements() noexcept { return data_; }
    const T* elements() const noexcept { return data_; }

    // After any change of storage: where the elements are, and how far plain
    // stores may go (inline, the C-th element must move them to the heap).
    void settle() noexcept {
        if (dynamicInUse_ != 0) {
            data_ = dynamicStorage_.data();
            limit_ = std::min<std::size_t>(dynamicStorage_.size(), maxLength);
        } else {
            data_ = inlineData();
            limit_ = C - 1;
        }
    }

    // The append that finds no room: either the heap block is full or this is
    // the C-th element, which takes the inline ones to the heap.
    //
    // Everything the fast path reads (length, limit, element pointer) is written
    // here after the last call into the heap and after the element itself, which
    // the compiler cannot always prove apart from them. A loop of appends can
    // then keep all three in registers and only store the length; without that,
    // each append reloads the length it has just stored and waits for it.
    void appendSlow(T value) {
        const std::uint64_t n = length_;
        if (n == maxLength) throw std::length_error("Array: length limit reached");
        assert(dynamicInUse_ != 0 ? n == dynamicStorage_.size() : n + 1 == C);
        growByChunk();
        T* const p = data_;
        const std::size_t limit = limit_;
        ::new (static_cast<void*>(p + n)) T(value);
        data_ = p;
        limit_ = limit;
        length_ = n + 1;
    }

    void moveInlineToHeap(std::size_t capacity) {
        std::span<T> block = memory::NewArray<T>(capacity);
        if (length_ != 0) std::memcpy(static_cast<void*>(block.data()), inlineData(), length_ * sizeof(T));
        dynamicStorage_ = block;
        dynamicInUse_ = 1;
        settle();
    }

    void take(Array& other) noexcept {
        dynamicStorage_ = other.dynamicStorage_;
        dynamicInUse_ = other.dynamicInUse_;
        length_ = other.length_;
        if (dynamicInUse_ == 0 && length_ != 0)
            std::memcpy(staticStorage_, other.staticStorage_, length_ * sizeof(T));
        other.dynamicStorage_ = {};
        other.dynamicInUse_ = 0;
        other.length_ = 0;
        settle();
        other.settle();
    }

    // Bitwise where the bits are the whole value (floats included: a NaN is
    // found, and -0 is not 0); records with padding compare with ==.
    static bool same(const T& a, const T& b) noexcept {
        if constexpr (std::has_unique_object_representations_v<T> || std::is_floating_point_v<T>) {
            return std::memcmp(&a, &b, sizeof(T)) == 0;
        } else {
            return a == b;
        }
    }

    // Forward walks take the length once. The storage is looked up before each
    // call, and the walk stops early if the callback shortened the array, so a
    // misbehaving callback cannot make it read a released block.
    template <bool WithIndex, class Self, class F>
    static int walkForward(Self& self, F& f) {
        const std::uint64_t n = self.length_;
        for (std::uint64_t i = 0; i < n && i < self.length_; ++i) {
            int r;
            if constexpr (WithIndex)
                r = detail::walkStep(f, std::size_t{i}, self.elements()[i]);
            else
                r = detail::walkStep(f, self.elements()[i]);
            if (r != 0) return r;
        }
        return 0;
    }

    template <bool WithIndex, class Self, class F>
    static int walkReverse(Self& self, F& f) {
        for (std::uint64_t i = self.length_; i-- > 0;) {
            if (i >= self.length_) continue;  // removed by an earlier call
            int r;
            if constexpr (WithIndex)
                r = detail::walkStep(f, std::size_t{i}, self.elements()[i]);
            else
                r = detail::walkStep(f, self.elements()[i]);
            if (r != 0) return r;
        }
        return 0;
    }

    alignas(T) std::byte staticStorage_[C * sizeof(T)];
    std::span<T> dynamicStorage_{};
    std::int32_t dynamicInUse_ = 0;
    // Kept wider than the 32-bit length it holds, so that stores of 32-bit
    // elements cannot alias it and appends keep it in a register.
    std::uint64_t length_ = 0;
    T* data_;                    // the elements: staticStorage_ or the heap block
    std::size_t limit_ = C - 1;  // append stores directly while length_ < limit_
};

}  // namespace ostrel
