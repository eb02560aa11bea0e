// A read-only file system of named byte buffers held in memory, for the fuzz
// programs that hand a reader its files through the engine's file system
// interface: the input under test is one of the files, the others are fixed.
// Names match exactly; there are no directories.
#pragma once

#include <ostrel/core/stream.h>
#include <ostrel/filesystem/filesystem.h>
#include <ostrel/memory/memory.h>

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace fuzzref {

class MemoryFiles : public ostrel::ReadOnlyFileSystem {
public:
    // Copies the bytes; a file of that name is replaced.
    void set(std::string_view name, std::span<const std::uint8_t> bytes) {
        files_[std::string(name)].assign(bytes.begin(), bytes.end());
    }
    void set(std::string_view name, std::string_view text) {
        set(name, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    }
    void remove(std::string_view name) {
        if (const auto it = files_.find(name); it != files_.end()) files_.erase(it);
    }

    bool stat(std::string_view path, ostrel::FileStatus& status) override {
        status = {};
        const auto it = files_.find(path);
        if (it == files_.end()) return false;
        status.isFile = true;
        status.sizeInBytes = it->second.size();
        return true;
    }
    ostrel::InputStream* openForInput(std::string_view path) override {
        const auto it = files_.find(path);
        if (it == files_.end()) return nullptr;
        return ostrel::memory::New<ostrel::ArrayStream>(std::span<const std::uint8_t>(it->second));
    }
    ostrel::Directory* openDir(std::string_view) override { return nullptr; }

private:
    std::map<std::string, std::vector<std::uint8_t>, std::less<>> files_;
};

}  // namespace fuzzref
