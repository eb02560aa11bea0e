// The loading screen's layout (bar and background) from the progress and the
// drawable size, and its drawing read back from the 64×64 window.

#include <corvale/game/loadingscreen.h>
#include <corvale/graphics/entity.h>
#include <corvale/graphics/material.h>
#include <corvale/graphics/texture.h>
#include <corvale/render/pipeline.h>

#include "support/data_folder.h"
#include "support/gl_context.h"

#include <cmath>
#include <limits>

namespace corvale {
namespace {

using testsupport::GlContext;

struct WindowHost final : RenderHost {
    std::uint32_t windowWidth() const override { return GlContext::width; }
    std::uint32_t windowHeight() const override { return GlContext::height / 2; }
    float pixelRatio() const override { return 2.0f; }
    EventManager* eventManager() const override { return nullptr; }
};

class LoadingScreenGlTest : public testsupport::GlTest {
protected:
    void SetUp() override {
        GlTest::SetUp();
        testsupport::useRepositoryDataFolder();
        root_ = std::make_unique<ostrel::Owner>(nullptr);
        screen_ = new LoadingScreen(&host_, root_.get());
        screen_->barWidth = 40.0f;
        screen_->barHeight = 4.0f;
    }
    void TearDown() override {
        root_.reset();
        GlTest::TearDown();
    }
    WindowHost host_;
    std::unique_ptr<ostrel::Owner> root_;
    LoadingScreen* screen_ = nullptr;
};

constexpr Time second{1.0, 0.0};

TEST_F(LoadingScreenGlTest, TheBarFollowsTheProgressAndCreepsWhileItStands) {
    // The drawable is the window times the pixel ratio: 128 × 64.
    EXPECT_EQ(screen_->drawableWidth(), 128u);
    EXPECT_EQ(screen_->drawableHeight(), 64u);
    struct Step {
        float progress;
        double delta;
        float shown;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Step steps[] = {
        {0.5f, 1.0, 0.5f},    // a new value is shown as it is
        {0.5f, 1.0, 0.6f},    // the same again: creeps 0.1 per second
        {0.5f, 2.0, 0.8f},    //
        {0.25f, 1.0, 0.25f},  // a new, lower value is taken as it is
        {0.25f, 9.0, 1.0f},   // creeping stops at the full bar
        {nan, 1.0, 0.0f},     // not a number: counts as new, shows nothing
    };
    for (const Step& s : steps) {
        screen_->update(Time{s.delta, 0.0}, s.progress);
        EXPECT_NEAR(screen_->shownProgress, s.shown, 1e-6f) << s.progress << " for " << s.delta;
        EXPECT_NEAR(screen_->bar->scale.x, s.shown * 40.0f, 1e-4f);
        EXPECT_EQ(screen_->bar->scale.y, 4.0f);
    }
    // Centred in the drawable area.
    EXPECT_EQ(screen_->bar->position.x, (128.0f - 40.0f) * 0.5f);
    EXPECT_EQ(screen_->bar->position.y, (64.0f - 4.0f) * 0.5f);
    screen_->centreBar = false;
    screen_->bar->position = {1.0f, 2.0f, 0.0f};
    screen_->update(second, 0.5f);
    EXPECT_EQ(screen_->bar->position.x, 1.0f);
}

TEST_F(LoadingScreenGlTest, APictureKeepsItsAspectRatioCentred) {
    screen_->update(second, 0.0f);
    EXPECT_EQ(screen_->background->scale.x, 128.0f);
    EXPECT_EQ(screen_->background->scale.y, 64.0f);
    struct Case {
        std::uint32_t w, h;
        float width, height;
    };
    for (const Case c :
         {Case{100, 25, 128.0f, 32.0f}, Case{10, 20, 32.0f, 64.0f}, Case{8, 8, 64.0f, 64.0f}}) {
        auto* picture = new Texture(root_.get());
        picture->createFromColor(c.w, c.h, 4, 8, ostrel::Color4f(1.0f, 1.0f, 1.0f, 1.0f), false);
        screen_->setBackgroundTexture(picture);
        screen_->update(second, 0.0f);
        EXPECT_EQ(screen_->background->scale.x, c.width) << c.w << "x" << c.h;
        EXPECT_EQ(screen_->background->scale.y, c.height) << c.w << "x" << c.h;
        EXPECT_EQ(screen_->background->position.x, (128.0f - c.width) * 0.5f);
        EXPECT_EQ(screen_->background->position.y, (64.0f - c.height) * 0.5f);
    }
    // A colour takes the picture's place again.
    screen_->setBackgroundColor(ostrel::Color4f(0.0f, 0.0f, 1.0f, 1.0f));
    EXPECT_EQ(screen_->backgroundTexture, nullptr);
    EXPECT_EQ(screen_->backgroundMaterial->baseColorTexture, nullptr);
}

TEST_F(LoadingScreenGlTest, DrawsTheBackgroundAndTheBarInPixels) {
    // The window is 64 × 64; a host of 64 × 32 at ratio 2 would draw beyond it,
    // so this screen draws on a host of the window's own size.
    struct SameHost final : RenderHost {
        std::uint32_t windowWidth() const override { return GlContext::width; }
        std::uint32_t windowHeight() const override { return GlContext::height; }
        float pixelRatio() const override { return 1.0f; }
        EventManager* eventManager() const override { return nullptr; }
    } host;
    auto* screen = new LoadingScreen(&host, root_.get());
    screen->barWidth = 40.0f;
    screen->barHeight = 4.0f;
    screen->setBackgroundColor(ostrel::Color4f(0.0f, 0.0f, 1.0f, 1.0f));
    screen->barMaterial->baseColorFactor = ostrel::Color4f(1.0f, 1.0f, 1.0f, 1.0f);
    screen->update(second, 0.5f);
    screen->render();
    // The bar covers x 12..31 (half of 40 from 12) and rows 30..33 from the top.
    const auto at = [&](int x, int y) { return readPixel(x, GlContext::height - 1 - y); };
    EXPECT_EQ(at(12, 30), (std::array<unsigned char, 4>{255, 255, 255, 255}));
    EXPECT_EQ(at(31, 33), (std::array<unsigned char, 4>{255, 255, 255, 255}));
    EXPECT_EQ(at(32, 31), (std::array<unsigned char, 4>{0, 0, 255, 255}));
    EXPECT_EQ(at(11, 31), (std::array<unsigned char, 4>{0, 0, 255, 255}));
    EXPECT_EQ(at(20, 29), (std::array<unsigned char, 4>{0, 0, 255, 255}));
    EXPECT_EQ(at(0, 0), (std::array<unsigned char, 4>{0, 0, 255, 255}));
}

}  // namespace
}  // namespace corvale
