#pragma once
// A font's glyph drawn empty (refused for its size or memory, or one FreeType
// cannot load): held and valid, with no bitmap, a texture of one texel and the
// advance it would have had.

#include <corvale/text/font.h>

#include <gtest/gtest.h>

#include <cstdint>

namespace corvale::testsupport {

inline ::testing::AssertionResult isEmptyGlyph(const Glyph* glyph, std::int32_t advancePixels) {
    if (glyph == nullptr) return ::testing::AssertionFailure() << "no glyph";
    if (!glyph->valid || glyph->glyph != nullptr || glyph->textureWidth != 1 || glyph->textureHeight != 1)
        return ::testing::AssertionFailure()
               << "a glyph of " << glyph->textureWidth << "x" << glyph->textureHeight << " texels"
               << (glyph->valid ? "" : ", not valid");
    if (glyph->advanceX >> 6 != advancePixels)
        return ::testing::AssertionFailure() << "an advance of " << (glyph->advanceX >> 6) << " pixels";
    return ::testing::AssertionSuccess();
}

}  // namespace corvale::testsupport
