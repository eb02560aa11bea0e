/*
 * Tests how a board's tile slides advance and end, and the lookups that give each tile value its
 * colours and text. SlideTest seeds the random generator and gives each test a fresh board, which
 * TearDown deletes. The slide tests call board->move and then advanceSlides one fixed step at a
 * time, checking positions, the active and pending flags and the board state. The table tests call
 * tileColor, tileTextColor and tileText directly, with no board.
 */
#include "board.h"
#include "boardvisual.h"
#include "random_source.h"

#include <ostrel/memory/memory.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace duomerge {
namespace {

// One update at 60 per second; at the 2000 px per second the expectations use, each update moves a
// tile 2000 / 60 ≈ 33.3 px.
constexpr double fixedStep = 1.0 / 60.0;

class SlideTest : public ::testing::Test {
protected:
    // A fixed seed makes the random choices the same on every run.
    void SetUp() override { seedRandomGenerator(17); }
    void TearDown() override { ostrel::memory::Delete(board); }

    // Created before SetUp runs and deleted in TearDown, so each test starts from a new board.
    Board* board = ostrel::memory::New<Board>(nullptr);
};

TEST_F(SlideTest, ThreeHundredPixelsReachTheTargetInNineUpdatesAndEndInTheTenth) {
    // One 2 in column 3 of row 0, pushed left: from x = 350 to x = 50.
    board->cells[3][0] = 2;
    board->move(Direction::left);
    ASSERT_EQ(board->animationCount, 1u);
    ASSERT_EQ(board->pendingAnimations, 1);
    const TileAnimation& slide = board->animations[0];
    // Nine updates cover 9 × 33.3 = 300 px, so the slide reaches x = 50 at update 9 yet stays
    // active; only the tenth update ends it and returns the board to idle.
    for (int update = 1; update <= 9; ++update) {
        advanceSlides(*board, fixedStep);
        EXPECT_EQ(board->state, BoardState::animating) << "update " << update;
        EXPECT_TRUE(slide.active) << "update " << update;
        EXPECT_NEAR(slide.position.x, 350.0f - 2000.0f * update / 60.0f, 1e-3f) << "update " << update;
        EXPECT_EQ(slide.position.y, 50.0f);
    }
    advanceSlides(*board, fixedStep);
    EXPECT_FALSE(slide.active);
    EXPECT_FALSE(slide.pending);
    EXPECT_EQ(slide.position, slide.target);
    EXPECT_EQ(board->pendingAnimations, 0);
    EXPECT_EQ(board->state, BoardState::idle);
    EXPECT_EQ(board->animationCount, 0u);
}

TEST_F(SlideTest, MoveThatChangedNothingEndsInTheSameUpdate) {
    // Both tiles already touch the left wall, yet the move still starts two slides, which go no
    // distance.
    board->cells[0][0] = 2;
    board->cells[0][1] = 4;
    board->move(Direction::left);
    ASSERT_EQ(board->state, BoardState::animating);
    ASSERT_EQ(board->animationCount, 2u);
    advanceSlides(*board, fixedStep);
    EXPECT_EQ(board->state, BoardState::idle);
    EXPECT_EQ(board->pendingAnimations, 0);
    EXPECT_EQ(board->animationCount, 0u);
}

TEST_F(SlideTest, MergingTilesBothSlideIntoTheSameCellAndCountOnce) {
    // 2 2 in row 1 at columns 2 and 3, pushed left: slides of 200 and 300 pixels.
    board->cells[2][1] = 2;
    board->cells[3][1] = 2;
    board->move(Direction::left);
    ASSERT_EQ(board->animationCount, 2u);
    EXPECT_EQ(board->animations[0].target, board->animations[1].target);
    int updates = 0;
    // The cap of 100 updates ends the loop if the board never leaves the animating state.
    while (board->state == BoardState::animating && updates < 100) {
        advanceSlides(*board, fixedStep);
        ++updates;
        // A 200 px slide is covered after 6 updates, so the seventh ends it; the 300 px slide
        // needs ten.
        if (updates == 7) {  // the shorter slide has ended, the longer one goes on
            EXPECT_FALSE(board->animations[0].active);
            EXPECT_TRUE(board->animations[1].active);
            EXPECT_EQ(board->pendingAnimations, 1);
        }
    }
    EXPECT_EQ(updates, 10);
    EXPECT_EQ(board->pendingAnimations, 0);
}

TEST_F(SlideTest, IdleAndFinishedBoardsAreLeftAlone) {
    board->animationCount = 0;
    board->pendingAnimations = 0;
    advanceSlides(*board, fixedStep);
    EXPECT_EQ(board->state, BoardState::idle);

    board->state = BoardState::finished;
    advanceSlides(*board, fixedStep);
    EXPECT_EQ(board->state, BoardState::finished);
}

TEST(TileTables, ColourAndTextColourByValue) {
    struct Case {
        std::int32_t value;
        std::uint32_t color;
        std::uint32_t textColor;  // 0xFFFFFF: white
    };
    // Value 0 is an empty cell, the text colour changes from 8 on, and every value from 4096 up
    // shares one colour.
    const Case cases[] = {
        {0, 0xCDC0B4, 0x776E65},    {2, 0xEEE4DA, 0x776E65},    {4, 0xEDE0C8, 0x776E65},
        {8, 0xF2B179, 0xFFFFFF},    {16, 0xF59563, 0xFFFFFF},   {32, 0xF67C5F, 0xFFFFFF},
        {64, 0xF65E3B, 0xFFFFFF},   {128, 0xEDCF72, 0xFFFFFF},  {256, 0xEDCC61, 0xFFFFFF},
        {512, 0xEDC850, 0xFFFFFF},  {1024, 0xEDC53F, 0xFFFFFF}, {2048, 0xEDC22E, 0xFFFFFF},
        {4096, 0x5FDB93, 0xFFFFFF}, {8192, 0x5FDB93, 0xFFFFFF}, {131072, 0x5FDB93, 0xFFFFFF},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(tileColor(c.value), ostrel::Color4f::fromHex(c.color)) << c.value;
        EXPECT_EQ(tileTextColor(c.value), ostrel::Color4f::fromHex(c.textColor)) << c.value;
    }
}

TEST(TileTables, TextsAreBuiltOnceAndStayPut) {
    EXPECT_EQ(tileText(2), "2");
    EXPECT_EQ(tileText(4096), "4096");
    const std::string_view first = tileText(8192);
    EXPECT_EQ(first, "8192");
    // Asks for many new texts between the two lookups of 8192; equal data pointers show that
    // cached strings do not move when the cache grows.
    for (std::int32_t v = 1; v < 200; ++v) tileText(v * 3);  // grow the cache
    const std::string_view again = tileText(8192);
    EXPECT_EQ(again.data(), first.data());
    EXPECT_EQ(tileText(1 << 30), "1073741824");
}

}  // namespace
}  // namespace duomerge
