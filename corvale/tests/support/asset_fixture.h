#pragma once
// A test fixture with an asset manager on a fresh folder (mounted in its own
// virtual file system) and the log caught in memory.

#include <corvale/core/vfs.h>
#include <corvale/resource/asset.h>

#include "../../../ostrel/tests/support/temp_directory.h"
#include "logcapture.h"

#include <cstdint>
#include <span>
#include <string_view>

namespace corvale::testsupport {

class AssetFixture : public LogCapture {
protected:
    void SetUp() override {
        LogCapture::SetUp();
        manager = ostrel::memory::New<AssetManager>(nullptr, vfs, nullptr);
        manager->mountDirectory(folder.path().string());
    }
    void TearDown() override {
        ostrel::memory::Delete(manager);
        LogCapture::TearDown();
    }
    // The thread-safe part of the asset on the text, under the name.
    bool loadText(Asset* asset, std::string_view text, std::string_view name) {
        return manager->loadAssetFromMemory(
            asset, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), name);
    }

    ::testsupport::TempDirectory folder;
    VirtualFileSystem vfs;
    AssetManager* manager = nullptr;
};

}  // namespace corvale::testsupport
