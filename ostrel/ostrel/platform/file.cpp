#include <ostrel/platform/file.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <climits>
#include <limits>
#include <random>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ostrel::platform {

std::optional<std::string> nativePath(std::string_view path) {
    if (path.empty() || path.find('\0') != std::string_view::npos) {
        return std::nullopt;
    }
    std::string native(path);
    std::replace(native.begin(), native.end(), '\\', '/');
    return native;
}

std::string joinNative(std::string_view directory, std::string_view name) {
    std::string joined;
    joined.reserve(directory.size() + 1 + name.size());
    joined.append(directory);
    if (joined.empty() || joined.back() != '/') {
        joined.push_back('/');
    }
    joined.append(name);
    return joined;
}

std::string errorText(int error) {
    char buffer[256];
    // The GNU form returns the text, which may or may not live in the buffer.
    const char* text = strerror_r(error, buffer, sizeof buffer);
    return std::string(text);
}

namespace {

FileTime toFileTime(const struct statx_timestamp& t) {
    using namespace std::chrono;
    return FileTime(duration_cast<FileTime::duration>(seconds(t.tv_sec) + nanoseconds(t.tv_nsec)));
}

bool mayAccess(const std::string& path, int mode) {
    return faccessat(AT_FDCWD, path.c_str(), mode, AT_EACCESS) == 0;
}

}  // namespace

bool fileAttributes(const std::string& path, FileAttributes& out) {
    out = FileAttributes{};
    struct statx sx {};
    if (statx(AT_FDCWD, path.c_str(), AT_STATX_SYNC_AS_STAT, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0) {
        return false;
    }
    const mode_t mode = sx.stx_mode;
    if (S_ISDIR(mode)) {
        out.kind = FileKind::directory;
    } else if (S_ISREG(mode)) {
        out.kind = FileKind::file;
        out.size = sx.stx_size;
    } else {
        out.kind = FileKind::other;
    }
    out.modificationTime = toFileTime(sx.stx_mtime);
    // Not every file system records a birth time; the last write stands in for it.
    out.creationTime = (sx.stx_mask & STATX_BTIME) ? toFileTime(sx.stx_btime) : out.modificationTime;

    if (mayAccess(path, R_OK)) {
        out.permissions |= permissionRead;
    }
    // The access check alone grants the superuser everything; a mode without any
    // write bit is this system's read-only attribute and withdraws writing for all.
    if ((mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0 && mayAccess(path, W_OK)) {
        out.permissions |= permissionWrite;
    }
    if (mayAccess(path, X_OK)) {
        out.permissions |= permissionExecute;
    }
    return true;
}

bool nameTaken(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

namespace {

int openFlags(FileAccess access, FileCreation creation) {
    int flags = access == FileAccess::read ? O_RDONLY : access == FileAccess::write ? O_WRONLY : O_RDWR;
    switch (creation) {
        case FileCreation::openExisting:
            break;
        case FileCreation::openAlways:
            flags |= O_CREAT;
            break;
        case FileCreation::truncateExisting:
            flags |= O_TRUNC;
            break;
        case FileCreation::createAlways:
            flags |= O_CREAT | O_TRUNC;
            break;
        case FileCreation::createNew:
            flags |= O_CREAT | O_EXCL;
            break;
    }
    return flags;
}

// A descriptor on a regular file, or the negated error number.
int openRegularFile(const std::string& path, FileAccess access, FileCreation creation) {
    const int flags = openFlags(access, creation);
    // Non-blocking so that a FIFO without a writer cannot hang the open; the flag
    // is taken off again once the file is known to be a regular one.
    int fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666);
    if (fd < 0) {
        return -errno;
    }
    struct stat st {};
    int error = 0;
    if (fstat(fd, &st) != 0) {
        error = errno;
    } else if (S_ISDIR(st.st_mode)) {
        error = EISDIR;
    } else if (!S_ISREG(st.st_mode)) {
        error = EINVAL;
    } else if (fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
        error = errno;
    }
    if (error != 0) {
        ::close(fd);
        return -error;
    }
    return fd;
}

}  // namespace

// ---------------------------------------------------------------------------------
// File

File::~File() {
    close();
}

File::File(File&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

File& File::operator=(File&& other) noexcept {
    if (this != &other) {
        close();
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

int File::open(const std::string& path, FileAccess access, FileCreation creation) {
    close();
    const int fd = openRegularFile(path, access, creation);
    if (fd < 0) {
        return -fd;
    }
    fd_ = fd;
    return 0;
}

int File::close() {
    if (fd_ < 0) {
        return 0;
    }
    const int fd = std::exchange(fd_, -1);
    // The descriptor is released even when close reports an error; retrying it
    // could close another thread's file.
    return ::close(fd) == 0 || errno == EINTR ? 0 : errno;
}

namespace {

// One system call moves at most this much; larger counts are done in pieces.
constexpr std::uint64_t maxChunk = std::uint64_t{1} << 30;

// Repeats `step` (read or write) until `count` bytes, the end of the file or an error.
template <class Bytes, class Step>
File::Transfer transferAll(Bytes* bytes, std::uint64_t count, Step step) {
    File::Transfer result;
    while (result.count < count) {
        const std::uint64_t chunk = std::min(count - result.count, maxChunk);
        const ssize_t n = step(bytes + result.count, chunk);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            result.error = errno;
            break;
        }
        if (n == 0) {
            break;
        }
        result.count += static_cast<std::uint64_t>(n);
    }
    return result;
}

}  // namespace

File::Transfer File::read(void* buffer, std::uint64_t count) {
    return transferAll(static_cast<unsigned char*>(buffer), count,
                       [this](unsigned char* at, std::uint64_t n) { return ::read(fd_, at, n); });
}

File::Transfer File::write(const void* buffer, std::uint64_t count) {
    File::Transfer result =
        transferAll(static_cast<const unsigned char*>(buffer), count,
                    [this](const unsigned char* at, std::uint64_t n) { return ::write(fd_, at, n); });
    if (result.count < count && result.error == 0) {
        result.error = EIO;  // a write that moves nothing would otherwise look like success
    }
    return result;
}

bool File::seek(std::uint64_t position) {
    if (fd_ < 0 || position > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) {
        return false;
    }
    return lseek(fd_, static_cast<off_t>(position), SEEK_SET) >= 0;
}

std::int64_t File::position() const {
    if (fd_ < 0) {
        return -EBADF;
    }
    const off_t at = lseek(fd_, 0, SEEK_CUR);
    return at < 0 ? -errno : static_cast<std::int64_t>(at);
}

std::int64_t File::size() const {
    struct stat st {};
    if (fd_ < 0) {
        return -EBADF;
    }
    if (fstat(fd_, &st) != 0) {
        return -errno;
    }
    return static_cast<std::int64_t>(st.st_size);
}

int File::sync() {
    if (fd_ < 0) {
        return EBADF;
    }
    return ::fsync(fd_) == 0 ? 0 : errno;
}

namespace {

std::string folderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

// The name a chain of symbolic links starting at `path` ends at: `path` itself when
// it is no link, the link's target (which need not exist yet) when it is one.
// Returns 0 or the error number.
int finalName(const std::string& path, std::string& out) {
    out = path;
    // As many links as the system follows itself.
    for (int hop = 0; hop < 40; ++hop) {
        struct stat st {};
        if (::lstat(out.c_str(), &st) != 0) {
            return errno == ENOENT ? 0 : errno;
        }
        if (!S_ISLNK(st.st_mode)) {
            return 0;
        }
        std::string target(PATH_MAX, '\0');
        const ssize_t n = ::readlink(out.c_str(), target.data(), target.size());
        if (n < 0) {
            return errno;
        }
        if (static_cast<std::size_t>(n) == target.size()) {
            return ENAMETOOLONG;
        }
        target.resize(static_cast<std::size_t>(n));
        out = target.front() == '/' ? target : folderOf(out) + "/" + target;
    }
    return ELOOP;
}

// Creates a new file with a name no other file has, `path` + ".tmp" + a random
// suffix, with the mode a new file gets. Returns 0 or the error number.
int createTemporary(const std::string& path, File& file, std::string& name) {
    static constexpr char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    thread_local std::minstd_rand random(std::random_device{}());
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = path + ".tmp";
        for (int i = 0; i < 8; ++i) name += letters[random() % (sizeof letters - 1)];
        const int error = file.open(name, FileAccess::write, FileCreation::createNew);
        if (error != EEXIST) {
            return error;
        }
    }
    return EEXIST;
}

}  // namespace

int replaceFile(const std::string& path, std::string_view bytes) {
    std::string target;
    int error = finalName(path, target);
    if (error != 0) {
        return error;
    }
    // The replacement keeps the old file's permission bits.
    struct stat old {};
    const bool replacing = ::stat(target.c_str(), &old) == 0;
    std::string temporary;
    {
        File file;
        error = createTemporary(target, file, temporary);
        if (error != 0) {
            return error;
        }
        error = file.write(bytes.data(), bytes.size()).error;
        if (error == 0 && replacing && ::chmod(temporary.c_str(), old.st_mode & 07777) != 0) {
            error = errno;
        }
        if (error == 0) {
            error = file.sync();
        }
        const int closed = file.close();
        if (error == 0) {
            error = closed;
        }
    }
    if (error == 0 && ::rename(temporary.c_str(), target.c_str()) != 0) {
        error = errno;
    }
    if (error != 0) {
        ::unlink(temporary.c_str());
        return error;
    }
    // The new name itself reaches the disk with its folder.
    const int dir = ::open(folderOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return 0;
}

// ---------------------------------------------------------------------------------
// BufferedFile

BufferedFile::~BufferedFile() {
    close();
}

BufferedFile::BufferedFile(BufferedFile&& other) noexcept
    : file_(std::exchange(other.file_, nullptr)),
      direction_(std::exchange(other.direction_, Direction::none)) {}

BufferedFile& BufferedFile::operator=(BufferedFile&& other) noexcept {
    if (this != &other) {
        close();
        file_ = std::exchange(other.file_, nullptr);
        direction_ = std::exchange(other.direction_, Direction::none);
    }
    return *this;
}

int BufferedFile::open(const std::string& path, FileAccess access, FileCreation creation) {
    close();
    const int fd = openRegularFile(path, access, creation);
    if (fd < 0) {
        return -fd;
    }
    // The descriptor was opened with the creation and truncation asked for; the
    // stream's mode only has to agree with its access.
    const char* mode = access == FileAccess::read ? "rb" : access == FileAccess::write ? "wb" : "rb+";
    file_ = fdopen(fd, mode);
    if (file_ == nullptr) {
        const int error = errno;
        ::close(fd);
        return error;
    }
    direction_ = Direction::none;
    return 0;
}

void BufferedFile::close() {
    if (file_ != nullptr) {
        std::fclose(file_);
        file_ = nullptr;
    }
    direction_ = Direction::none;
}

bool BufferedFile::turnTo(Direction direction) {
    if (file_ == nullptr) {
        return false;
    }
    if (direction_ != Direction::none && direction_ != direction) {
        // A positioning call must stand between a read and a write on one stream.
        if (fseeko(file_, 0, SEEK_CUR) != 0) {
            return false;
        }
    }
    direction_ = direction;
    return true;
}

std::uint64_t BufferedFile::read(void* buffer, std::uint64_t count) {
    if (count == 0 || !turnTo(Direction::reading)) {
        return 0;
    }
    return std::fread(buffer, 1, count, file_);
}

std::uint64_t BufferedFile::write(const void* buffer, std::uint64_t count) {
    if (count == 0 || !turnTo(Direction::writing)) {
        return 0;
    }
    return std::fwrite(buffer, 1, count, file_);
}

bool BufferedFile::flush() {
    return file_ != nullptr && std::fflush(file_) == 0;
}

bool BufferedFile::seek(std::uint64_t position) {
    if (file_ == nullptr || position > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) {
        return false;
    }
    if (fseeko(file_, static_cast<off_t>(position), SEEK_SET) != 0) {
        return false;
    }
    direction_ = Direction::none;
    return true;
}

std::optional<std::uint64_t> BufferedFile::position() const {
    if (file_ == nullptr) {
        return std::nullopt;
    }
    const off_t at = ftello(file_);
    if (at < 0) {
        return std::nullopt;
    }
    return static_cast<std::uint64_t>(at);
}

std::optional<std::uint64_t> BufferedFile::size() const {
    if (file_ == nullptr) {
        return std::nullopt;
    }
    if (direction_ == Direction::writing) {
        std::fflush(file_);
    }
    struct stat st {};
    if (fstat(fileno(file_), &st) != 0) {
        return std::nullopt;
    }
    return static_cast<std::uint64_t>(st.st_size);
}

}  // namespace ostrel::platform
