/*
 * Implements StdFileSystem over buffered platform files. StdFileState measures a file's size when
 * constructed and records the end of input and a failed write as flags. openStream converts the
 * path, opens a BufferedFile and wraps it in the requested stream type. Unlike LocalFileSystem,
 * remove throws filesystem_error for a missing path. stdfs::readAllBytes reads a whole stream into
 * a new array.
 */
#include <ostrel/filesystem/stdfs.h>

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <utility>

#include <ostrel/filesystem/pathops.h>
#include <ostrel/memory/memory.h>
#include <ostrel/platform/directory.h>

namespace ostrel {

// ---------------------------------------------------------------------------------
// StdFileState

StdFileState::StdFileState(platform::BufferedFile file) : file_(std::move(file)) {
    // A size that cannot be measured is 0, never a huge value.
    size_ = file_.size().value_or(0);
}

std::uint64_t StdFileState::position() const {
    return file_.position().value_or(0);
}

bool StdFileState::setPosition(std::uint64_t position) {
    return file_.seek(position);
}

std::size_t StdFileState::read(void* buffer, std::size_t count) {
    const std::size_t n = file_.read(buffer, count);
    // A short read sets end_; nothing here clears it again.
    if (n < count) {
        end_ = true;
    }
    return n;
}

std::size_t StdFileState::write(const void* buffer, std::size_t count) {
    const std::size_t n = file_.write(buffer, count);
    // One short write clears writable_, and nothing in this class sets it again.
    if (n < count) {
        writable_ = false;
    }
    return n;
}

// ---------------------------------------------------------------------------------
// StdFileSystem

namespace {

// Opens the path as a buffered file and wraps it in a new stream of type S.
template <class S>
S* openStream(std::string_view path, platform::FileAccess access, platform::FileCreation creation) {
    const auto nativePath = pathops::native(path);
    if (!nativePath) {
        return nullptr;
    }
    platform::BufferedFile file;
    if (file.open(*nativePath, access, creation) != 0) {
        return nullptr;
    }
    return memory::New<S>(std::move(file));
}

}  // namespace

bool StdFileSystem::stat(std::string_view path, FileStatus& status) {
    return pathops::stat(path, status);
}

InputStream* StdFileSystem::openForInput(std::string_view path) {
    return openStream<StdInFileStream>(path, platform::FileAccess::read,
                                       platform::FileCreation::openExisting);
}

OutputStream* StdFileSystem::openForOutput(std::string_view path, std::uint32_t flags) {
    return openStream<StdOutFileStream>(path, platform::FileAccess::write, pathops::creationOf(flags));
}

IOStream* StdFileSystem::openForIO(std::string_view path, std::uint32_t flags) {
    return openStream<StdIOStream>(path, platform::FileAccess::readWrite, pathops::creationOf(flags));
}

Directory* StdFileSystem::openDir(std::string_view path) {
    FileStatus status;
    // Unlike LocalFileSystem, an empty path is not turned into "."; it goes to stat as it is.
    if (!stat(path, status) || !status.isDirectory) {
        return nullptr;
    }
    return memory::New<StdDirectory>(*pathops::native(path));
}

bool StdFileSystem::createDir(std::string_view path, bool recursive) {
    return pathops::createDir(path, recursive);
}

bool StdFileSystem::remove(std::string_view path, bool recursive) {
    const auto nativePath = pathops::native(path);
    // A path with no native form is treated as missing, so it throws as well.
    const platform::RemoveResult result =
        nativePath ? platform::removePath(*nativePath, recursive) : platform::RemoveResult::missing;
    if (result == platform::RemoveResult::missing) {
        throw std::filesystem::filesystem_error("remove", std::filesystem::path(std::string(path)),
                                                std::make_error_code(std::errc::no_such_file_or_directory));
    }
    // Any result other than missing or removed gives false.
    return result == platform::RemoveResult::removed;
}

// ---------------------------------------------------------------------------------

namespace stdfs {

std::span<std::uint8_t> readAllBytes(InputStream& stream, std::uint64_t* bytesRead) {
    // The array is sized from size(), not from what remains after the current position.
    std::span<std::uint8_t> bytes = memory::NewArray<std::uint8_t>(static_cast<std::size_t>(stream.size()));
    const std::size_t n = stream.readBytes(bytes.data(), bytes.size());
    // Bytes the read did not fill are zeroed: with size 10 and 6 bytes read, the last 4 are 0.
    std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(n), bytes.end(), std::uint8_t{0});
    // The stream is rewound to 0 whatever its position was before, and the result of setPosition
    // is not checked.
    stream.setPosition(0);
    if (bytesRead != nullptr) {
        *bytesRead = n;
    }
    return bytes;
}

}  // namespace stdfs

}  // namespace ostrel
