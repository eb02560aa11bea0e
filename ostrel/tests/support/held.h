// Test helpers for what file systems and factories hand out: a holder that
// releases it the way callers must (memory::Delete), and whole-stream reads.
#pragma once

#include <ostrel/filesystem/filesystem.h>
#include <ostrel/memory/memory.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace ostrel::testing {

struct MemoryDeleter {
    template <class T>
    void operator()(T* p) const {
        if (p != nullptr) memory::Delete(p);
    }
};
template <class T>
using Held = std::unique_ptr<T, MemoryDeleter>;

// The stream's bytes up to its size, as text.
inline std::string readAll(InputStream& in) {
    std::string text(static_cast<std::size_t>(in.size()), '\0');
    text.resize(in.readBytes(text.data(), text.size()));
    return text;
}

// The file's text through the file system, or nothing when it does not open.
inline std::optional<std::string> readThrough(ReadOnlyFileSystem& fs, std::string_view path) {
    Held<InputStream> in(fs.openForInput(path));
    if (!in) return std::nullopt;
    return readAll(*in);
}

}  // namespace ostrel::testing
