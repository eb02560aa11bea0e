#pragma once
// What the library's file systems share on top of the platform layer: path
// conversion, status, the open flags and directory creation.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <ostrel/filesystem/filesystem.h>
#include <ostrel/platform/file.h>

namespace ostrel::pathops {

// The native form of a path the program composed (see platform::nativePath).
inline std::optional<std::string> native(std::string_view path) {
    return platform::nativePath(path);
}

// Clears `status`; false when nothing of that name can be reached.
bool stat(std::string_view path, FileStatus& status);

// FileOpenFlags to the platform's creation disposition.
platform::FileCreation creationOf(std::uint32_t flags);

bool createDir(std::string_view path, bool recursive);

}  // namespace ostrel::pathops
