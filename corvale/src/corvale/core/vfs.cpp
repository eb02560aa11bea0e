/*
 * Gives the engine one read-only view over several file systems: the plain file system is mounted
 * first, then directories are mounted on top, each confined to its root. Lookups run from the
 * newest mount to the oldest, so a later mount shadows an earlier one, and paths that climb above
 * the root are refused first. The path helpers split on either slash, so the same checks serve
 * both separators. The virtual file system owns every mount it holds and deletes them all when it
 * is destroyed.
 */
#include <corvale/core/vfs.h>

#include <ostrel/memory/memory.h>
#include <ostrel/platform/directory.h>

namespace corvale {

namespace {

// Calls f with each part of a path between its separators ("/" or "\"), empty
// parts included, until f returns false; false when it did.
template <class F>
bool everyPart(std::string_view path, F&& f) {
    std::size_t start = 0;
    // Using <= visits the part after a trailing separator too, so "a/" gives "a" and then "", and
    // an empty path gives one empty part.
    while (start <= path.size()) {
        std::size_t end = path.find_first_of("/\\", start);
        if (end == std::string_view::npos) {
            end = path.size();
        }
        if (!f(path.substr(start, end - start))) {
            return false;
        }
        start = end + 1;
    }
    return true;
}

}  // namespace

bool climbsAboveRoot(std::string_view path) {
    int depth = 0;
    return !everyPart(path, [&depth](std::string_view part) {
        if (part == "..") {
            // Example: "a/../.." goes to depth 1, then 0, then -1; the second ".." fails, so the
            // path climbs. "../a" fails on its first part.
            return --depth >= 0;
        }
        // Empty parts and "." leave the depth alone, so "a//./b" ends at depth 2.
        if (!part.empty() && part != ".") {
            ++depth;
        }
        return true;
    });
}

std::string resolvedPath(std::string_view path) {
    if (path.empty()) {
        return {};
    }
    std::string resolved;
    resolved.reserve(path.size());
    // A leading separator becomes "/", so "\a" resolves to "/a"; ".." parts are kept as written,
    // not collapsed.
    if (path.front() == '/' || path.front() == '\\') {
        resolved.push_back('/');
    }
    bool folder = false;
    everyPart(path, [&](std::string_view part) {
        // folder is true when the last part is empty or ".", meaning the path named a directory.
        folder = part.empty() || part == ".";
        if (!folder) {
            if (!resolved.empty() && resolved.back() != '/') {
                resolved.push_back('/');
            }
            resolved.append(part);
        }
        return true;
    });
    // Example: "./" holds only "." and an empty part, so it resolves to "."; "a\b/./" gives
    // "a/b/".
    if (resolved.empty()) {
        return ".";
    }
    if (folder && resolved.back() != '/') {
        resolved.push_back('/');
    }
    return resolved;
}

bool isConfinedPath(std::string_view path) {
    if (path.empty() || path.find('\0') != std::string_view::npos) {
        return false;
    }
    if (path.front() == '/' || path.front() == '\\') {
        return false;
    }
    // Paths such as "C:x" or "d:\x" carry a drive letter and are refused.
    const bool driveLetter = path.size() >= 2 && path[1] == ':' &&
                             ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
    return !driveLetter && !climbsAboveRoot(path);
}

// ---------------------------------------------------------------------------------
// StdDirFileSystem

StdDirFileSystem::StdDirFileSystem(std::string_view root) : root_(root) {}

std::string StdDirFileSystem::join(std::string_view path) const {
    if (climbsAboveRoot(path)) {
        return {};
    }
    std::string joined;
    joined.reserve(root_.size() + 1 + path.size());
    // Root and path are joined with a backslash, whatever separators the path itself uses.
    joined.append(root_).append("\\").append(path);
    return joined;
}

bool StdDirFileSystem::stat(std::string_view path, ostrel::FileStatus& status) {
    const std::string full = join(path);
    // An empty join means the path climbs above the root; the status is cleared so the caller sees
    // no earlier data.
    if (full.empty()) {
        status = {};
        return false;
    }
    return fs_.stat(full, status);
}

ostrel::InputStream* StdDirFileSystem::openForInput(std::string_view path) {
    const std::string full = join(path);
    return full.empty() ? nullptr : fs_.openForInput(full);
}

ostrel::Directory* StdDirFileSystem::openDir(std::string_view path) {
    const std::string full = join(path);
    return full.empty() ? nullptr : fs_.openDir(full);
}

// ---------------------------------------------------------------------------------
// VirtualFileSystem

VirtualFileSystem::VirtualFileSystem() : base_(ostrel::memory::New<ostrel::StdFileSystem>()) {
    // The base file system is the first mount, so it is searched last and is deleted with the
    // others.
    mounts_.push_back(base_);
}

VirtualFileSystem::~VirtualFileSystem() {
    for (ostrel::ReadOnlyFileSystem* fileSystem : mounts_) {
        ostrel::memory::Delete(fileSystem);
    }
}

void VirtualFileSystem::mountDirectory(std::string_view directory) {
    mount(ostrel::memory::New<StdDirFileSystem>(directory));
}

void VirtualFileSystem::setAppDataFolder(std::string_view folderName) {
    if (folderName.empty()) {
        return;
    }
    const auto userFolder = ostrel::platform::userDataFolder();
    if (!userFolder) {
        return;
    }
    // The folder is mounted even if it does not exist yet; createAppDataFolder creates it.
    appDataFolder_ = *userFolder + "\\" + std::string(folderName);
    mountDirectory(appDataFolder_);
}

void VirtualFileSystem::createAppDataFolder() {
    if (!appDataFolder_.empty()) {
        // The per-user folder itself may be missing on a fresh system.
        base_->createDir(appDataFolder_, true);
    }
}

void VirtualFileSystem::mount(ostrel::ReadOnlyFileSystem* fileSystem) {
    if (fileSystem != nullptr) {
        mounts_.push_back(fileSystem);
    }
}

std::string VirtualFileSystem::directoryOf(std::string_view path) {
    ostrel::FileStatus status;
    for (auto it = mounts_.rbegin(); it != mounts_.rend(); ++it) {
        auto* directory = dynamic_cast<StdDirFileSystem*>(*it);
        // Only directory mounts have a root to report; the newest one holding the path wins, and
        // mounts of any other type are passed over.
        if (directory != nullptr && directory->stat(path, status)) {
            return directory->root();
        }
    }
    return {};
}

bool VirtualFileSystem::stat(std::string_view path, ostrel::FileStatus& status) {
    status = {};
    if (climbsAboveRoot(path)) {
        return false;
    }
    for (auto it = mounts_.rbegin(); it != mounts_.rend(); ++it) {
        // The first mount that has the path, going from newest to oldest, gives the status.
        if ((*it)->stat(path, status)) {
            return true;
        }
    }
    status = {};
    return false;
}

ostrel::InputStream* VirtualFileSystem::openForInput(std::string_view path) {
    if (climbsAboveRoot(path)) {
        return nullptr;
    }
    ostrel::FileStatus status;
    for (auto it = mounts_.rbegin(); it != mounts_.rend(); ++it) {
        // The stream is opened from the same mount whose stat found the path, so a newer mount's
        // file shadows an older one's.
        if ((*it)->stat(path, status)) {
            return (*it)->openForInput(path);
        }
    }
    return nullptr;
}

ostrel::Directory* VirtualFileSystem::openDir(std::string_view path) {
    if (climbsAboveRoot(path)) {
        return nullptr;
    }
    for (auto it = mounts_.rbegin(); it != mounts_.rend(); ++it) {
        // Unlike stat and openForInput, this asks each mount to open the directory directly and
        // takes the first that succeeds.
        if (ostrel::Directory* directory = (*it)->openDir(path)) {
            return directory;
        }
    }
    return nullptr;
}

bool VirtualFileSystem::exists(std::string_view path) {
    ostrel::FileStatus scratch;
    return stat(path, scratch);
}

}  // namespace corvale
