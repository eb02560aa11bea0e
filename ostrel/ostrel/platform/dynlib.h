#pragma once
// Shared libraries opened at run time, and the addresses of their symbols.
//
// The program links none of its optional system libraries (windowing, images,
// fonts, graphics): it opens them by name when it starts and looks up each
// function it uses, so that a missing or older library is a message, not a
// refusal of the system to start the program.

#include <string>
#include <string_view>

namespace ostrel::platform {

class DynamicLibrary {
public:
    DynamicLibrary() = default;
    DynamicLibrary(const DynamicLibrary&) = delete;
    DynamicLibrary& operator=(const DynamicLibrary&) = delete;
    DynamicLibrary(DynamicLibrary&& other) noexcept;
    DynamicLibrary& operator=(DynamicLibrary&& other) noexcept;
    // Closes the library.
    ~DynamicLibrary();

    // Opens the library, closing the one held before. A name without '/' is
    // searched in the system's library folders; a name with one is a path.
    // Every symbol is bound at once and the library's symbols stay private to
    // it. False (and the system's reason in lastError) when it cannot be opened.
    bool open(std::string_view name);
    // Closes the library; the addresses taken from it are no longer valid.
    void close() noexcept;
    bool isOpen() const noexcept { return handle_ != nullptr; }

    // The address of a symbol of the library, null when the library is not open
    // or has no such symbol.
    void* symbol(const char* name) const noexcept;

    // The system's reason for the last failed open, empty after a success.
    const std::string& lastError() const noexcept { return lastError_; }

private:
    void* handle_ = nullptr;
    std::string lastError_;
};

}  // namespace ostrel::platform
