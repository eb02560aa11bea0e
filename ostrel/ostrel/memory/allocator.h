#pragma once
// The allocator interface, its one implementation over the runtime heap, and
// small utilities that make and release objects and arrays through any
// allocator (the ring buffers and the sockets use them).
//
// A block is a byte span {pointer, length}; the empty block is {nullptr, 0}.
// Blocks made here carry no size header and are not counted in
// memory::allocatedMemory: that bookkeeping belongs to memory::New and friends.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <new>
#include <span>
#include <type_traits>

#include <ostrel/core/checked.h>

namespace ostrel {

using Block = std::span<std::byte>;

class Allocator {
public:
    // A block of exactly `size` bytes, or the empty block.
    virtual Block allocate(std::uint64_t size) = 0;
    virtual bool deallocate(Block block) = 0;
    // On success `block` holds the new block.
    virtual bool reallocate(Block& block, std::uint64_t newSize) = 0;
    // The alignment that allocate guarantees.
    virtual unsigned alignment() = 0;

protected:
    Allocator() = default;
    ~Allocator() = default;
};

// malloc, realloc and free. Raises std::bad_alloc when the heap refuses.
class Mallocator final : public Allocator {
public:
    // The process-wide object; made on first use and never released.
    static Mallocator& instance();

    Block allocate(std::uint64_t size) override;
    bool deallocate(Block block) override;
    bool reallocate(Block& block, std::uint64_t newSize) override;
    unsigned alignment() override { return 8; }

private:
    Mallocator() = default;
};

namespace allocator {

// The calling thread's default allocator (the heap allocator on every thread).
Allocator& defaultAllocator();

// A new T in a block of `a`, or null when `a` gives the empty block. When the
// constructor throws, the block goes back to `a` and the error goes on.
template <class T, class... Args>
T* make(Allocator& a, Args&&... args) {
    static_assert(!std::is_array_v<T>);
    Block block = a.allocate(std::max<std::size_t>(sizeof(T), 1));
    if (block.data() == nullptr) return nullptr;
    try {
        return ::new (static_cast<void*>(block.data())) T(std::forward<Args>(args)...);
    } catch (...) {
        a.deallocate(block);
        throw;
    }
}

// n characters of 0xFF; empty when n is 0 (without calling `a`) or when `a`
// gives the empty block.
std::span<char> makeArray(Allocator& a, std::size_t n);

// Runs the object's destructors, returns its block and nulls the reference.
template <class T>
void dispose(Allocator& a, T*& object) {
    if (object == nullptr) return;
    void* full;
    if constexpr (std::is_polymorphic_v<T>) {
        static_assert(std::has_virtual_destructor_v<T>,
                      "disposing through a base needs a virtual destructor");
        full = const_cast<void*>(dynamic_cast<const volatile void*>(object));
    } else {
        full = const_cast<std::remove_cv_t<T>*>(object);
    }
    object->~T();
    // The most derived size is not known here; the heap allocator ignores it.
    a.deallocate(Block(static_cast<std::byte*>(full), sizeof(T)));
    object = nullptr;
}

// Returns the array's block and leaves the variable empty. Elements are not destroyed.
template <class T>
void dispose(Allocator& a, std::span<T>& array) {
    static_assert(std::is_trivially_destructible_v<T>);
    a.deallocate(Block(reinterpret_cast<std::byte*>(const_cast<std::remove_cv_t<T>*>(array.data())),
                       array.size_bytes()));
    array = {};
}

inline void dispose(Allocator& a, Block block) {
    a.deallocate(block);
}

// Reallocates the array to `newLength` elements; on success the variable takes
// the new block. A length whose byte size overflows raises std::bad_alloc.
template <class T>
bool resize(Allocator& a, std::span<T>& array, std::size_t newLength) {
    static_assert(std::is_trivially_copyable_v<T>);
    std::size_t bytes;
    if (!checkedMul(newLength, sizeof(T), bytes)) throw std::bad_alloc();
    Block block(reinterpret_cast<std::byte*>(array.data()), array.size_bytes());
    if (!a.reallocate(block, bytes)) return false;
    array = std::span<T>(reinterpret_cast<T*>(block.data()), block.data() ? newLength : 0);
    return true;
}

}  // namespace allocator
}  // namespace ostrel
