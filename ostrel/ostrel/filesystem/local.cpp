/*
 * Implements the local file system on unbuffered platform file handles. openLocal converts the
 * path, opens a platform::File with the mode as its access, and wraps it in a LocalFile made by
 * memory::New. A failure while opening gives null, while a failure on an open file throws
 * std::system_error through checkResult. openDir checks the path with stat before making a
 * LocalDirectory, and local::openForOutput turns a null stream into an exception.
 */
#include <ostrel/filesystem/local.h>

#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>

#include <ostrel/filesystem/pathops.h>
#include <ostrel/memory/memory.h>
#include <ostrel/platform/directory.h>

namespace ostrel {

namespace {

// Throws the system's error as "<message>: <system text>" unless `ok`.
void checkResult(bool ok, int error, const char* message) {
    if (!ok) {
        throw std::system_error(error, std::generic_category(), message);
    }
}

}  // namespace

// ---------------------------------------------------------------------------------
// LocalFile

LocalFile::LocalFile(platform::File file, Mode mode) : file_(std::move(file)), mode_(mode) {}

void LocalFile::close() {
    file_.close();
}

std::uint64_t LocalFile::getPosition() {
    const std::int64_t position = file_.position();
    // A negative result carries the negated error code, so negating it gives the number passed to
    // system_error.
    checkResult(position >= 0, static_cast<int>(-position), "LocalFile.getPosition");
    return static_cast<std::uint64_t>(position);
}

bool LocalFile::setPosition(std::uint64_t position) {
    return file_.seek(position);
}

std::uint64_t LocalFile::size() {
    const std::int64_t size = file_.size();
    checkResult(size >= 0, static_cast<int>(-size), "LocalFile.size");
    return static_cast<std::uint64_t>(size);
}

bool LocalFile::readable() {
    return file_.isOpen() && (mode_ & read) != 0 && !end_;
}

std::size_t LocalFile::readBytes(void* buffer, std::size_t count) {
    // A closed file reports EBADF without calling the platform, so the read throws.
    const platform::File::Transfer t =
        file_.isOpen() ? file_.read(buffer, count) : platform::File::Transfer{0, EBADF};
    checkResult(t.error == 0, t.error, "LocalFile.readBytes");
    // A short read marks the end, after which readable stays false; nothing here clears end_, not
    // even setPosition.
    if (t.count < count) {
        end_ = true;
    }
    return t.count;
}

bool LocalFile::writable() {
    return file_.isOpen() && (mode_ & write) != 0;
}

std::size_t LocalFile::writeBytes(const void* buffer, std::size_t count) {
    const platform::File::Transfer t =
        file_.isOpen() ? file_.write(buffer, count) : platform::File::Transfer{0, EBADF};
    checkResult(t.error == 0, t.error, "LocalFile.writeBytes");
    return t.count;
}

// ---------------------------------------------------------------------------------
// LocalDirectory

LocalDirectory::LocalDirectory(std::string nativePath) : ListingDirectory(std::move(nativePath)) {
    // Opens at construction instead of at the first fetch; with restarts false, the listing can be
    // read only once.
    openNow();
}

// ---------------------------------------------------------------------------------
// LocalFileSystem

namespace {

LocalFile* openLocal(std::string_view path, LocalFile::Mode mode, platform::FileCreation creation) {
    const auto nativePath = pathops::native(path);
    if (!nativePath) {
        return nullptr;
    }
    platform::File file;
    // Mode values 1, 2 and 3 are cast straight to FileAccess, so this conversion depends on the
    // two enums having matching numbers.
    const auto access = static_cast<platform::FileAccess>(mode);
    if (file.open(*nativePath, access, creation) != 0) {
        return nullptr;
    }
    return memory::New<LocalFile>(std::move(file), mode);
}

}  // namespace

InputStream* LocalFileSystem::openForInput(std::string_view path) {
    return openLocal(path, LocalFile::read, platform::FileCreation::openExisting);
}

OutputStream* LocalFileSystem::openForOutput(std::string_view path, std::uint32_t flags) {
    return openLocal(path, LocalFile::write, pathops::creationOf(flags));
}

IOStream* LocalFileSystem::openForIO(std::string_view path, std::uint32_t flags) {
    return openLocal(path, LocalFile::readWrite, pathops::creationOf(flags));
}

bool LocalFileSystem::createDir(std::string_view path, bool recursive) {
    return pathops::createDir(path, recursive);
}

Directory* LocalFileSystem::openDir(std::string_view path) {
    // An empty path is replaced by "." for both stat and the native conversion.
    const std::string_view target = path.empty() ? std::string_view(".") : path;
    FileStatus status;
    if (!stat(target, status) || !status.isDirectory) {
        return nullptr;
    }
    // stat succeeded, and that requires native to have produced a path, so the optional holds a
    // value.
    return memory::New<LocalDirectory>(*pathops::native(target));
}

bool LocalFileSystem::stat(std::string_view path, FileStatus& status) {
    return pathops::stat(path, status);
}

bool LocalFileSystem::remove(std::string_view path, bool recursive) {
    const auto nativePath = pathops::native(path);
    // Only removed counts as success; a missing path or any other result gives false without
    // throwing.
    return nativePath && platform::removePath(*nativePath, recursive) == platform::RemoveResult::removed;
}

// ---------------------------------------------------------------------------------

namespace local {

OutputStream* openForOutput(std::string_view path, std::uint32_t flags) {
    // A function-local static, built on the first call and then shared by all callers.
    static LocalFileSystem shared;
    OutputStream* stream = shared.openForOutput(path, flags);
    if (stream == nullptr) {
        throw std::runtime_error("Failed to open \"" + std::string(path) + "\" for writing");
    }
    return stream;
}

}  // namespace local

}  // namespace ostrel
