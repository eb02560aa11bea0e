#pragma once
// The interfaces every file system implements: ReadOnlyFileSystem (the virtual file
// system, its directory mounts, archives) and the writable FileSystem, with their
// records FileStatus and DirEntry and the Directory interface.
//
// Paths are UTF-8 texts; the parts of a path the program composes may be separated by
// '\' or '/'. Absence and failure are reported by false or null.
//
// Ownership, the same behind every file system:
// - a stream returned by a file system belongs to the caller, who deletes it with
//   memory::Delete (which closes the file);
// - so does a Directory returned by openDir: deleting it closes it. The range that
//   Directory::contents returns belongs to the directory and stays valid until the
//   next contents() call or the directory's deletion.

#include <cstdint>
#include <string>
#include <string_view>

#include <ostrel/core/inputrange.h>
#include <ostrel/core/stream.h>
#include <ostrel/platform/file.h>

namespace ostrel {

// Bits of FileStatus::permissions: the rights of the current user.
struct FilePermissions {
    static constexpr std::uint32_t read = platform::permissionRead;
    static constexpr std::uint32_t write = platform::permissionWrite;
    static constexpr std::uint32_t execute = platform::permissionExecute;
};

// Bits of the flags of openForOutput and openForIO.
struct FileOpenFlags {
    static constexpr std::uint32_t create = 1;    // make the file when it is missing
    static constexpr std::uint32_t truncate = 2;  // empty it
    // Make a new file, whatever the other bits say: the open fails when the name is
    // taken, even by a symbolic link, which is never followed.
    static constexpr std::uint32_t exclusive = 4;
};

using FileTime = platform::FileTime;

struct FileStatus {
    bool isFile = false;  // a regular file
    bool isDirectory = false;
    std::uint64_t sizeInBytes = 0;
    FileTime creationTime{};
    FileTime modificationTime{};
    std::uint32_t permissions = 0;  // FilePermissions bits

    void assign(const FileStatus& other) { *this = other; }
};

struct DirEntry {
    std::string name;  // as the disk holds it, without the directory's path
    bool isFile = false;
    bool isDirectory = false;
};

class Directory {
public:
    virtual ~Directory() = default;
    virtual void close() = 0;
    // The entries, "." and ".." left out.
    virtual InputRange<DirEntry>& contents() = 0;
};

class ReadOnlyFileSystem {
public:
    virtual ~ReadOnlyFileSystem() = default;
    // False when the path does not exist; `status` is then all zero. Something that
    // exists but is neither a regular file nor a directory gives true with both kinds
    // false.
    virtual bool stat(std::string_view path, FileStatus& status) = 0;
    virtual InputStream* openForInput(std::string_view path) = 0;
    virtual Directory* openDir(std::string_view path) = 0;
};

class FileSystem : public ReadOnlyFileSystem {
public:
    // `flags` are FileOpenFlags: without create a missing file is not made, without
    // truncate an existing file keeps its contents.
    virtual OutputStream* openForOutput(std::string_view path, std::uint32_t flags) = 0;
    virtual IOStream* openForIO(std::string_view path, std::uint32_t flags) = 0;
    // With `recursive`, missing folders above the path are made first. False when the
    // directory itself could not be made (it exists already, for one).
    virtual bool createDir(std::string_view path, bool recursive) = 0;
    // A directory must be empty unless `recursive`. Symbolic links are removed
    // themselves, never followed.
    virtual bool remove(std::string_view path, bool recursive) = 0;
};

}  // namespace ostrel
