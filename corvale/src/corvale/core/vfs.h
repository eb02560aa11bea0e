#pragma once
// The virtual file system: finds a data file by a relative name in several places at
// once, searching its mounted read-only file systems from the most recently mounted
// back to the first. The first mount is its own StdFileSystem on the current
// directory, through which absolute paths work too.
//
// A path whose ".." parts climb above the place it starts from is refused by every
// lookup, so a name cannot reach outside a mounted directory.

#include <string>
#include <string_view>
#include <vector>

#include <ostrel/filesystem/filesystem.h>
#include <ostrel/filesystem/stdfs.h>

namespace corvale {

// The mount of one directory of the disk: each path is looked up as root + "\" + path.
class StdDirFileSystem : public ostrel::ReadOnlyFileSystem {
public:
    explicit StdDirFileSystem(std::string_view root);

    bool stat(std::string_view path, ostrel::FileStatus& status) override;
    ostrel::InputStream* openForInput(std::string_view path) override;
    ostrel::Directory* openDir(std::string_view path) override;

    const std::string& root() const { return root_; }

private:
    // Empty when the path is refused.
    std::string join(std::string_view path) const;

    ostrel::StdFileSystem fs_;
    std::string root_;
};

class VirtualFileSystem : public ostrel::ReadOnlyFileSystem {
public:
    VirtualFileSystem();
    // Deletes every mounted file system (memory::Delete through the interface).
    ~VirtualFileSystem() override;
    VirtualFileSystem(const VirtualFileSystem&) = delete;
    VirtualFileSystem& operator=(const VirtualFileSystem&) = delete;

    virtual void mountDirectory(std::string_view directory);
    // The folder of that name under the per-user data folder becomes the application
    // data folder and is mounted (not created). Nothing for an empty name, or when the
    // system has no per-user folder.
    virtual void setAppDataFolder(std::string_view folderName);
    // Creates the application data folder, with any missing folder above it.
    virtual void createAppDataFolder();
    // Takes ownership of a file system made with memory::New.
    virtual void mount(ostrel::ReadOnlyFileSystem* fileSystem);
    // The root of the most recent directory mount that has the path; empty when none
    // has it (a file found only through the base mount gives an empty text).
    virtual std::string directoryOf(std::string_view path);
    bool stat(std::string_view path, ostrel::FileStatus& status) override;
    // Asks the most recent mount that has the path; older mounts are not tried when
    // it cannot open it.
    ostrel::InputStream* openForInput(std::string_view path) override;
    ostrel::Directory* openDir(std::string_view path) override;
    virtual bool exists(std::string_view path);

    // The writable file system of the current directory (the first mount).
    ostrel::StdFileSystem& base() { return *base_; }
    // Empty until setAppDataFolder has found one.
    const std::string& appDataFolder() const { return appDataFolder_; }

private:
    ostrel::StdFileSystem* base_;
    std::vector<ostrel::ReadOnlyFileSystem*> mounts_;  // owned, in mount order
    std::string appDataFolder_;
};

// Whether the ".." parts of a path climb above the place it starts from.
bool climbsAboveRoot(std::string_view path);

// One spelling for every path that the disk's file systems resolve alike: "\" read
// as "/", repeated separators and "." parts dropped ("." for a path of nothing else).
// ".." parts stay, since "a/.." leads back only when "a" is a folder and not a link;
// so does a final separator (kept as one "/"), which asks for a folder. Archive
// mounts keep and look up their names in this spelling, so every mount reaches one
// file by all the spellings this folds together.
std::string resolvedPath(std::string_view path);

// Whether a name taken from data can stand as a path inside the folder it is meant
// for (an archive's root, a storage folder): not empty, no zero byte, not absolute
// (no leading "/" or "\", no drive letter) and no ".." that climbs above the folder.
bool isConfinedPath(std::string_view path);

}  // namespace corvale
