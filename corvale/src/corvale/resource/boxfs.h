#pragma once
// A read-only file system over a box archive: one file that packs many files, each
// found by its name, so that the asset manager can mount an archive into the virtual
// file system. A packed file is opened by copying its bytes into memory.
//
// Archive layout, all numbers little-endian:
//   magic        4 bytes (read, not compared)
//   file count   u64
//   entries      per file: name length (u32), the name ("/" between folders),
//                offset (u64, from the start of the archive), size (u64)
// The packed bytes may lie anywhere else in the archive.
//
// An archive is outside data. The directory is read only as far as the archive's
// bytes reach: a count larger than the entries that can fit, a name that runs past
// the end, a truncated entry, a file whose bytes would lie outside the archive and a
// name that is absolute or climbs above the archive's root are each logged and left
// out; whatever sound entries came before stay. Nothing is allocated beyond what the
// archive itself holds.
//
// Names resolve as the disk resolves them: entry names and the paths looked up are
// both taken in their resolvedPath spelling ("\" as "/", repeated separators and "."
// parts dropped; ".." parts kept), so "./models/a.bin", "models//a.bin" and
// "models\a.bin" are one file, in an archive as in a mounted folder. Of two entries
// spelt alike that way, the first is kept and the other logged; a later entry under
// the very same name replaces the earlier one.

#include <cstdint>
#include <mutex>
#include <span>
#include <string>
#include <string_view>

#include <ostrel/container/dict.h>
#include <ostrel/core/stream.h>
#include <ostrel/filesystem/filesystem.h>

namespace corvale {

struct BoxEntry {
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
};

// A read-only stream over a byte array made with memory::NewArray, which it owns and
// frees when it is deleted.
class UnmanagedArrayStream : public ostrel::ArrayStream {
public:
    explicit UnmanagedArrayStream(std::span<std::uint8_t> bytes);
    ~UnmanagedArrayStream() override;
    UnmanagedArrayStream(const UnmanagedArrayStream&) = delete;
    UnmanagedArrayStream& operator=(const UnmanagedArrayStream&) = delete;

private:
    std::span<std::uint8_t> bytes_;
};

class BoxFileSystem : public ostrel::ReadOnlyFileSystem {
public:
    // Reads the archive's directory. With a root directory, only the entries inside
    // "root/" are kept, found by the rest of their names (the root resolved as the
    // names are). When `ownsStream` is set, the archive stream is deleted
    // (memory::Delete) with the file system.
    BoxFileSystem(ostrel::InputStream* archive, bool ownsStream, std::string_view rootDirectory = {});
    ~BoxFileSystem() override;
    BoxFileSystem(const BoxFileSystem&) = delete;
    BoxFileSystem& operator=(const BoxFileSystem&) = delete;

    // Entries are files: the size, times and permissions zero. A folder name that
    // only prefixes entries is not found.
    bool stat(std::string_view path, ostrel::FileStatus& status) override;
    // A new stream over a copy of the entry's bytes; null for any other path, or when
    // the archive no longer holds all of them.
    ostrel::InputStream* openForInput(std::string_view path) override;
    // Archives cannot be listed: always null.
    ostrel::Directory* openDir(std::string_view path) override;

    // By their resolved names.
    const ostrel::Dict<BoxEntry>& entries() const { return entries_; }
    const std::string& rootDirectory() const { return rootDirectory_; }

private:
    void readDirectory();

    ostrel::InputStream* archive_;
    bool ownsStream_;
    std::string rootDirectory_;
    ostrel::Dict<BoxEntry> entries_;
    // Opening moves the shared archive stream and then reads from it; two threads
    // opening entries at once must not interleave the two steps.
    std::mutex archiveLock_;
};

}  // namespace corvale
