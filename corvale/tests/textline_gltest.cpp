/*
 * Draws a TextLine set in a real 16-pixel bold font into the frame and inspects the pixels: where
 * ink falls against the measured box, which colour it takes, and what becomes of blending. The
 * fixture projects in pixels. draw() clears to black, moves the line's origin to (x, y) through
 * the model-view matrix, renders, and reads the frame back. A line's width and height are set as
 * soon as its text or font changes, so tests compare them with the font's own width().
 */
#include <corvale/text/textline.h>

#include <corvale/core/application_globals.h>
#include <corvale/core/gl_loader.h>
#include <corvale/core/vfs.h>
#include <corvale/graphics/material.h>
#include <corvale/graphics/state.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "support/font_fixture.h"
#include "support/textpixels.h"

using namespace corvale;
using testsupport::FramePixels;

namespace {

class TextLineGlTest : public testsupport::FontGlTestBase {
protected:
    void SetUp() override {
        FontGlTestBase::SetUp();
        // When the base setup stopped, no font is loaded and font_ stays null.
        if (setUpStopped()) return;
        font_ = &loadFont(16, testsupport::clearSansBoldPath);
        state_.projectionMatrix = testsupport::pixelProjection();
    }

    // Draws the line with its origin at (x, y) over black and reads the frame.
    FramePixels draw(TextLine& line, float x, float y) {
        // An opaque black background, so any ink shows.
        gl.glClearColor(0, 0, 0, 1);
        gl.glClear(GL_COLOR_BUFFER_BIT);
        state_.modelViewMatrix = testsupport::translation(x, y);
        line.render(&state_);
        return FramePixels::read();
    }

    Font* font_ = nullptr;
    GraphicsState state_;
};

}  // namespace

TEST_F(TextLineGlTest, InkLiesInTheMeasuredBoxInTheLinesColour) {
    TextLine line(font_, "42 HUD", nullptr);
    EXPECT_EQ(line.width, font_->width("42 HUD"));
    // The line height equals the font's size of 16.
    EXPECT_EQ(line.height, 16.0f);
    line.color = {0, 1, 0, 1};
    const float x = 4, y = 30;
    const FramePixels frame = draw(line, x, y);
    const testsupport::InkBox ink = frame.inkBox();
    ASSERT_FALSE(ink.empty());
    EXPECT_GE(ink.left, x);
    EXPECT_LT(ink.right, x + line.width);
    // The origin is the baseline: ink lies above y within one line height, and inside the measured
    // width to the right of x.
    EXPECT_GE(ink.top, y - line.height);
    EXPECT_LT(ink.bottom, y);
    // The ink is only pure green, reaching full 255, so it isn't mixed with the black.
    EXPECT_TRUE(frame.inkIsOnly(0, 255, 0));
    EXPECT_EQ(frame.maxChannel(1), 255);
    // render leaves blending disabled.
    EXPECT_FALSE(gl.glIsEnabled(GL_BLEND));
}

TEST_F(TextLineGlTest, ABoundMaterialGivesTheColour) {
    TextLine line(font_, "8", nullptr);
    line.color = {0, 1, 0, 1};
    Material material(nullptr);
    material.baseColorFactor = {1, 0, 0, 1};
    state_.material = &material;
    const FramePixels red = draw(line, 10, 30);
    // The material's base colour overrides the line's own green.
    EXPECT_TRUE(red.inkIsOnly(255, 0, 0));
    EXPECT_EQ(red.maxChannel(0), 255);
    state_.material = nullptr;
    const FramePixels green = draw(line, 10, 30);
    // Without a material, the line's own colour returns.
    EXPECT_TRUE(green.inkIsOnly(0, 255, 0));
}

TEST_F(TextLineGlTest, NewTextsAreMeasuredAtOnceAndEmptyOnesDrawNothing) {
    TextLine line(font_, "", nullptr);
    EXPECT_EQ(line.width, 0.0f);
    gl.glEnable(GL_BLEND);
    // An empty line produces no ink.
    EXPECT_TRUE(draw(line, 10, 30).inkBox().empty());
    EXPECT_FALSE(gl.glIsEnabled(GL_BLEND));  // left off, even when it was on

    std::string score = "Score: 1";
    line.setText(score);
    const float shortWidth = line.width;
    EXPECT_EQ(shortWidth, font_->width("Score: 1"));
    score = "Score: 1024";  // the line keeps its own copy
    EXPECT_EQ(line.text(), "Score: 1");
    line.setText(score);
    // setText measures again at once.
    EXPECT_GT(line.width, shortWidth);
    EXPECT_EQ(line.width, font_->width("Score: 1024"));

    Font small(10, 1.0f, nullptr);
    line.setFont(&small);  // no FreeType library: measures 0, draws nothing
    EXPECT_EQ(line.width, 0.0f);
    // The height follows the new font's size of 10 even though the font can't measure.
    EXPECT_EQ(line.height, 10.0f);
    EXPECT_TRUE(draw(line, 10, 30).inkBox().empty());
}
