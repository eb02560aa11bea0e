#pragma once
// How the library, the engine and the game make and release their objects and
// explicit buffers.
//
//   T* p = memory::New<T>(args...);        memory::Delete(p);
//   std::span<T> a = memory::NewArray<T>(n); memory::DeleteArray(a);
//
// Every block carries an 8-byte size header just before the payload, so release
// needs no size. Payloads are 8-byte aligned and no more. memory::allocatedMemory
// counts the payload bytes handed out (headers not counted); with
// memory::profilerEnabled set, one AllocationRecord per block is kept.
// New arrays start with each element's default value: 0xFF for char, 0xFFFF for
// char16_t and char32_t, NaN for floats, null/0 for pointers and integers, the
// declared initial values for records.
// Out of memory, and any size that does not fit, raise std::bad_alloc.
// Delete and DeleteArray of null do nothing.

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <new>
#include <source_location>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>

#include <ostrel/core/checked.h>
#include <ostrel/memory/allocator.h>

namespace ostrel::memory {

inline constexpr std::size_t headerSize = 8;

// Payload bytes currently handed out by New and NewArray.
inline std::atomic<std::uint64_t> allocatedMemory{0};
// Keep an AllocationRecord for every block made while this is set.
inline std::atomic<bool> profilerEnabled{false};

struct AllocationRecord {
    std::string typeName;
    std::uint64_t size = 0;
    std::string file;
    std::int32_t line = 0;
    std::uint64_t id = 0;
    bool deleted = false;

    bool operator==(const AllocationRecord&) const = default;
};

// The process-wide allocator every block of this module comes from.
Allocator& globalAllocator();

// Record table upkeep, keyed by block address (payload address - 8). Safe to
// call from several threads. A release of a block without a record is ignored.
void recordAllocation(std::uint64_t blockAddress, std::string_view typeName, std::uint64_t size,
                      std::string_view file, std::int32_t line);
void recordDeallocation(const void* payload);
// A copy of the record table, and the id the next record will get.
std::unordered_map<std::uint64_t, AllocationRecord> allocationRecords();
std::uint64_t nextAllocationId();

// The value every element of a new array starts with.
template <class T>
constexpr T defaultValue() {
    using U = std::remove_cv_t<T>;
    if constexpr (std::is_same_v<U, char> || std::is_same_v<U, char8_t>) {
        return static_cast<U>(0xFF);
    } else if constexpr (std::is_same_v<U, char16_t> || std::is_same_v<U, char32_t>) {
        return static_cast<U>(0xFFFF);
    } else if constexpr (std::is_floating_point_v<U>) {
        return std::numeric_limits<U>::quiet_NaN();
    } else {
        return U();
    }
}

namespace detail {

// T's name as the compiler spells it in __PRETTY_FUNCTION__, namespaces dropped.
template <class T>
constexpr std::string_view spelledTypeName() {
    std::string_view s = __PRETTY_FUNCTION__;
    const std::size_t start = s.find("T = ") + 4;
    std::size_t end = start;
    int depth = 0;
    std::size_t nameStart = start;
    for (; end < s.size(); ++end) {
        const char c = s[end];
        if (c == '<' || c == '(' || c == '[')
            ++depth;
        else if (c == '>' || c == ')')
            --depth;
        else if (c == ']' && depth-- == 0)
            break;
        else if (c == ';' && depth == 0)
            break;
        else if (c == ':' && depth == 0 && end + 1 < s.size() && s[end + 1] == ':')
            nameStart = end + 2;
    }
    return s.substr(nameStart, end - nameStart);
}

// The spelling without the space clang puts before '*' and '&' ("Widget *"), so
// that every compiler gives the same name.
template <class T>
struct TypeName {
    static constexpr std::string_view spelled = spelledTypeName<T>();
    static constexpr bool dropped(std::size_t i) {
        return spelled[i] == ' ' && i + 1 < spelled.size() &&
               (spelled[i + 1] == '*' || spelled[i + 1] == '&');
    }
    static constexpr std::size_t length = [] {
        std::size_t n = 0;
        for (std::size_t i = 0; i < spelled.size(); ++i) n += dropped(i) ? 0 : 1;
        return n;
    }();
    static constexpr auto chars = [] {
        std::array<char, length + 1> out{};
        std::size_t n = 0;
        for (std::size_t i = 0; i < spelled.size(); ++i)
            if (!dropped(i)) out[n++] = spelled[i];
        return out;
    }();
};

}  // namespace detail

// The short name of T as written in source, without namespace qualifiers.
template <class T>
constexpr std::string_view typeName() {
    return {detail::TypeName<T>::chars.data(), detail::TypeName<T>::length};
}

namespace detail {

// A block with its header for a payload of `size` bytes: counted, recorded when
// recording is on (an array's record names its element type followed by "[]").
// Returns the payload address.
void* allocateBlock(std::size_t size, std::string_view typeName, const std::source_location& where,
                    bool array = false);
// The release of a block made by allocateBlock, given its payload address.
void releaseBlock(void* payload) noexcept;
// Gives a block made by allocateBlock a payload of `size` bytes, in place when
// the heap can; the first min(old, new) bytes are kept. Returns the new payload
// address; on failure raises std::bad_alloc and the old block stays valid.
void* resizeBlock(void* payload, std::size_t size, std::string_view typeName,
                  const std::source_location& where, bool array = false);

template <class T>
void* fullObject(T* p) noexcept {
    if constexpr (std::is_polymorphic_v<T>) {
        static_assert(std::has_virtual_destructor_v<T>, "deleting through a base needs a virtual destructor");
        return const_cast<void*>(dynamic_cast<const volatile void*>(p));
    } else {
        return const_cast<std::remove_cv_t<T>*>(p);
    }
}

}  // namespace detail

// New with the call site given explicitly (it only serves the allocation records).
template <class T, class... Args>
T* NewAt(const std::source_location& where, Args&&... args) {
    static_assert(!std::is_array_v<T> && !std::is_abstract_v<T>);
    static_assert(alignof(T) <= headerSize, "blocks are only 8-byte aligned");
    void* p = detail::allocateBlock(sizeof(T), typeName<T>(), where);
    try {
        return ::new (p) T(std::forward<Args>(args)...);
    } catch (...) {
        detail::releaseBlock(p);
        throw;
    }
}

template <class T, class... Args>
T* New(Args&&... args) {
    return NewAt<T>(std::source_location(), std::forward<Args>(args)...);
}

template <class T>
std::span<T> NewArray(std::size_t n, const std::source_location& where = std::source_location::current()) {
    static_assert(std::is_trivially_destructible_v<T>, "array elements are never destroyed");
    static_assert(alignof(T) <= headerSize, "blocks are only 8-byte aligned");
    std::size_t bytes;
    if (!checkedMul(n, sizeof(T), bytes)) throw std::bad_alloc();
    T* p = static_cast<T*>(detail::allocateBlock(bytes, typeName<T>(), where, true));
    std::uninitialized_fill_n(p, n, defaultValue<T>());
    return std::span<T>(p, n);
}

// Runs the object's destructors (through a base or interface pointer the whole
// object is found and destroyed) and releases its block.
template <class T>
void Delete(T* p) noexcept {
    static_assert(sizeof(T) > 0, "deleting an incomplete type");
    if (p == nullptr) return;
    void* full = detail::fullObject(p);
    p->~T();
    detail::releaseBlock(full);
}

// Releases the block; the elements are not destroyed. Afterwards the length is
// 0 and the pointer keeps its value.
template <class T>
void DeleteArray(std::span<T>& a) noexcept {
    if (a.data() == nullptr) return;
    detail::releaseBlock(const_cast<std::remove_cv_t<T>*>(a.data()));
    a = std::span<T>(a.data(), 0);
}

}  // namespace ostrel::memory

template <>
struct std::hash<ostrel::memory::AllocationRecord> {
    std::size_t operator()(const ostrel::memory::AllocationRecord& r) const noexcept;
};
