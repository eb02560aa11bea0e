// The whole game in this process on SDL's offscreen driver: one GameApp for the
// program, driven one fixed update at a time with key events pushed into SDL's
// queue, each frame read back from the window before the buffer swap. Every test
// starts from a restarted match with a seeded random source.

#include "board.h"
#include "boardvisual.h"
#include "gameapp.h"
#include "puzzlescene.h"
#include "random_source.h"
#include "screen_colors.h"
#include "../../ostrel/tests/support/deadline.h"

#include "support/display_drivers.h"
#include "support/gl_context.h"
#include "support/logcapture.h"
#include "support/scoped.h"

#include <corvale/core/application.h>
#include <corvale/core/gl_loader.h>
#include <corvale/core/sdl_loader.h>
#include <corvale/graphics/entity.h>
#include <corvale/graphics/material.h>
#include <corvale/graphics/world.h>
#include <corvale/text/textline.h>

#include <ostrel/memory/memory.h>

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

// LeakSanitizer calls this C-linkage hook, when it is defined, for extra suppression rules. The
// rules returned here come from the shared display-driver support.
extern "C" const char* __lsan_default_suppressions() {
    return corvale::testsupport::displayDriverLeakSuppressions;
}

namespace duomerge {
namespace {

namespace fs = std::filesystem;
using corvale::Entity;
using ostrel::Color4f;

// Every update advances game time by exactly one sixtieth of a second. The slide test derives its
// expected positions from the update count times this step.
constexpr double fixedStep = 1.0 / 60.0;
// The window size must match the 810 × 450 handed to GameApp in SetUp. Both pixel() and the
// read-back buffer index with these two values.
constexpr int windowWidth = 810;
constexpr int windowHeight = 450;

using namespace duomerge::screen;

// src with alpha over dst, as the blending of the overlays does it.
Rgb over(Rgb dst, Rgb src, double alpha) {
    // Each channel is rounded to the nearest integer. For example, black at alpha 0.75 over a
    // channel of 187 keeps a quarter of it: lround(46.75) = 47.
    auto mix = [alpha](int d, int s) { return int(std::lround(s * alpha + d * (1.0 - alpha))); };
    return {mix(dst.r, src.r), mix(dst.g, src.g), mix(dst.b, src.b)};
}

// This is the colour the black overlay at alpha 0.75 gives the background. It matches the overlay
// material checked in the half-over test.
const Rgb dimmedBackground = over(background, {0, 0, 0}, 0.75);
// The winning half's overlay colour, blended at the same alpha, is sampled at the top-left corner
// of a won half.
const Rgb goldBackground = over(background, rgbOf(0xEFAD3F), 0.75);

// The game, its data folder and a per-user folder of its own whose settings turn
// on OpenGL debug output: any OpenGL error then ends the program with code 1.
class GameEnvironment : public ::testing::Environment {
public:
    // SetUp runs once, before the first test. It builds the one game that every test then shares.
    void SetUp() override {
        corvale::testsupport::keepDisplayDriversLoaded();
        // The game ends the process at once, its log caught, when it cannot make
        // its window or context: find out first, and say so. The game then starts
        // SDL afresh, as it does in a process of its own.
        {
            // The probe lives in its own block, so its context is gone before stopVideo and before
            // the game starts SDL again.
            const corvale::testsupport::GlContext probe;
            // This returns the void result of the failure helper, so no game is made. app stays
            // null, and each test's ASSERT_NE then fails.
            if (!probe.ready()) return corvale::testsupport::failWithoutContext(probe.error());
        }
        corvale::testsupport::stopVideo();
        // A random suffix gives each run its own temporary folder.
        userFolder =
            fs::temp_directory_path() / ("duomerge_gltest_" + std::to_string(std::random_device{}()));
        fs::create_directories(userFolder / ".corvale");
        // The temporary stream is closed at the end of this statement, so the settings are on disk
        // before GameApp reads them.
        std::ofstream(userFolder / ".corvale" / "settings.conf") << "gl.debugOutput: true;\n";
        // The environment member lives as long as the game, so the override holds for the whole
        // run.
        environment.set("APPDATA", userFolder.c_str());

        // The capture covers only the load. Its text is taken afterwards for the error check in
        // LoadsWithoutErrors.
        corvale::testsupport::ScopedLogCapture log;
        // Seeding before the game is made keeps its first boards reproducible.
        seedRandomGenerator(2024);
        app =
            ostrel::memory::New<GameApp>(810u, 450u, false, "Duomerge", std::vector<std::string>{"duomerge"});
        // The first scene is taken to be the puzzle scene. The later scene member uses depend on
        // that.
        scene = static_cast<PuzzleScene*>(app->currentScene);
        // The loader thread runs on its own: poll it as the loop does.
        const bool ready = ::testsupport::waitUntil([&] { return bool(scene->ready); }, [&] {
            app->update({fixedStep, 0.0});
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        });
        loadLog = log.take();
        // On failure, the captured load log is printed with the assertion.
        ASSERT_TRUE(ready) << loadLog;
    }
    void TearDown() override {
        // Delete pairs with the New used in SetUp.
        if (app != nullptr) ostrel::memory::Delete(app);
        app = nullptr;
        // The folder and its settings file are removed only after the game has been deleted.
        fs::remove_all(userFolder);
    }

    // These are static, so each PuzzleTest reaches the one game without owning it. State carries
    // over from test to test.
    static inline GameApp* app = nullptr;
    static inline PuzzleScene* scene = nullptr;
    static inline std::string loadLog;

private:
    fs::path userFolder;
    corvale::testsupport::ScopedEnvironment environment;
};

// The registration runs during static initialisation. Google Test takes ownership of the
// environment object.
[[maybe_unused]] ::testing::Environment* const gameEnvironment =
    ::testing::AddGlobalTestEnvironment(new GameEnvironment);

class PuzzleTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The game is shared, so each test starts by restarting the match instead of making a new
        // game.
        app = GameEnvironment::app;
        scene = GameEnvironment::scene;
        ASSERT_NE(app, nullptr);
        ASSERT_TRUE(scene->ready);
        // Seed 7, set before restartMatch, places the two opening tiles identically in every test.
        seedRandomGenerator(7);
        scene->restartMatch();
        // The first frame fills pixels with the restarted boards, so tests can sample the screen
        // at once.
        frame();
    }

    // One fixed update as the main loop makes it, with the frame read back before
    // the buffer swap.
    void frame() {
        // Pumps SDL's queue, so keys pushed since the last frame are seen in this update.
        app->events->update();
        app->processEvents(true);
        // Game time passes as elapsed; it is zero in the first frame and grows by fixedStep after
        // each one.
        app->onUpdate({fixedStep, elapsed});
        app->onRender();
        pixels.resize(std::size_t(windowWidth) * windowHeight * 4);
        // The read happens before the swap: once the buffers are swapped, OpenGL leaves the back
        // buffer's contents undefined. The buffer is RGBA, 810 × 450 × 4 = 1,458,000 bytes.
        corvale::gl.glReadPixels(0, 0, windowWidth, windowHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        corvale::sdl.SDL_GL_SwapWindow(app->window);
        elapsed += fixedStep;
    }

    void frames(int count) {
        for (int i = 0; i < count; ++i) frame();
    }

    void pushKey(int scancode) {
        // Each call pushes a press and then a release, so one frame sees both events.
        for (Uint32 type : {Uint32(SDL_KEYDOWN), Uint32(SDL_KEYUP)}) {
            SDL_Event event{};
            event.type = type;
            event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
            // The events carry the game window's ID, the same window the game renders to.
            event.key.windowID = corvale::sdl.SDL_GetWindowID(app->window);
            event.key.keysym.scancode = SDL_Scancode(scancode);
            corvale::sdl.SDL_PushEvent(&event);
        }
    }

    // The pixel at window coordinates (origin top left).
    Rgb pixel(int x, int y) const {
        // glReadPixels stores rows bottom first, so y is flipped. For example, pixel(2, 2) reads
        // row 447 at offset (447 × 810 + 2) × 4.
        const std::size_t at = (std::size_t(windowHeight - 1 - y) * windowWidth + std::size_t(x)) * 4;
        return {pixels[at], pixels[at + 1], pixels[at + 2]};
    }

    // Pixels near the colour inside [x0, x1) × [y0, y1), and the mean x of those.
    struct Found {
        int count = 0;
        double meanX = 0.0;
    };
    // The scan is inclusive of x0 and y0 and exclusive of x1 and y1. The default tolerance of 8 is
    // wider than near()'s 3.
    Found find(Rgb color, int x0, int y0, int x1, int y1, int tolerance = 8) const {
        Found found;
        double sumX = 0.0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                if (within(pixel(x, y), color, tolerance)) {
                    ++found.count;
                    sumX += x;
                }
        // meanX stays 0 when nothing matches, so a missing text fails the centring checks near
        // 202.5 by far.
        if (found.count > 0) found.meanX = sumX / found.count;
        return found;
    }

    // A tile's colour away from its digits.
    Rgb tilePixel(const Board& board, std::uint32_t x, std::uint32_t y) const {
        const Vector2f c = board.cellCenter(x, y);
        // The sample point, 35 pixels up and left of the centre, is still inside a 90-pixel cell
        // (45 from centre to edge) but clear of the digits.
        return pixel(int(c.x) - 35, int(c.y) - 35);
    }

    // rows is written as the board looks on screen, row by row, while cells is indexed [x][y]. For
    // example, row 0 {0, 0, 0, 2} sets cells[3][0].
    static void fill(Board& board, const std::array<std::array<std::int32_t, 4>, 4>& rows) {
        for (std::uint32_t y = 0; y < 4; ++y)
            for (std::uint32_t x = 0; x < 4; ++x) board.cells[x][y] = rows[y][x];
    }
    // A full board on which no move changes anything.
    static void fillStuck(Board& board) {
        // This checkerboard of 2 and 4 has no empty cell and no equal neighbours, so nothing can
        // slide or merge.
        fill(board, {{{2, 4, 2, 4}, {4, 2, 4, 2}, {2, 4, 2, 4}, {4, 2, 4, 2}}});
    }
    static std::uint32_t tileCount(const Board& board) {
        std::uint32_t count = 0;
        for (const auto& column : board.cells)
            for (std::int32_t v : column) count += v != 0;
        return count;
    }
    // A restarted board holds exactly two tiles, both 2, with a score of 0, idle, and no game-over
    // or winner flag.
    static void expectFreshBoard(const Board& board) {
        std::uint32_t twos = 0;
        for (const auto& column : board.cells)
            for (std::int32_t v : column) twos += v == 2;
        EXPECT_EQ(twos, 2u);
        EXPECT_EQ(tileCount(board), 2u);
        EXPECT_EQ(board.score, 0);
        EXPECT_EQ(board.state, BoardState::idle);
        EXPECT_FALSE(board.gameOver);
        EXPECT_FALSE(board.winner);
    }

    GameApp* app = nullptr;
    PuzzleScene* scene = nullptr;
    std::vector<std::uint8_t> pixels;
    double elapsed = 0.0;
};

TEST_F(PuzzleTest, LoadsWithoutErrors) {
    // Searches for error tags in the log captured during the environment's load.
    EXPECT_EQ(GameEnvironment::loadLog.find("[Error]"), std::string::npos) << GameEnvironment::loadLog;
    EXPECT_EQ(GameEnvironment::loadLog.find("[Fatal error]"), std::string::npos) << GameEnvironment::loadLog;
    EXPECT_EQ(app->title, "Duomerge");
    EXPECT_EQ(scene->w, 810.0f);
    EXPECT_EQ(scene->h, 450.0f);
    EXPECT_TRUE(scene->scoreFormatUsable);
}

TEST_F(PuzzleTest, SceneAfterLoadingHasItsEntitiesInDrawingOrder) {
    const auto& entities = scene->world->entities;
    // Per board 16 cells, 16 static and 16 moving tiles of two entities each; then
    // two overlays and two entities each for score, game over, wait, result and
    // press-enter.
    ASSERT_EQ(entities.length(), 2u * (16 + 32 + 32) + 12);
    for (const Entity* entity : entities) EXPECT_TRUE(scene->world->foreground->contains(*entity));

    for (const BoardVisual* visual : {scene->visual1, scene->visual2}) {
        // The second board's entities start right after the first board's 80.
        const std::size_t base = visual == scene->visual1 ? 0 : 80;
        for (std::uint32_t y = 0; y < 4; ++y)
            for (std::uint32_t x = 0; x < 4; ++x) {
                const Entity* cell = entities[base + y * 4 + x];
                const Vector2f c = visual->board->cellCenter(x, y);
                // A cell entity is placed by its top-left corner: the centre minus half of its
                // 90-pixel size.
                EXPECT_EQ(cell->position, ostrel::Vector3f(c.x - 45, c.y - 45, 0));
                EXPECT_EQ(cell->scale, ostrel::Vector3f(90, 90, 1));
                EXPECT_TRUE(cell->visible);
            }
        for (std::size_t i = 0; i < 16; ++i) {
            // Quad and text alternate for each tile. Static tiles begin at base + 16 and moving
            // tiles at base + 48.
            EXPECT_EQ(entities[base + 16 + 2 * i], visual->staticTiles[i].quad);
            EXPECT_EQ(entities[base + 17 + 2 * i], visual->staticTiles[i].textEntity);
            EXPECT_EQ(entities[base + 48 + 2 * i], visual->movingTiles[i].quad);
            EXPECT_EQ(entities[base + 49 + 2 * i], visual->movingTiles[i].textEntity);
        }
    }
    const Entity* tail[] = {
        scene->leftOverlay,       scene->rightOverlay,         scene->leftScoreEntity,
        scene->rightScoreEntity,  scene->leftGameOverEntity,   scene->rightGameOverEntity,
        scene->leftWaitEntity,    scene->rightWaitEntity,      scene->leftResultEntity,
        scene->rightResultEntity, scene->leftPressEnterEntity, scene->rightPressEnterEntity};
    // The overlays and text entities follow both boards, from index 160 on.
    for (std::size_t i = 0; i < std::size(tail); ++i) EXPECT_EQ(entities[160 + i], tail[i]) << i;

    EXPECT_EQ(scene->board1->origin, Vector2f(0, 1));
    EXPECT_EQ(scene->board2->origin, Vector2f(409, 1));
    // Each overlay covers one half: 405 is half of the window's 810.
    EXPECT_EQ(scene->leftOverlay->scale, ostrel::Vector3f(405, 450, 1));
    EXPECT_EQ(scene->rightOverlay->position, ostrel::Vector3f(405, 0, 0));
}

TEST_F(PuzzleTest, FirstFrameShowsTwoTilesOfTwoOnEachBoardAndTheScores) {
    for (const Board* board : {scene->board1, scene->board2}) {
        expectFreshBoard(*board);
        for (std::uint32_t y = 0; y < 4; ++y)
            for (std::uint32_t x = 0; x < 4; ++x) {
                // The tile colour is sampled away from the digits, so the text cannot shift it.
                const Rgb expected = board->cells[x][y] == 2 ? tile2 : emptyCell;
                EXPECT_PRED2(near, tilePixel(*board, x, y), expected) << x << ", " << y;
                // The centre: an empty cell is plain, a tile carries its dark digit nearby.
                const Vector2f c = board->cellCenter(x, y);
                if (board->cells[x][y] == 0) {
                    EXPECT_PRED2(near, pixel(int(c.x), int(c.y)), emptyCell);
                } else {
                    // The check needs at least 10 dark-digit pixels in the 30 × 28 box around a
                    // tile's centre.
                    EXPECT_GE(
                        find(darkDigits, int(c.x) - 15, int(c.y) - 14, int(c.x) + 15, int(c.y) + 14).count,
                        10);
                }
            }
    }
    // The sample points are the corners and both sides of the split at x = 405. All of them must
    // show background.
    for (auto [x, y] : {std::pair{2, 2}, {404, 200}, {10, 420}, {807, 2}, {406, 200}, {800, 420}})
        EXPECT_PRED2(near, pixel(x, y), background) << x << ", " << y;
    // White "Score: 0" under each board, centred on its half.
    const Found left = find(white, 40, 405, 365, 445);
    const Found right = find(white, 445, 405, 770, 445);
    EXPECT_GE(left.count, 30);
    EXPECT_NEAR(left.meanX, 202.5, 6.0);
    EXPECT_GE(right.count, 30);
    EXPECT_NEAR(right.meanX, 607.5, 6.0);
    EXPECT_EQ(scene->leftScoreText->text(), "Score: 0");
    EXPECT_EQ(scene->rightScoreText->text(), "Score: 0");
}

TEST_F(PuzzleTest, KeysMoveTheirBoardOnly) {
    struct Case {
        int key;
        bool left, right;
    };
    const Case cases[] = {
        {PuzzleScene::keyA, true, false},       {PuzzleScene::keyD, true, false},
        {PuzzleScene::keyW, true, false},       {PuzzleScene::keyS, true, false},
        {PuzzleScene::keyLeft, false, true},    {PuzzleScene::keyRight, false, true},
        {PuzzleScene::keyUp, false, true},      {PuzzleScene::keyDown, false, true},
        {PuzzleScene::keyReturn, false, false}, {SDL_SCANCODE_KP_ENTER, false, false},
        {SDL_SCANCODE_J, false, false},
    };
    for (const Case& c : cases) {
        scene->restartMatch();
        // One tile in the middle of each board: every direction moves it.
        for (Board* board : {scene->board1, scene->board2})
            fill(*board, {{{0, 0, 0, 0}, {0, 2, 0, 0}, {}, {}}});
        frame();
        pushKey(c.key);
        frame();
        // A board that moved animates and gets a new tile, giving two. An unmoved board keeps its
        // one tile.
        EXPECT_EQ(scene->board1->state == BoardState::animating, c.left) << "key " << c.key;
        EXPECT_EQ(scene->board2->state == BoardState::animating, c.right) << "key " << c.key;
        EXPECT_EQ(tileCount(*scene->board1), c.left ? 2u : 1u) << "key " << c.key;
        EXPECT_EQ(tileCount(*scene->board2), c.right ? 2u : 1u) << "key " << c.key;
        // Ten more updates finish any slide before the next case restarts the match.
        frames(10);
    }
}

TEST_F(PuzzleTest, SlideOfThreeHundredPixelsEndsInTheTenthUpdate) {
    Board& board = *scene->board1;
    // The only tile starts at column 3 of row 0. Key A slides it 300 pixels to column 0.
    fill(board, {{{0, 0, 0, 2}, {}, {}, {}}});
    frame();
    const BoardVisual& visual = *scene->visual1;
    pushKey(PuzzleScene::keyA);
    for (int update = 1; update <= 9; ++update) {
        frame();
        ASSERT_EQ(board.state, BoardState::animating) << update;
        const TileVisual& moving = visual.movingTiles[0];
        EXPECT_TRUE(moving.quad->visible);
        // The quad starts at 305 and moves 2000 pixels per second. Nine updates of 33.33 pixels
        // each bring it to 5, so it arrives in the tenth update.
        const float left = 305.0f - 2000.0f * float(update) / 60.0f;
        EXPECT_NEAR(moving.quad->position.x, left, 1e-3f) << update;
        // On screen the quad starts at the next whole pixel.
        const int edge = int(std::ceil(left - 1e-3f));
        EXPECT_PRED2(near, pixel(edge + 1, 10), tile2) << update;
        // Left of it: an empty cell, or the background between two cells.
        const int beside = edge - 1;
        // Cells are 90 wide on a 100-pixel pitch, from 5 to 95. For example, update 1 gives beside
        // 271, which is inside a cell; update 3 gives 204, which is in the gap.
        const bool inCell = beside % 100 >= 5 && beside % 100 < 95;
        EXPECT_PRED2(near, pixel(beside, 10), inCell ? emptyCell : background) << update;
        for (const TileVisual& tile : visual.staticTiles) EXPECT_FALSE(tile.quad->visible);
        EXPECT_EQ(tileCount(board), 2u);  // the new tile is placed but not shown yet
    }
    // The tenth update ends the slide.
    frame();
    EXPECT_EQ(board.state, BoardState::idle);
    EXPECT_EQ(board.animationCount, 0u);
    EXPECT_TRUE(visual.staticTiles[0].quad->visible);
    for (const TileVisual& tile : visual.movingTiles) EXPECT_FALSE(tile.quad->visible);
    EXPECT_PRED2(near, tilePixel(board, 0, 0), tile2);
    std::uint32_t shown = 0;
    for (const TileVisual& tile : visual.staticTiles) shown += tile.quad->visible;
    // Two static tiles are shown: the slid tile at (0, 0) and the tile placed by the move.
    EXPECT_EQ(shown, 2u);
}

TEST_F(PuzzleTest, OneBoardOverDimsItsHalfWhileTheOtherPlaysOn) {
    Board& left = *scene->board1;
    Board& right = *scene->board2;
    fillStuck(left);
    left.score = 36;
    fill(right, {{{0, 0, 0, 0}, {0, 2, 0, 0}, {}, {}}});
    // Two frames run before the score text is read.
    frames(2);
    const std::string leftScore = scene->leftScoreText->text();
    EXPECT_EQ(leftScore, "Score: 36");
    pushKey(PuzzleScene::keyA);  // changes nothing on a full board: over
    frame();
    ASSERT_TRUE(left.gameOver);
    EXPECT_TRUE(scene->leftOverlay->visible);
    EXPECT_TRUE(scene->leftGameOverEntity->visible);
    EXPECT_TRUE(scene->leftWaitEntity->visible);
    EXPECT_FALSE(scene->rightOverlay->visible);
    EXPECT_FALSE(scene->matchOver);
    // Black at 0.75 alpha is the blend that dimmedBackground reproduces.
    EXPECT_EQ(scene->leftOverlayMaterial->baseColorFactor, Color4f(0, 0, 0, 0.75f));
    // Pixels are sampled on the next frame.
    frame();
    for (auto [x, y] : {std::pair{2, 2}, {404, 200}})
        EXPECT_PRED2(near, pixel(x, y), dimmedBackground) << x << ", " << y;
    for (auto [x, y] : {std::pair{807, 2}, {406, 200}})
        EXPECT_PRED2(near, pixel(x, y), background) << x << ", " << y;
    // The white game-over line and the accent-coloured wait line both centre on the left half.
    EXPECT_NEAR(find(white, 40, 165, 365, 198).meanX, 202.5, 6.0);
    const Found wait = find(accent, 40, 208, 365, 233);
    EXPECT_GE(wait.count, 15);
    EXPECT_NEAR(wait.meanX, 202.5, 6.0);

    // The left keys do nothing now; the right board still plays; the left score stays.
    pushKey(PuzzleScene::keyD);
    pushKey(PuzzleScene::keyRight);
    frame();
    EXPECT_EQ(left.state, BoardState::idle);
    EXPECT_EQ(right.cells[3][1], 2);
    frames(10);
    EXPECT_EQ(scene->leftScoreText->text(), leftScore);
    EXPECT_TRUE(scene->leftOverlay->visible);
    EXPECT_FALSE(scene->rightOverlay->visible);
}

TEST_F(PuzzleTest, BothBoardsOverInOneUpdateMakeOneDecision) {
    struct Case {
        std::int32_t leftScore, rightScore;
        bool leftWins, rightWins;
    };
    // The cases are a left win, a right win and a tie. In the tie, both boards are winners.
    for (const Case& c : {Case{120, 80, true, false}, Case{8, 2048, false, true}, Case{64, 64, true, true}}) {
        scene->restartMatch();
        fillStuck(*scene->board1);
        fillStuck(*scene->board2);
        scene->board1->score = c.leftScore;
        scene->board2->score = c.rightScore;
        frame();
        pushKey(PuzzleScene::keyA);
        pushKey(PuzzleScene::keyLeft);
        // Both boards end in the same update, so one decision covers both.
        frame();
        ASSERT_TRUE(scene->matchOver);
        EXPECT_EQ(scene->board1->winner, c.leftWins);
        EXPECT_EQ(scene->board2->winner, c.rightWins);
        EXPECT_EQ(scene->board1->state, BoardState::finished);
        EXPECT_EQ(scene->board2->state, BoardState::finished);
        // No waiting screen on either half.
        for (const Entity* entity : {scene->leftGameOverEntity, scene->rightGameOverEntity,
                                     scene->leftWaitEntity, scene->rightWaitEntity})
            EXPECT_FALSE(entity->visible);
        struct Half {
            Entity* overlay;
            Entity* result;
            Entity* pressEnter;
            bool won;
            int sampleX;
        };
        for (const Half& half :
             {Half{scene->leftOverlay, scene->leftResultEntity, scene->leftPressEnterEntity, c.leftWins, 2},
              Half{scene->rightOverlay, scene->rightResultEntity, scene->rightPressEnterEntity, c.rightWins,
                   807}}) {
            EXPECT_TRUE(half.overlay->visible && half.result->visible && half.pressEnter->visible);
            EXPECT_EQ(half.result->drawable, half.won ? scene->youWinText : scene->youLoseText);
            EXPECT_EQ(half.pressEnter->drawable,
                      half.won ? scene->pressEnterWhiteText : scene->pressEnterColouredText);
            // A won half turns gold; a lost half is dimmed.
            EXPECT_PRED2(near, pixel(half.sampleX, 2), half.won ? goldBackground : dimmedBackground)
                << half.sampleX;
        }
        EXPECT_NEAR(scene->leftResultEntity->position.x +
                        0.5f * static_cast<corvale::TextLine*>(scene->leftResultEntity->drawable)->width,
                    202.5f, 0.01f);
        // Decided once: later score changes move nothing.
        const Color4f leftColor = scene->leftOverlayMaterial->baseColorFactor;
        // The scores are swapped past each other; the outcome would flip if it were decided again.
        scene->board1->score = c.rightScore - 1;
        scene->board2->score = c.leftScore + 1;
        frames(3);
        EXPECT_EQ(scene->leftOverlayMaterial->baseColorFactor, leftColor);
        EXPECT_EQ(scene->board1->winner, c.leftWins);
    }
}

TEST_F(PuzzleTest, DuringMatchOverOnlyReturnActsAndItResetsBothBoards) {
    fillStuck(*scene->board1);
    fillStuck(*scene->board2);
    scene->board1->score = 10;
    scene->board2->score = 20;
    frame();
    pushKey(PuzzleScene::keyA);
    pushKey(PuzzleScene::keyLeft);
    frame();
    ASSERT_TRUE(scene->matchOver);
    // The snapshot is compared byte for byte after every key but Return.
    const std::vector<std::uint8_t> before = pixels;
    const auto cells1 = scene->board1->cells;
    const auto cells2 = scene->board2->cells;
    for (int key :
         {PuzzleScene::keyA, PuzzleScene::keyD, PuzzleScene::keyW, PuzzleScene::keyS, PuzzleScene::keyLeft,
          PuzzleScene::keyRight, PuzzleScene::keyUp, PuzzleScene::keyDown, int{SDL_SCANCODE_KP_ENTER}}) {
        pushKey(key);
        frame();
    }
    EXPECT_EQ(scene->board1->cells, cells1);
    EXPECT_EQ(scene->board2->cells, cells2);
    EXPECT_TRUE(scene->matchOver);
    EXPECT_TRUE(pixels == before) << "the match-over screen changed";

    pushKey(PuzzleScene::keyReturn);
    frame();
    EXPECT_FALSE(scene->matchOver);
    expectFreshBoard(*scene->board1);
    expectFreshBoard(*scene->board2);
    for (const Entity* entity :
         {scene->leftOverlay, scene->rightOverlay, scene->leftGameOverEntity, scene->rightGameOverEntity,
          scene->leftWaitEntity, scene->rightWaitEntity, scene->leftResultEntity, scene->rightResultEntity,
          scene->leftPressEnterEntity, scene->rightPressEnterEntity})
        EXPECT_FALSE(entity->visible);
    EXPECT_EQ(scene->leftScoreText->text(), "Score: 0");
    EXPECT_EQ(scene->rightScoreText->text(), "Score: 0");
    // With the overlays hidden, both corners show plain background again.
    for (auto [x, y] : {std::pair{2, 2}, {807, 2}}) EXPECT_PRED2(near, pixel(x, y), background);
}

TEST_F(PuzzleTest, TileOf8192HasThe4096ColourAndWhiteText) {
    Board& board = *scene->board1;
    // 8192 sits beside a 4, with dark digits, and an 8, with white digits.
    fill(board, {{{8192, 4, 8, 0}, {}, {}, {}}});
    frame();
    const TileVisual& big = scene->visual1->staticTiles[0];
    // 0x5FDB93 is the last entry of tileColors, the 4096 colour.
    EXPECT_EQ(big.material->baseColorFactor, Color4f::fromHex(0x5FDB93));
    EXPECT_EQ(big.text->text(), "8192");
    EXPECT_EQ(big.text->color, Color4f(1, 1, 1, 1));
    EXPECT_EQ(scene->visual1->staticTiles[1].text->color, Color4f::fromHex(0x776E65));
    EXPECT_EQ(scene->visual1->staticTiles[2].text->color, Color4f(1, 1, 1, 1));
    EXPECT_PRED2(near, tilePixel(board, 0, 0), rgbOf(0x5FDB93));
    const Vector2f c = board.cellCenter(0, 0);
    // Within an 80 × 40 box, the white digits must centre on the tile within 4 pixels.
    const Found digits = find(white, int(c.x) - 40, int(c.y) - 20, int(c.x) + 40, int(c.y) + 20);
    EXPECT_GE(digits.count, 20);
    EXPECT_NEAR(digits.meanX, c.x, 4.0);
}

TEST_F(PuzzleTest, ScoreLinesFollowTheScoreFormatOnlyWhenItIsOneInteger) {
    struct Case {
        const char* format;
        std::string expected;
    };
    const Case cases[] = {
        {"Score: %d", "Score: 1234"},
        {"%d pts", "1234 pts"},
        {"%s", "1234"},  // not an integer format: the plain number
        {"%d %d", "1234"},
        {"%n", "1234"},
        {"Score", "1234"},                 // a missing translation is its key
        {"%300d", std::string(255, ' ')},  // 296 spaces and the number, cut at 255 bytes
    };
    for (const Case& c : cases) {
        scene->setScoreFormat(c.format);
        scene->board1->score = 1234;
        frame();
        EXPECT_EQ(scene->leftScoreText->text(), c.expected) << c.format;
        // Whatever the text, the score line stays centred on the left half.
        EXPECT_NEAR(scene->leftScoreEntity->position.x + scene->leftScoreText->width * 0.5f, 202.5f, 0.01f);
    }
    // The format is restored because the scene is shared with later tests.
    scene->setScoreFormat("Score: %d");
}

}  // namespace
}  // namespace duomerge
