#pragma once
// Directories on the operating system: listing, creation, removal, and the folder
// where per-user data lives. Paths are native (see file.h).

#include <optional>
#include <string>

namespace ostrel::platform {

struct DirectoryItem {
    std::string name;          // as the disk holds it
    bool isFile = false;       // a regular file, or a link to one
    bool isDirectory = false;  // a directory, or a link to one
};

// Lists one directory, "." and ".." left out. Entries of any other kind (FIFOs,
// sockets, devices, dangling links) come with both kind flags false.
class DirectoryReader {
public:
    DirectoryReader() = default;
    ~DirectoryReader();
    DirectoryReader(DirectoryReader&& other) noexcept;
    DirectoryReader& operator=(DirectoryReader&& other) noexcept;
    DirectoryReader(const DirectoryReader&) = delete;
    DirectoryReader& operator=(const DirectoryReader&) = delete;

    bool open(const std::string& path);
    bool isOpen() const { return handle_ != nullptr; }
    // The next entry; false at the end of the listing or when it is closed.
    bool next(DirectoryItem& out);
    // Starts the listing again from its first entry.
    void rewind();
    void close();

private:
    void* handle_ = nullptr;
};

// Creates the directory; with `withParents`, first every missing folder above it.
// False when the directory itself could not be made (it exists already, for one).
bool makeDirectory(const std::string& path, bool withParents);

enum class RemoveResult : unsigned char { removed, missing, failed };

// Removes a file, a link or a directory (which must be empty unless `recursive`).
// A symbolic link is removed itself and never followed, at the top or anywhere in the
// tree, so recursive removal cannot reach outside it. With `recursive` the removal
// carries on past entries it cannot remove and then fails on the non-empty folder.
RemoveResult removePath(const std::string& path, bool recursive);

// The folder where applications keep per-user data: $APPDATA when set, else
// $XDG_DATA_HOME, else $HOME/.local/share. Nothing when none of them is set.
std::optional<std::string> userDataFolder();

}  // namespace ostrel::platform
