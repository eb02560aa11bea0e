/*
 * Pins Board's behaviour to exact expectations: cell centres and line order in every direction,
 * merging and scoring, the slide records handed to the visual, the game-over rule, the order of
 * free cells, and exactly which generator draws moves and resets make. cellOf maps a direction, a
 * line and a position counted from the wall onto grid coordinates, so one list of line cases
 * covers all four directions. drawsSince compares a saved copy of the thread's engine with the
 * live one to count how many outputs a call consumed. Each test starts from a fixed seed, and the
 * fixture board sits at origin (409, 1), so cell centres are 459 + 100x and 51 + 100y.
 */
#include "board.h"

#include "random_source.h"

#include <ostrel/memory/memory.h>

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace duomerge {
namespace {

using Grid = std::array<std::array<std::int32_t, 4>, 4>;  // [x][y], like Board::cells
using Line = std::array<std::int32_t, 4>;

constexpr Direction allDirections[] = {Direction::left, Direction::right, Direction::up, Direction::down};

// Grid coordinates, x as the column and y as the row.
struct Cell {
    std::uint32_t x;
    std::uint32_t y;
};

// The i-th cell of a line counted from the wall the direction pushes towards.
Cell cellOf(Direction direction, std::uint32_t line, std::uint32_t i) {
    switch (direction) {
        case Direction::left:
            return {i, line};
        case Direction::right:
            return {3 - i, line};
        case Direction::up:
            return {line, i};
        case Direction::down:
            return {line, 3 - i};
    }
    // Reached by none of the four directions; it only gives the function a return on every path.
    return {0, 0};
}

// Writes rows top to bottom, each left to right, into a column-first grid.
Grid fromRows(const std::array<Line, 4>& rows) {
    Grid grid{};
    for (std::uint32_t y = 0; y < 4; ++y)
        for (std::uint32_t x = 0; x < 4; ++x) grid[x][y] = rows[y][x];
    return grid;
}

// Prints the grid row by row for failure messages.
std::string show(const Grid& grid) {
    std::ostringstream text;
    for (std::uint32_t y = 0; y < 4; ++y) {
        for (std::uint32_t x = 0; x < 4; ++x) text << grid[x][y] << (x < 3 ? " " : "\n");
    }
    return text.str();
}

// How many outputs this thread's generator has produced since `before`.
int drawsSince(std::mt19937 before) {
    // Steps a copy of the old engine until it equals the live one (mt19937 equality compares full
    // state), so two draws return 2; -1 means more than 999 draws or a reseed.
    for (int n = 0; n < 1000; ++n) {
        if (before == randomGenerator()) return n;
        before();
    }
    return -1;
}

std::int32_t tileValueFor(std::uint32_t r) {
    // Mirrors the board's value draw: outputs up to this threshold give a 2 and larger ones a 4.
    return r <= 3865470565u ? 2 : 4;
}

class BoardTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The same seed in every test makes the boards' draws repeat from run to run.
        seedRandomGenerator(20240601u);
        board.origin = Vector2f(409.0f, 1.0f);
    }

    // Centre of cell (x, y) for the fixture's origin and the default cell size.
    static Vector2f centre(Cell c) {
        // 409 + 50 = 459 and 1 + 50 = 51 are the origin plus half a cell, and each further cell
        // adds 100.
        return Vector2f(459.0f + 100.0f * static_cast<float>(c.x), 51.0f + 100.0f * static_cast<float>(c.y));
    }

    // A null owner leaves the fixture board unowned.
    Board board{nullptr};
};

void expectSameVector(const Vector2f& actual, const Vector2f& expected, const std::string& what) {
    // Exact float equality, so a different summation order fails.
    EXPECT_EQ(actual.x, expected.x) << what;
    EXPECT_EQ(actual.y, expected.y) << what;
}

TEST_F(BoardTest, StartsWithTheDocumentedValues) {
    const Board fresh(nullptr);
    EXPECT_EQ(fresh.origin.x, 0.0f);
    EXPECT_EQ(fresh.origin.y, 0.0f);
    EXPECT_EQ(fresh.cellSize, 100.0f);
    EXPECT_EQ(fresh.cells, Grid{});
    EXPECT_EQ(fresh.animationCount, 0u);
    EXPECT_EQ(fresh.state, BoardState::idle);
    EXPECT_FALSE(fresh.gameOver);
    EXPECT_FALSE(fresh.winner);
    EXPECT_EQ(fresh.score, 0);
    EXPECT_EQ(fresh.pendingAnimations, 0);
    // A fresh board has no active slides, and every record is still marked pending.
    for (const TileAnimation& slide : fresh.animations) {
        EXPECT_FALSE(slide.active);
        EXPECT_TRUE(slide.pending);
    }
}

TEST_F(BoardTest, BelongsToItsOwner) {
    auto* scene = ostrel::memory::New<ostrel::Owner>(nullptr);
    // Creating the board with an owner registers it as that owner's only object.
    Board* owned = ostrel::memory::New<Board>(scene);
    ASSERT_EQ(scene->ownedObjects().size(), 1u);
    EXPECT_EQ(scene->ownedObjects()[0], owned);
    owned->reset(2, 2);
    ostrel::memory::Delete(scene);  // releases the board too (the leak check would say otherwise)
}

TEST_F(BoardTest, CellCentresAndLineOrder) {
    struct Case {
        std::uint32_t x, y;
        float cx, cy;
    };
    // For example, (2, 1) has x = 409 + 50 + 2 × 100 = 659 and y = 1 + 50 + 1 × 100 = 151.
    const Case centres[] = {{0, 0, 459, 51}, {3, 3, 759, 351}, {2, 1, 659, 151}, {0, 3, 459, 351}};
    for (const Case& c : centres) {
        expectSameVector(board.cellCenter(c.x, c.y), Vector2f(c.cx, c.cy),
                         "cell " + std::to_string(c.x) + "," + std::to_string(c.y));
    }

    // lineCellCenter has to agree with cellOf for all 64 combinations of direction, line and
    // index.
    for (Direction d : allDirections) {
        for (std::uint32_t line = 0; line < 4; ++line) {
            for (std::uint32_t i = 0; i < 4; ++i) {
                const Cell cell = cellOf(d, line, i);
                expectSameVector(board.lineCellCenter(line, i, d), centre(cell),
                                 "direction " + std::to_string(static_cast<int>(d)) + " line " +
                                     std::to_string(line) + " index " + std::to_string(i));
            }
        }
    }
}

// Single precision, summed as half a cell plus origin, then plus index times cell
// size: another order rounds these to neighbouring floats.
TEST_F(BoardTest, CellCentreRoundsInItsOwnOrder) {
    board.origin = Vector2f(0.1f, 0.3f);
    board.cellSize = 33.3f;
    // x is (16.65 + 0.1) + 1 × 33.3 and y is (16.65 + 0.3) + 2 × 33.3, rounded to float at each
    // step.
    expectSameVector(board.cellCenter(1, 2), Vector2f(50.0499992f, 83.5499954f), "scaled cell");
}

TEST_F(BoardTest, ReadLineFollowsTheGivenOrder) {
    board.cells = fromRows({{{2, 4, 8, 16}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 32}}});
    // The references point anywhere on the grid; readLine returns their values in the given order:
    // (3,3)=32, (0,0)=2, (2,0)=8, (1,1)=0.
    const Board::LineRefs refs{&board.cells[3][3], &board.cells[0][0], &board.cells[2][0],
                               &board.cells[1][1]};
    EXPECT_EQ(board.readLine(refs), (Board::LineValues{32, 2, 8, 0}));
}

// One line moved towards its first cell, in each direction and at each line index.
TEST_F(BoardTest, MoveCompactsAndMergesEachLine) {
    struct Case {
        Line in;
        Line out;
        std::int32_t gain;
        bool changed;
    };
    // Each line is written from the wall outwards, and each case runs in four directions on four
    // line indices, 192 boards in all.
    const Case cases[] = {
        {{2, 2, 2, 2}, {4, 4, 0, 0}, 8, true},
        {{2, 2, 2, 0}, {4, 2, 0, 0}, 4, true},
        {{4, 0, 4, 2}, {8, 2, 0, 0}, 8, true},
        {{2, 4, 8, 16}, {2, 4, 8, 16}, 0, false},
        {{0, 0, 0, 2}, {2, 0, 0, 0}, 0, true},
        {{2, 2, 0, 0}, {4, 0, 0, 0}, 4, true},  // a merge in place still changes the board
        {{0, 2, 0, 2}, {4, 0, 0, 0}, 4, true},
        {{4, 4, 8, 8}, {8, 16, 0, 0}, 24, true},
        {{2, 2, 4, 0}, {4, 4, 0, 0}, 4, true},  // a merged tile does not merge again
        {{8, 2, 2, 0}, {8, 4, 0, 0}, 4, true},
        {{8, 0, 0, 0}, {8, 0, 0, 0}, 0, false},
        {{0, 0, 0, 0}, {0, 0, 0, 0}, 0, false},
    };
    for (const Case& c : cases) {
        for (Direction d : allDirections) {
            for (std::uint32_t line = 0; line < 4; ++line) {
                // A new board per run, so the other lines are empty and no state carries over.
                Board b(nullptr);
                Grid expected{};
                for (std::uint32_t i = 0; i < 4; ++i) {
                    const Cell cell = cellOf(d, line, i);
                    b.cells[cell.x][cell.y] = c.in[i];
                    expected[cell.x][cell.y] = c.out[i];
                }
                // Saved before the move so drawsSince can count the draws it made.
                const std::mt19937 before = randomGenerator();
                b.move(d);

                std::ostringstream where;
                where << "line " << c.in[0] << ' ' << c.in[1] << ' ' << c.in[2] << ' ' << c.in[3]
                      << ", direction " << static_cast<int>(d) << ", line index " << line << "\n"
                      << show(b.cells);

                // Everything as expected except, after a change, one new 2 or 4 in a cell the
                // move left empty.
                int newTiles = 0, wrong = 0;
                for (std::uint32_t x = 0; x < 4; ++x) {
                    for (std::uint32_t y = 0; y < 4; ++y) {
                        // Any difference other than one new 2 or 4 in an expected-empty cell
                        // counts as wrong.
                        if (b.cells[x][y] == expected[x][y]) continue;
                        if (expected[x][y] == 0 && (b.cells[x][y] == 2 || b.cells[x][y] == 4))
                            ++newTiles;
                        else
                            ++wrong;
                    }
                }
                EXPECT_EQ(wrong, 0) << where.str();
                EXPECT_EQ(newTiles, c.changed ? 1 : 0) << where.str();
                EXPECT_EQ(b.score, c.gain) << where.str();
                // Even a move that changes nothing leaves the board animating.
                EXPECT_EQ(b.state, BoardState::animating) << where.str();
                EXPECT_FALSE(b.gameOver) << where.str();
                const int draws = drawsSince(before);
                // A change takes at least two draws, one for the value and one for the cell; the
                // cell pick may reject outputs and draw more.
                if (c.changed)
                    EXPECT_GE(draws, 2) << where.str();
                else
                    EXPECT_EQ(draws, 0) << where.str();
            }
        }
    }
}

// Every tile of the move gets one slide record, from its old cell's centre to the
// centre of the cell it ends in, in line order and from the wall outwards.
TEST_F(BoardTest, MoveRecordsEverySlide) {
    struct Slide {
        std::int32_t value;
        std::uint32_t from, to;  // indices along the line, from the wall
    };
    struct Case {
        Line in;
        std::vector<Slide> slides;
    };
    // For example, in {4, 0, 4, 2} the 4 at index 0 stays, the 4 at index 2 slides onto it, and
    // the 2 at index 3 ends at index 1; each record carries the tile's value before merging.
    const Case cases[] = {
        {{2, 2, 2, 2}, {{2, 0, 0}, {2, 1, 0}, {2, 2, 1}, {2, 3, 1}}},
        {{4, 0, 4, 2}, {{4, 0, 0}, {4, 2, 0}, {2, 3, 1}}},
        {{2, 4, 8, 16}, {{2, 0, 0}, {4, 1, 1}, {8, 2, 2}, {16, 3, 3}}},
        {{0, 0, 0, 8}, {{8, 3, 0}}},
    };
    for (const Case& c : cases) {
        for (Direction d : allDirections) {
            const std::uint32_t line = 1;
            // The fixture board is reused across cases, so cells, state and record count are
            // cleared by hand and records start at index 0.
            board.cells = {};
            board.state = BoardState::idle;
            board.animationCount = 0;
            for (std::uint32_t i = 0; i < 4; ++i) {
                const Cell cell = cellOf(d, line, i);
                board.cells[cell.x][cell.y] = c.in[i];
            }
            board.move(d);

            const std::string where = "line " + std::to_string(c.in[0]) + " " + std::to_string(c.in[1]) +
                                      " " + std::to_string(c.in[2]) + " " + std::to_string(c.in[3]) +
                                      ", direction " + std::to_string(static_cast<int>(d));
            // Asserted, so a wrong count stops before indexing past the recorded slides.
            ASSERT_EQ(board.animationCount, c.slides.size()) << where;
            EXPECT_EQ(board.pendingAnimations, static_cast<std::int32_t>(c.slides.size())) << where;
            for (std::size_t k = 0; k < c.slides.size(); ++k) {
                const TileAnimation& record = board.animations[k];
                const std::string what = where + ", record " + std::to_string(k);
                EXPECT_EQ(record.value, c.slides[k].value) << what;
                expectSameVector(record.position, centre(cellOf(d, line, c.slides[k].from)), what);
                expectSameVector(record.target, centre(cellOf(d, line, c.slides[k].to)), what);
                EXPECT_TRUE(record.active) << what;
                EXPECT_TRUE(record.pending) << what;
            }
        }
    }
}

// Records of different lines come line by line from line 0, whatever the direction,
// so the visual's moving tiles follow the same order on every board.
TEST_F(BoardTest, RecordsFollowTheLineOrder) {
    struct Tile {
        std::uint32_t line, i;  // i counted from the wall
        std::int32_t value;
    };
    // Placed out of line order on purpose; each tile is alone in its line.
    const Tile tiles[] = {{3, 1, 4}, {0, 3, 2}, {2, 0, 8}};
    const std::int32_t expectedOrder[] = {2, 8, 4};
    for (Direction d : allDirections) {
        Board b(nullptr);
        b.origin = board.origin;
        for (const Tile& t : tiles) {
            const Cell cell = cellOf(d, t.line, t.i);
            b.cells[cell.x][cell.y] = t.value;
        }
        b.move(d);
        const std::string where = "direction " + std::to_string(static_cast<int>(d));
        ASSERT_EQ(b.animationCount, 3u) << where;
        for (std::uint32_t k = 0; k < 3; ++k) {
            EXPECT_EQ(b.animations[k].value, expectedOrder[k]) << where << ", record " << k;
        }
        // The tile of line 0 slid from the far end to the wall.
        expectSameVector(b.animations[0].position, centre(cellOf(d, 0, 3)), where);
        expectSameVector(b.animations[0].target, centre(cellOf(d, 0, 0)), where);
    }
}

TEST_F(BoardTest, ScoreAddsUpOverMoves) {
    // Row 0 gains 4 + 8 and row 1 gains 16, so the score goes from 10 to 38.
    board.cells = fromRows({{{2, 2, 4, 4}, {8, 8, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}}});
    board.score = 10;
    board.move(Direction::left);
    EXPECT_EQ(board.score, 10 + 4 + 8 + 16);
}

// Whether a move is taken depends only on whether the board is animating.
TEST_F(BoardTest, MoveIsIgnoredOnlyWhileAnimating) {
    struct Case {
        BoardState state;
        bool accepted;
    };
    const Case cases[] = {
        {BoardState::idle, true},
        {BoardState::animating, false},
        {BoardState::finished, true},  // the scene sends none, but the board would take it
    };
    for (const Case& c : cases) {
        Board b(nullptr);
        // Moving left, row 0's two 2s merge for a gain of 4 (6 becomes 10) and the 4 in row 2
        // stays; that gives three records, appended after the three already there.
        b.cells = fromRows({{{0, 2, 0, 2}, {0, 0, 0, 0}, {4, 0, 0, 0}, {0, 0, 0, 0}}});
        b.state = c.state;
        b.score = 6;
        b.animationCount = 3;
        b.pendingAnimations = 2;
        b.animations[0].value = 64;
        const Grid cellsBefore = b.cells;
        const std::mt19937 before = randomGenerator();

        b.move(Direction::left);

        const std::string where = "state " + std::to_string(static_cast<int>(c.state));
        if (c.accepted) {
            EXPECT_NE(b.cells, cellsBefore) << where;
            EXPECT_EQ(b.score, 10) << where;
            EXPECT_EQ(b.state, BoardState::animating) << where;
            EXPECT_EQ(b.pendingAnimations, 3) << where;  // restarted from 0 for this move
            EXPECT_EQ(b.animationCount, 6u) << where;    // appended after the visual's old ones
        } else {
            EXPECT_EQ(b.cells, cellsBefore) << where;
            EXPECT_EQ(b.score, 6) << where;
            EXPECT_EQ(b.state, BoardState::animating) << where;
            EXPECT_EQ(b.pendingAnimations, 2) << where;
            EXPECT_EQ(b.animationCount, 3u) << where;
            EXPECT_EQ(b.animations[0].value, 64) << where;
            // A rejected move also leaves the generator untouched.
            EXPECT_EQ(drawsSince(before), 0) << where;
        }
    }
}

TEST_F(BoardTest, RecordsStopAtSixteenAndPendingCountsOnlyRecordedSlides) {
    // Moving right, the 2 slides to (3, 0) and fills record 15; the 4 is already at the wall and
    // its record would be the seventeenth, so it is not stored and pendingAnimations counts only
    // the one stored slide.
    board.cells = fromRows({{{2, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 4}}});
    board.animationCount = 15;  // records the visual has not cleared
    board.move(Direction::right);
    EXPECT_EQ(board.animationCount, 16u);
    EXPECT_EQ(board.pendingAnimations, 1);
    EXPECT_EQ(board.animations[15].value, 2);
    EXPECT_EQ(board.cells[3][0], 2);
    EXPECT_EQ(board.cells[3][3], 4);
}

// A board ends only through a move that changes nothing while no cell is free.
TEST_F(BoardTest, GameOverOnlyFromAFruitlessMoveOnAFullBoard) {
    struct Case {
        const char* name;
        std::array<Line, 4> rows;
        Direction direction;
        bool over;
        bool changed;
    };
    // The second case shows that only the move made matters: up could merge, but a fruitless left
    // on a full board still ends the game. In the last case, row 3 {0, 8, 4, 2} slides and the new
    // tile fills the only free cell, which does not end the game yet.
    const Case cases[] = {
        {"nothing can merge",
         {{{2, 4, 2, 4}, {4, 2, 4, 2}, {2, 4, 2, 4}, {4, 2, 4, 2}}},
         Direction::left,
         true,
         false},
        {"another direction could merge",
         {{{2, 4, 8, 16}, {2, 4, 8, 16}, {2, 4, 8, 16}, {2, 4, 8, 16}}},
         Direction::left,
         true,
         false},
        {"this direction merges",
         {{{2, 4, 8, 16}, {2, 4, 8, 16}, {2, 4, 8, 16}, {2, 4, 8, 16}}},
         Direction::up,
         false,
         true},
        {"one free cell, nothing moves",
         {{{2, 4, 8, 0}, {4, 2, 4, 2}, {2, 4, 2, 4}, {4, 2, 4, 2}}},
         Direction::left,
         false,
         false},
        {"last free cell filled by the new tile",
         {{{2, 4, 8, 16}, {4, 2, 4, 2}, {2, 4, 2, 4}, {0, 8, 4, 2}}},
         Direction::left,
         false,
         true},
    };
    for (const Case& c : cases) {
        Board b(nullptr);
        b.origin = board.origin;
        b.cells = fromRows(c.rows);
        const Grid cellsBefore = b.cells;
        const std::mt19937 before = randomGenerator();

        b.move(c.direction);

        EXPECT_EQ(b.gameOver, c.over) << c.name;
        EXPECT_EQ(b.state, BoardState::animating) << c.name;
        // A changed board holds a random new tile, so only unchanged boards are compared cell by
        // cell.
        if (c.changed) continue;
        EXPECT_EQ(b.cells, cellsBefore) << c.name;
        EXPECT_EQ(drawsSince(before), 0) << c.name;
        // Every tile has a record that stays where it is, so the visual ends at once.
        std::uint32_t tiles = 0;
        // Counts the non-zero tiles, each of which should have one record.
        for (const auto& column : cellsBefore)
            for (std::int32_t v : column) tiles += v != 0;
        ASSERT_EQ(b.animationCount, tiles) << c.name;
        EXPECT_EQ(b.pendingAnimations, static_cast<std::int32_t>(tiles)) << c.name;
        for (std::uint32_t k = 0; k < tiles; ++k) {
            expectSameVector(b.animations[k].position, b.animations[k].target,
                             std::string(c.name) + ", record " + std::to_string(k));
        }
    }
}

TEST_F(BoardTest, GameOverStaysUntilReset) {
    // In this checkerboard no neighbours match, so a move down changes nothing and ends the game.
    board.cells = fromRows({{{2, 4, 2, 4}, {4, 2, 4, 2}, {2, 4, 2, 4}, {4, 2, 4, 2}}});
    board.move(Direction::down);
    ASSERT_TRUE(board.gameOver);
    // The state is cleared by hand so the next move is accepted.
    board.state = BoardState::idle;
    board.cells[0][0] = 0;
    board.move(Direction::up);  // now changes the board
    EXPECT_TRUE(board.gameOver);
    // Only reset clears gameOver.
    board.reset(2, 2);
    EXPECT_FALSE(board.gameOver);
}

TEST_F(BoardTest, FreeCellsAreListedColumnByColumn) {
    // Listed column by column, x first and y rising within it: (0,1), (1,0), (2,3), (3,2).
    board.cells = fromRows({{{2, 0, 2, 2}, {0, 2, 2, 2}, {2, 2, 2, 0}, {2, 2, 0, 2}}});
    const FreeCellList free = board.freeCells();
    const std::vector<std::pair<std::uint32_t, std::uint32_t>> expected = {{0, 1}, {1, 0}, {2, 3}, {3, 2}};
    ASSERT_EQ(free.count, expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(free.cells[i].x, expected[i].first) << i;
        EXPECT_EQ(free.cells[i].y, expected[i].second) << i;
    }

    board.cells = {};
    const FreeCellList all = board.freeCells();
    // On an empty board, index = x × 4 + y, so index 1 is (0,1) and index 4 is (1,0).
    ASSERT_EQ(all.count, 16u);
    EXPECT_EQ(all.cells[1].x, 0u);
    EXPECT_EQ(all.cells[1].y, 1u);
    EXPECT_EQ(all.cells[4].x, 1u);
    EXPECT_EQ(all.cells[4].y, 0u);
}

TEST_F(BoardTest, PlaceTileOnAFullBoardEndsTheGameWithoutDrawing) {
    board.cells = fromRows({{{2, 4, 2, 4}, {4, 2, 4, 2}, {2, 4, 2, 4}, {4, 2, 4, 2}}});
    const Grid cellsBefore = board.cells;
    const std::mt19937 before = randomGenerator();
    // With no free cell, placeTile sets gameOver instead of drawing.
    board.placeTile(2);
    EXPECT_TRUE(board.gameOver);
    EXPECT_EQ(board.cells, cellsBefore);
    EXPECT_EQ(drawsSince(before), 0);
}

// A new tile takes its value from the first draw and its cell from the next one,
// among the cells that are free after the slide.
TEST_F(BoardTest, NewTileDrawsTheValueFirstThenTheCell) {
    bool sawTwo = false, sawFour = false;
    // Tries seeds until both a 2 and a 4 have appeared, giving up after 399.
    for (std::uint32_t seed = 1; seed < 400 && !(sawTwo && sawFour); ++seed) {
        seedRandomGenerator(seed);
        // A copy of the engine predicts the next two outputs the move will consume.
        std::mt19937 script = randomGenerator();
        const auto valueDraw = static_cast<std::uint32_t>(script());
        const auto cellDraw = static_cast<std::uint32_t>(script());

        Board b(nullptr);
        b.cells[3][0] = 2;  // slides to (0, 0) on a move left
        // A second board models the grid after the slide, to get the free cells the new tile
        // chooses from.
        Board afterSlide(nullptr);
        afterSlide.cells[0][0] = 2;
        const FreeCellList free = afterSlide.freeCells();

        b.move(Direction::left);

        const std::int32_t value = tileValueFor(valueDraw);
        (value == 2 ? sawTwo : sawFour) = true;
        const FreeCell cell = free.cells[cellDraw % free.count];  // 15 cells: no rejection here
        Grid expected{};
        expected[0][0] = 2;
        expected[cell.x][cell.y] = value;
        EXPECT_EQ(b.cells, expected) << "seed " << seed << "\n" << show(b.cells);
        // The copy should now match the live engine, so the move took exactly these two draws.
        EXPECT_EQ(drawsSince(script), 0) << "seed " << seed;
    }
    EXPECT_TRUE(sawTwo);
    EXPECT_TRUE(sawFour);
}

TEST_F(BoardTest, ResetPlacesTwoTilesWithOneDrawEach) {
    struct Case {
        std::uint32_t seed;
        std::int32_t first, second;
    };
    // Seed 7 with 4 and 8 shows that reset places the values it is given.
    const Case cases[] = {{1u, 2, 2}, {99u, 2, 2}, {123456u, 2, 2}, {7u, 4, 8}};
    for (const Case& c : cases) {
        Board b(nullptr);
        // A full board with every field dirty, so the test shows what reset clears and what it
        // leaves.
        b.cells = fromRows({{{2, 4, 2, 4}, {4, 2, 4, 2}, {2, 4, 2, 4}, {4, 2, 4, 2}}});
        b.score = 512;
        b.state = BoardState::finished;
        b.gameOver = true;
        b.winner = true;
        b.animationCount = 5;
        b.pendingAnimations = 3;
        b.animations[2].value = 32;

        seedRandomGenerator(c.seed);
        std::mt19937 script = randomGenerator();
        const auto firstDraw = static_cast<std::uint32_t>(script());
        const auto secondDraw = static_cast<std::uint32_t>(script());

        b.reset(c.first, c.second);

        const std::string where = "seed " + std::to_string(c.seed);
        Board empty(nullptr);
        const FreeCellList all = empty.freeCells();
        // The first tile picks from all 16 cells and the second from the 15 left after it.
        const FreeCell firstCell = all.cells[firstDraw % 16];
        empty.cells[firstCell.x][firstCell.y] = c.first;
        const FreeCellList rest = empty.freeCells();
        const FreeCell secondCell = rest.cells[secondDraw % 15];
        Grid expected{};
        expected[firstCell.x][firstCell.y] = c.first;
        expected[secondCell.x][secondCell.y] = c.second;

        EXPECT_EQ(b.cells, expected) << where << "\n" << show(b.cells);
        EXPECT_EQ(drawsSince(script), 0) << where;
        EXPECT_EQ(b.score, 0) << where;
        EXPECT_EQ(b.state, BoardState::idle) << where;
        EXPECT_FALSE(b.gameOver) << where;
        EXPECT_FALSE(b.winner) << where;
        EXPECT_EQ(b.animationCount, 0u) << where;
        EXPECT_EQ(b.pendingAnimations, 3) << where;  // left for the visual
        // Reset does not touch the record array.
        EXPECT_EQ(b.animations[2].value, 32) << where;
    }
}

// Over many random boards: a move keeps the sum of the tiles, adds exactly the new
// tile's value when it changes the board, and leaves every line packed against the wall.
TEST_F(BoardTest, RandomBoardsKeepTheirSumAndEndPacked) {
    // A separate engine builds the boards, so the thread's generator is disturbed only by the
    // moves.
    std::mt19937 boards(77u);
    for (int round = 0; round < 500; ++round) {
        Grid start{};
        for (auto& column : start)
            for (std::int32_t& v : column) {
                const auto pick = boards() % 6;
                // Picks 0 and 1 leave the cell empty, and picks 2 to 5 give 1 << (pick - 1), that
                // is 2, 4, 8 or 16.
                v = pick < 2 ? 0 : (1 << (pick - 1));
            }
        for (Direction d : allDirections) {
            Board b(nullptr);
            b.cells = start;
            // Sums are 64-bit, so adding tiles cannot overflow.
            std::int64_t before = 0, after = 0;
            for (const auto& column : start)
                for (std::int32_t v : column) before += v;
            const std::mt19937 generatorBefore = randomGenerator();
            b.move(d);
            for (const auto& column : b.cells)
                for (std::int32_t v : column) after += v;
            // Any draw means the move changed the board and placed a tile.
            const bool drew = drawsSince(generatorBefore) > 0;
            const std::int64_t added = after - before;
            EXPECT_TRUE(drew ? (added == 2 || added == 4) : added == 0)
                << "round " << round << " direction " << static_cast<int>(d) << "\n"
                << show(start);

            // Count the gaps in front of tiles; the new tile can make at most one.
            int gaps = 0;
            // Scans each line from the wall; a tile after an empty cell counts as a gap.
            for (std::uint32_t line = 0; line < 4; ++line) {
                bool emptySeen = false;
                for (std::uint32_t i = 0; i < 4; ++i) {
                    const Cell c = cellOf(d, line, i);
                    if (b.cells[c.x][c.y] == 0)
                        emptySeen = true;
                    else if (emptySeen)
                        ++gaps;
                }
            }
            // Only the new tile can land behind an empty cell, so there is at most one gap, and
            // none when nothing was drawn.
            EXPECT_LE(gaps, drew ? 1 : 0) << "round " << round << "\n" << show(b.cells);
        }
    }
}

}  // namespace
}  // namespace duomerge
