#pragma once
// Files on the operating system: path conversion, attributes, and two kinds of open
// file (a plain descriptor and a buffered stream). Everything above this folder reaches
// files only through here.
//
// Paths handed to this layer are native paths: the program's own paths go through
// nativePath() once, and names read from the disk are appended with joinNative(),
// which never rewrites them.

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

namespace ostrel::platform {

// A path the program composed, with '\' or '/' between its parts, in native form.
// Nothing when the text cannot name a file (empty, or holding a zero byte).
std::optional<std::string> nativePath(std::string_view path);

// directory + '/' + name, the name taken as it is (a name read from the disk may hold
// a backslash on this system, and must keep it).
std::string joinNative(std::string_view directory, std::string_view name);

// The system's text for an error number.
std::string errorText(int error);

enum class FileKind : std::uint8_t { missing, file, directory, other };

using FileTime = std::chrono::system_clock::time_point;

inline constexpr std::uint32_t permissionRead = 1;
inline constexpr std::uint32_t permissionWrite = 2;
inline constexpr std::uint32_t permissionExecute = 4;

struct FileAttributes {
    FileKind kind = FileKind::missing;
    std::uint64_t size = 0;  // 0 for anything but a regular file
    FileTime creationTime{};
    FileTime modificationTime{};
    std::uint32_t permissions = 0;  // rights of the current user
};

// Attributes of what the path names, following symbolic links. False (and `out`
// reset) when nothing of that name can be reached.
//
// Write permission needs a write bit in the file's mode besides the access check, so a
// file without any write bit reads as write-protected even for the superuser.
bool fileAttributes(const std::string& path, FileAttributes& out);

// Whether something holds the name in its folder: a file, a directory or a symbolic
// link, which is not followed (a dangling link holds its name too).
bool nameTaken(const std::string& path);

enum class FileAccess : std::uint8_t { read = 1, write = 2, readWrite = 3 };

enum class FileCreation : std::uint8_t {
    openExisting,      // fails when missing
    openAlways,        // creates when missing, keeps the contents
    truncateExisting,  // fails when missing, empties it
    createAlways,      // creates or empties
    createNew,         // creates; fails with EEXIST when the name is taken (even by a link)
};

// Both kinds of open file below open regular files only: a directory, a FIFO or a
// device is refused, without blocking.

// An unbuffered open file on a descriptor.
class File {
public:
    // Bytes moved and the error number of the call that stopped early (0 when none).
    struct Transfer {
        std::uint64_t count = 0;
        int error = 0;
    };

    File() = default;
    ~File();
    File(File&& other) noexcept;
    File& operator=(File&& other) noexcept;
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    // Returns 0 or the error number.
    int open(const std::string& path, FileAccess access, FileCreation creation);
    bool isOpen() const { return fd_ >= 0; }
    // Returns 0 or the error number the system reported for the close (some file
    // systems report a failed write only there).
    int close();

    // Both loop until `count` bytes, the end of the file or an error.
    Transfer read(void* buffer, std::uint64_t count);
    Transfer write(const void* buffer, std::uint64_t count);

    bool seek(std::uint64_t position);
    // Position and size, or the error number as a negative value.
    std::int64_t position() const;
    std::int64_t size() const;
    // Waits until what was written has reached the disk. Returns 0 or the error number.
    int sync();

private:
    int fd_ = -1;
};

// Replaces the file at `path` with `bytes` so that it holds either its old contents or
// the new ones whole, never a part: the bytes go to a new file with a unique name
// beside it (`path` + ".tmp" + a random suffix; no existing file is touched), reach
// the disk, and that file is renamed over `path`. A `path` that is a symbolic link
// (or a chain of them) has the file it ends at replaced, and the links stay. The
// replacement keeps the old file's permission bits; a new file gets the usual ones
// (0666 less the umask). Returns 0 or the error number of the step that failed; the
// old file is then untouched and the temporary one removed.
int replaceFile(const std::string& path, std::string_view bytes);

// A regular file behind the C library's buffered stream. Reading and writing may
// follow each other in any order: the stream is repositioned when the direction
// changes, as the C library requires.
class BufferedFile {
public:
    BufferedFile() = default;
    ~BufferedFile();
    BufferedFile(BufferedFile&& other) noexcept;
    BufferedFile& operator=(BufferedFile&& other) noexcept;
    BufferedFile(const BufferedFile&) = delete;
    BufferedFile& operator=(const BufferedFile&) = delete;

    // Returns 0 or the error number.
    int open(const std::string& path, FileAccess access, FileCreation creation);
    bool isOpen() const { return file_ != nullptr; }
    void close();

    // Fewer bytes than asked mean the end of the file or an error.
    std::uint64_t read(void* buffer, std::uint64_t count);
    std::uint64_t write(const void* buffer, std::uint64_t count);
    bool flush();

    bool seek(std::uint64_t position);
    std::optional<std::uint64_t> position() const;
    std::optional<std::uint64_t> size() const;

private:
    enum class Direction : std::uint8_t { none, reading, writing };
    bool turnTo(Direction direction);

    std::FILE* file_ = nullptr;
    Direction direction_ = Direction::none;
};

}  // namespace ostrel::platform
