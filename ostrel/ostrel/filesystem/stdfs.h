#pragma once
// StdFileSystem: a FileSystem over the C library's buffered file streams, with its
// three stream classes and its directory listing, and stdfs::readAllBytes.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include <ostrel/core/stream.h>
#include <ostrel/filesystem/filesystem.h>
#include <ostrel/filesystem/listing.h>
#include <ostrel/platform/file.h>

namespace ostrel {

// The state the buffered streams share: the file, its size measured once when the
// stream is made, the sticky end flag and the writable flag.
class StdFileState {
public:
    explicit StdFileState(platform::BufferedFile file);

    std::uint64_t position() const;
    bool setPosition(std::uint64_t position);
    std::uint64_t size() const { return size_; }
    void close() { file_.close(); }

    bool readable() const { return !end_; }
    std::size_t read(void* buffer, std::size_t count);

    bool writable() const { return writable_; }
    std::size_t write(const void* buffer, std::size_t count);
    void flush() { file_.flush(); }

private:
    platform::BufferedFile file_;
    std::uint64_t size_ = 0;
    bool end_ = false;
    bool writable_ = true;
};

// The reading side that StdInFileStream and StdIOStream share. The end flag, once
// set by a short read, stays set: a later setPosition does not clear it, although
// reading after the seek works.
template <class Interface>
class StdReadingFileStream : public Interface {
public:
    explicit StdReadingFileStream(platform::BufferedFile file) : state_(std::move(file)) {}

    std::uint64_t getPosition() override { return state_.position(); }
    bool setPosition(std::uint64_t position) override { return state_.setPosition(position); }
    std::uint64_t size() override { return state_.size(); }
    void close() override { state_.close(); }
    bool seekable() override { return true; }
    bool readable() override { return state_.readable(); }
    std::size_t readBytes(void* buffer, std::size_t count) override { return state_.read(buffer, count); }

protected:
    StdFileState state_;
};

class StdInFileStream : public StdReadingFileStream<InputStream> {
public:
    using StdReadingFileStream::StdReadingFileStream;
};

// Writing; not seekable (position and size 0). A short write clears the writable flag.
class StdOutFileStream : public OutputStream {
public:
    explicit StdOutFileStream(platform::BufferedFile file) : state_(std::move(file)) {}

    std::uint64_t getPosition() override { return 0; }
    bool setPosition(std::uint64_t) override { return false; }
    std::uint64_t size() override { return 0; }
    void close() override { state_.close(); }
    bool seekable() override { return false; }
    void flush() override { state_.flush(); }
    bool writable() override { return state_.writable(); }
    std::size_t writeBytes(const void* buffer, std::size_t count) override {
        return state_.write(buffer, count);
    }

private:
    StdFileState state_;
};

// Reading as StdInFileStream, writing as StdOutFileStream, on one file.
class StdIOStream : public StdReadingFileStream<IOStream> {
public:
    using StdReadingFileStream::StdReadingFileStream;

    void flush() override { state_.flush(); }
    bool writable() override { return state_.writable(); }
    std::size_t writeBytes(const void* buffer, std::size_t count) override {
        return state_.write(buffer, count);
    }
};

// The listing of StdFileSystem: every contents() call starts it again from the first
// entry, and so does reading it after close().
class StdDirectory : public ListingDirectory {
public:
    using ListingDirectory::ListingDirectory;

protected:
    bool restarts() const override { return true; }
};

class StdFileSystem : public FileSystem {
public:
    bool stat(std::string_view path, FileStatus& status) override;
    InputStream* openForInput(std::string_view path) override;
    OutputStream* openForOutput(std::string_view path, std::uint32_t flags) override;
    IOStream* openForIO(std::string_view path, std::uint32_t flags) override;
    Directory* openDir(std::string_view path) override;
    bool createDir(std::string_view path, bool recursive) override;
    // Removing a path that does not exist throws std::filesystem::filesystem_error.
    bool remove(std::string_view path, bool recursive) override;
};

namespace stdfs {

// The stream's bytes from its current position into a new array of Seekable::size
// bytes (memory::NewArray; the caller frees it with memory::DeleteArray); the stream is
// then set back to position 0. Bytes a short read did not fill stay zero: `bytesRead`,
// when given, receives how many came, so that a caller can tell a short read.
std::span<std::uint8_t> readAllBytes(InputStream& stream, std::uint64_t* bytesRead = nullptr);

}  // namespace stdfs

}  // namespace ostrel
