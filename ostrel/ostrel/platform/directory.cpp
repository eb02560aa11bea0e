#include <ostrel/platform/directory.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ostrel::platform {

namespace {

DIR* asDir(void* handle) {
    return static_cast<DIR*>(handle);
}

bool isDotOrDotDot(const char* name) {
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

// The path without separators at its end ("/" stays): they change nothing about which
// entry the path names, but the system would act on them.
std::string withoutTrailingSeparators(const std::string& path) {
    std::string trimmed = path;
    while (trimmed.size() > 1 && trimmed.back() == '/') {
        trimmed.pop_back();
    }
    return trimmed;
}

}  // namespace

// ---------------------------------------------------------------------------------
// DirectoryReader

DirectoryReader::~DirectoryReader() {
    close();
}

DirectoryReader::DirectoryReader(DirectoryReader&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)) {}

DirectoryReader& DirectoryReader::operator=(DirectoryReader&& other) noexcept {
    if (this != &other) {
        close();
        handle_ = std::exchange(other.handle_, nullptr);
    }
    return *this;
}

bool DirectoryReader::open(const std::string& path) {
    close();
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    DIR* dir = fdopendir(fd);
    if (dir == nullptr) {
        ::close(fd);
        return false;
    }
    handle_ = dir;
    return true;
}

bool DirectoryReader::next(DirectoryItem& out) {
    if (handle_ == nullptr) {
        return false;
    }
    DIR* dir = asDir(handle_);
    for (;;) {
        errno = 0;
        const dirent* entry = readdir(dir);
        if (entry == nullptr) {
            return false;
        }
        if (isDotOrDotDot(entry->d_name)) {
            continue;
        }
        out.name.assign(entry->d_name);
        out.isFile = entry->d_type == DT_REG;
        out.isDirectory = entry->d_type == DT_DIR;
        if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) {
            // Links report the kind of what they lead to, as listings elsewhere do.
            struct stat st {};
            if (fstatat(dirfd(dir), entry->d_name, &st, 0) == 0) {
                out.isFile = S_ISREG(st.st_mode);
                out.isDirectory = S_ISDIR(st.st_mode);
            }
        }
        return true;
    }
}

void DirectoryReader::rewind() {
    if (handle_ != nullptr) {
        rewinddir(asDir(handle_));
    }
}

void DirectoryReader::close() {
    if (handle_ != nullptr) {
        closedir(asDir(handle_));
        handle_ = nullptr;
    }
}

// ---------------------------------------------------------------------------------
// Creation

bool makeDirectory(const std::string& path, bool withParents) {
    // "a/b/" names a/b: a trailing separator would otherwise make the last step fail
    // on the folder that the parent step has just made.
    const std::string target = withoutTrailingSeparators(path);
    if (target.empty()) {
        return false;
    }
    if (withParents) {
        for (std::size_t slash = target.find('/', 1); slash != std::string::npos;
             slash = target.find('/', slash + 1)) {
            if (target[slash - 1] == '/') {
                continue;
            }
            // Folders that exist already are what we want; other failures show up
            // when the last one is made.
            ::mkdir(target.substr(0, slash).c_str(), 0777);
        }
    }
    return ::mkdir(target.c_str(), 0777) == 0;
}

// ---------------------------------------------------------------------------------
// Removal

namespace {

// Empties the directory open on `fd` (which it closes). Entries are looked at without
// following links, and subfolders are opened relative to their parent with
// O_NOFOLLOW, so a link swapped in during the removal is not followed either.
void removeContents(int fd) {
    DIR* dir = fdopendir(fd);
    if (dir == nullptr) {
        ::close(fd);
        return;
    }
    // Names first, removal after: the listing is not disturbed by its own removals.
    std::vector<std::string> names;
    while (const dirent* entry = readdir(dir)) {
        if (!isDotOrDotDot(entry->d_name)) {
            names.emplace_back(entry->d_name);
        }
    }
    const int parent = dirfd(dir);
    for (const std::string& name : names) {
        struct stat st {};
        if (fstatat(parent, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            continue;
        }
        if (S_ISDIR(st.st_mode)) {
            const int child = openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (child >= 0) {
                removeContents(child);
            }
            unlinkat(parent, name.c_str(), AT_REMOVEDIR);
        } else {
            unlinkat(parent, name.c_str(), 0);
        }
    }
    closedir(dir);
}

}  // namespace

RemoveResult removePath(const std::string& path, bool recursive) {
    // With a separator at its end, "link/" would be resolved to what the link leads
    // to, and that would be emptied instead of the link being removed.
    const std::string target = withoutTrailingSeparators(path);
    struct stat st {};
    if (lstat(target.c_str(), &st) != 0) {
        return errno == ENOENT || errno == ENOTDIR ? RemoveResult::missing : RemoveResult::failed;
    }
    if (!S_ISDIR(st.st_mode)) {
        return ::unlink(target.c_str()) == 0 ? RemoveResult::removed : RemoveResult::failed;
    }
    if (recursive) {
        const int fd = ::open(target.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd >= 0) {
            removeContents(fd);
        }
    }
    return ::rmdir(target.c_str()) == 0 ? RemoveResult::removed : RemoveResult::failed;
}

// ---------------------------------------------------------------------------------
// Per-user data

std::optional<std::string> userDataFolder() {
    if (const char* appData = std::getenv("APPDATA"); appData != nullptr && appData[0] != '\0') {
        return std::string(appData);
    }
    // The base-directory convention ignores a relative value.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && xdg[0] == '/') {
        return std::string(xdg);
    }
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] != '\0') {
        return std::string(home) + "/.local/share";
    }
    return std::nullopt;
}

}  // namespace ostrel::platform
