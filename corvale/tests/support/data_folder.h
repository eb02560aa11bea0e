#pragma once
// The data folder the build stages next to the test programs (the repository's
// data/ with the fonts) as the application's file system, so that the engine's
// shader classes find their GLSL sources as they do in the game, which mounts
// its executable's folder the same way.

#include <corvale/core/application_globals.h>
#include <corvale/core/vfs.h>

#include <ostrel/platform/process.h>

#include <filesystem>

namespace corvale::testsupport {

// The folder of the running test program (its staged data/ inside).
inline std::string programFolder() {
    return std::filesystem::path(ostrel::platform::executablePath()).parent_path().string();
}

inline void useRepositoryDataFolder() {
    static VirtualFileSystem* const fileSystem = [] {
        auto* vfs = new VirtualFileSystem();
        vfs->mountDirectory(programFolder());
        return vfs;
    }();
    application::setGlobalVFS(fileSystem);
}

}  // namespace corvale::testsupport
