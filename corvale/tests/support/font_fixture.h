#pragma once
// A GL test with FreeType: skipped when FreeType is missing, a file system of
// its own as the application's (the staged fonts under data/ of the working
// directory), and fonts loaded from it ready to draw.

#include <corvale/core/application_globals.h>
#include <corvale/core/vfs.h>
#include <corvale/text/font.h>

#include "freetype.h"
#include "gl_context.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace corvale::testsupport {

class FontGlTestBase : public GlTest {
protected:
    // A derived SetUp goes on only when this one neither failed nor skipped.
    void SetUp() override {
        GlTest::SetUp();
        if (HasFatalFailure()) return;
        if (freeTypeLibrary() == nullptr) GTEST_SKIP() << "FreeType is not available";
        application::setGlobalVFS(&vfs_);
    }
    void TearDown() override {
        fonts_.clear();
        application::setGlobalVFS(nullptr);
        GlTest::TearDown();
    }
    bool setUpStopped() { return HasFatalFailure() || IsSkipped(); }

    // A font of that size from the file, its vertex array made and the ASCII
    // glyphs loaded; it lives until the test ends.
    Font& loadFont(std::uint32_t size, const char* path = sansFontPath) {
        fonts_.push_back(std::make_unique<Font>(size, 1.0f, nullptr));
        Font& font = *fonts_.back();
        font.library = freeTypeLibrary();
        font.loadFromFile(path, vfs_);
        font.prepareVAO();
        font.preloadASCII();
        return font;
    }

    VirtualFileSystem vfs_;

private:
    std::vector<std::unique_ptr<Font>> fonts_;
};

}  // namespace corvale::testsupport
