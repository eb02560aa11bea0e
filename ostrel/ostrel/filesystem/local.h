#pragma once
// LocalFileSystem: a FileSystem straight on the system's unbuffered file handles,
// with its stream LocalFile and its listing LocalDirectory, and local::openForOutput,
// which the PNG file writer saves through.
//
// Unlike StdFileSystem, removing a missing path is no error (false), and a listing is
// read once: contents() after it was read through or closed is empty.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include <ostrel/core/stream.h>
#include <ostrel/filesystem/filesystem.h>
#include <ostrel/filesystem/listing.h>
#include <ostrel/platform/file.h>

namespace ostrel {

// An open file in mode 1 (read), 2 (write) or 3 (both). Failed reads, writes and
// position or size queries throw std::system_error whose message names the operation
// and the system's text; only setPosition reports failure by its result.
class LocalFile : public IOStream {
public:
    enum Mode : std::uint8_t { read = 1, write = 2, readWrite = 3 };

    LocalFile(platform::File file, Mode mode);

    void close() override;
    bool seekable() override { return true; }
    std::uint64_t getPosition() override;
    bool setPosition(std::uint64_t position) override;
    std::uint64_t size() override;
    bool readable() override;
    std::size_t readBytes(void* buffer, std::size_t count) override;
    bool writable() override;
    std::size_t writeBytes(const void* buffer, std::size_t count) override;
    void flush() override {}

private:
    platform::File file_;
    Mode mode_;
    bool end_ = false;
};

// The listing of LocalFileSystem, opened when the directory is made.
class LocalDirectory : public ListingDirectory {
public:
    explicit LocalDirectory(std::string nativePath);

protected:
    bool restarts() const override { return false; }
};

class LocalFileSystem : public FileSystem {
public:
    InputStream* openForInput(std::string_view path) override;
    OutputStream* openForOutput(std::string_view path, std::uint32_t flags) override;
    IOStream* openForIO(std::string_view path, std::uint32_t flags) override;
    bool createDir(std::string_view path, bool recursive) override;
    // An empty path is the current directory.
    Directory* openDir(std::string_view path) override;
    bool stat(std::string_view path, FileStatus& status) override;
    bool remove(std::string_view path, bool recursive) override;
};

namespace local {

// openForOutput of the shared LocalFileSystem (it has no state, so every thread may
// use the one instance). Throws std::runtime_error "Failed to open \"<path>\" for
// writing" when the file cannot be opened.
OutputStream* openForOutput(std::string_view path, std::uint32_t flags);

}  // namespace local

}  // namespace ostrel
