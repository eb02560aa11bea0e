#pragma once
// The repository's data folder as the application's file system, so that the
// engine's shader classes find their GLSL sources as they do in the game.

#include <corvale/core/application_globals.h>
#include <corvale/core/vfs.h>

namespace corvale::testsupport {

inline void useRepositoryDataFolder() {
    static VirtualFileSystem* const fileSystem = [] {
        auto* vfs = new VirtualFileSystem();
        vfs->mountDirectory(CORVALE_SOURCE_DIR);
        return vfs;
    }();
    application::setGlobalVFS(fileSystem);
}

}  // namespace corvale::testsupport
