#pragma once
// The heap a test process holds: the sanitizer's count of allocated bytes in the
// sanitizer builds, glibc's in the others. Libraries loaded at run time
// (FreeType, the OpenGL driver) allocate through the same malloc, so it counts
// what they keep too. And, under a sanitizer, every allocation and release
// while a watch is on (PeakHeap).

#include <gtest/gtest.h>
#include <malloc.h>

#include <atomic>
#include <cstddef>
#include <cstdint>

extern "C" std::size_t __sanitizer_get_current_allocated_bytes() __attribute__((weak));
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*)(const volatile void*, std::size_t),
                                                         void (*)(const volatile void*))
    __attribute__((weak));
extern "C" std::size_t __sanitizer_get_allocated_size(const volatile void*) __attribute__((weak));

namespace corvale::testsupport {

inline std::size_t heapInUse() {
    return __sanitizer_get_current_allocated_bytes != nullptr ? __sanitizer_get_current_allocated_bytes()
                                                              : mallinfo2().uordblks;
}

// The most heap held at once while it watches, above what was held when it
// began, and the allocations made meanwhile. The sanitizer keeps hooks for
// good, so they are installed once and count only while a watch is on.
class PeakHeap {
public:
    static bool available() {
        return __sanitizer_install_malloc_and_free_hooks != nullptr &&
               __sanitizer_get_allocated_size != nullptr;
    }
    PeakHeap() {
        static const bool installed = __sanitizer_install_malloc_and_free_hooks(&allocated, &freed) != 0;
        EXPECT_TRUE(installed);
        current_ = 0;
        peak_ = 0;
        allocations_ = 0;
        watching_ = true;
    }
    ~PeakHeap() { watching_ = false; }
    PeakHeap(const PeakHeap&) = delete;
    PeakHeap& operator=(const PeakHeap&) = delete;

    std::int64_t peak() const { return peak_; }
    std::int64_t held() const { return current_; }
    std::int64_t allocations() const { return allocations_; }

private:
    static void allocated(const volatile void*, std::size_t size) {
        if (!watching_) return;
        ++allocations_;
        const std::int64_t now = current_ += std::int64_t(size);
        std::int64_t seen = peak_;
        while (now > seen && !peak_.compare_exchange_weak(seen, now)) {
        }
    }
    static void freed(const volatile void* p) {
        if (watching_) current_ -= std::int64_t(__sanitizer_get_allocated_size(p));
    }

    static inline std::atomic<bool> watching_{false};
    static inline std::atomic<std::int64_t> current_{0};
    static inline std::atomic<std::int64_t> peak_{0};
    static inline std::atomic<std::int64_t> allocations_{0};
};

}  // namespace corvale::testsupport
