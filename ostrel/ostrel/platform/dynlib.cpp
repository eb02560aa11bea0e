/*
 * Owns one dlopen handle, move-only: open replaces any held library, symbol looks names up with
 * dlsym, close or the destructor releases it, and lastError_ keeps the latest failed open's
 * reason.
 */
#include <ostrel/platform/dynlib.h>

#include <dlfcn.h>

#include <utility>

namespace ostrel::platform {

DynamicLibrary::DynamicLibrary(DynamicLibrary&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)), lastError_(std::move(other.lastError_)) {}

DynamicLibrary& DynamicLibrary::operator=(DynamicLibrary&& other) noexcept {
    if (this != &other) {
        // The library held here is closed first, so taking the other's handle leaks nothing.
        close();
        handle_ = std::exchange(other.handle_, nullptr);
        lastError_ = std::move(other.lastError_);
    }
    return *this;
}

DynamicLibrary::~DynamicLibrary() {
    close();
}

bool DynamicLibrary::open(std::string_view name) {
    close();
    const std::string path(name);  // dlopen wants a zero-terminated name
    // An empty name would give the program itself, not a library.
    handle_ = path.empty() ? nullptr : dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) {
        const char* reason = path.empty() ? "empty library name" : dlerror();
        // dlerror may return null when it has no message, hence the fallback text.
        lastError_ = reason != nullptr ? reason : "unknown error";
        return false;
    }
    lastError_.clear();
    return true;
}

void DynamicLibrary::close() noexcept {
    // exchange clears handle_ first, so a second close, or the destructor after close, does
    // nothing.
    if (handle_ != nullptr) dlclose(std::exchange(handle_, nullptr));
}

void* DynamicLibrary::symbol(const char* name) const noexcept {
    if (handle_ == nullptr || name == nullptr) return nullptr;
    return dlsym(handle_, name);
}

}  // namespace ostrel::platform
