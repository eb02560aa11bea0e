#pragma once
// Per-user storage: a small set of named values kept for the user between runs
// (settings a game changes, high scores, progress) in one file in the settings format,
// in the application-data folder.
//
// The file name is the program's, but it becomes a path: a name that is not a plain
// relative path inside the folder (absolute, a drive letter, ".." above the folder, a
// zero byte, or ending in a folder rather than a file) is refused with an error, and
// the storage then neither loads nor saves. A save replaces the file whole or not at
// all, so a failure part-way through keeps the values saved before.

#include <string>
#include <string_view>

#include <corvale/core/props.h>
#include <corvale/core/vfs.h>
#include <ostrel/filesystem/stdfs.h>
#include <ostrel/memory/owner.h>

namespace corvale {

class PersistentStorage : public ostrel::Owner {
public:
    // Creates the application-data folder, places the file in it (or in the current
    // directory when the system has no such folder) and loads it.
    PersistentStorage(VirtualFileSystem& vfs, std::string_view fileName, ostrel::Owner* owner);
    ~PersistentStorage() override;

    PersistentStorage(const PersistentStorage&) = delete;
    PersistentStorage& operator=(const PersistentStorage&) = delete;

    // Parses the file into props when it exists: values of names already in props are
    // replaced, the others kept. A missing file loads nothing, quietly; a file that
    // exists but cannot be read whole is logged, not parsed, and not saved over until
    // a later load reads it (or finds it gone). A syntax error is logged by the parser
    // and the values read before it stay.
    virtual void load();
    // Writes every value in props to the file, replacing it (through a unique
    // temporary file beside it; a symbolic link is followed and stays, the file's
    // permissions are kept). False, with an error logged, when the file could not be
    // written (it then keeps what it held), when the last load could not read it
    // whole, or when a value the settings format cannot carry had to be left out.
    virtual bool save();

    const std::string& filePath() const { return filePath_; }
    const std::string& fileName() const { return fileName_; }

    // The stored values, owned by the storage; callers read and set them directly.
    Properties* const props;

private:
    ostrel::StdFileSystem* localFs_;
    std::string filePath_;     // empty when the name was refused
    bool unreadFile_ = false;  // the last load found a file it could not read whole
    std::string fileName_;
};

// Whether a storage file name stays inside the storage folder and names a file there.
bool isStorageFileName(std::string_view fileName);

}  // namespace corvale
