/*
 * Holds the helpers that both file systems share. stat translates platform attributes into a
 * FileStatus. creationOf maps FileOpenFlags onto a platform creation disposition, and createDir
 * converts the path before forwarding to the platform.
 */
#include <ostrel/filesystem/pathops.h>

#include <ostrel/platform/directory.h>

namespace ostrel::pathops {

bool stat(std::string_view path, FileStatus& status) {
    // Cleared first, so every false return leaves status all zero, as the interface promises.
    status = FileStatus{};
    const auto nativePath = native(path);
    platform::FileAttributes attributes;
    if (!nativePath || !platform::fileAttributes(*nativePath, attributes)) {
        return false;
    }
    status.isFile = attributes.kind == platform::FileKind::file;
    status.isDirectory = attributes.kind == platform::FileKind::directory;
    status.sizeInBytes = attributes.size;
    status.creationTime = attributes.creationTime;
    status.modificationTime = attributes.modificationTime;
    status.permissions = attributes.permissions;
    return true;
}

platform::FileCreation creationOf(std::uint32_t flags) {
    // exclusive wins over the other bits: flags 7 still give createNew.
    if ((flags & FileOpenFlags::exclusive) != 0) {
        return platform::FileCreation::createNew;
    }
    // Only create and truncate are examined here: flags 3 give createAlways, flags 1 give
    // openAlways, and flags 0 give openExisting.
    switch (flags & (FileOpenFlags::create | FileOpenFlags::truncate)) {
        case FileOpenFlags::create:
            return platform::FileCreation::openAlways;
        case FileOpenFlags::truncate:
            return platform::FileCreation::truncateExisting;
        case FileOpenFlags::create | FileOpenFlags::truncate:
            return platform::FileCreation::createAlways;
        default:
            return platform::FileCreation::openExisting;
    }
}

bool createDir(std::string_view path, bool recursive) {
    const auto nativePath = native(path);
    return nativePath && platform::makeDirectory(*nativePath, recursive);
}

}  // namespace ostrel::pathops
