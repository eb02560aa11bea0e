// The open-world manager as tables: cell clamping, shifts of the floating
// origin, and which chunks load and unload as the observer wanders.

#include <corvale/graphics/entity.h>
#include <corvale/openworld/openworld.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "support/logcapture.h"

using namespace corvale;
using ostrel::Vector3f;

namespace {

// Counts every load and unload the manager triggers and sums every shift offset, so a test can
// tell which chunks were activated, deactivated or moved, and by how much.
class RecordingChunk : public WorldChunk {
public:
    using WorldChunk::WorldChunk;
    int loads = 0;
    int unloads = 0;
    // Sum of all offsets passed to shift; in these tests each origin shift adds -10 or +10 on x or
    // z for each cell crossed.
    Vector3f shifted{0.0f, 0.0f, 0.0f};
    void shift(const Vector3f& offset) override { shifted += offset; }
    void load() override { ++loads; }
    void unload() override { ++unloads; }
};

// A width × height grid with a chunk in every cell, an observer entity and a
// callback that moves the observer back as a real world would.
struct Grid {
    // Every object below is constructed with root.get() as its owner; Grid never deletes them
    // itself.
    std::unique_ptr<ostrel::Owner> root = std::make_unique<ostrel::Owner>(nullptr);
    // Default member initializers run in declaration order, so root already exists when the
    // observer is created with it as owner.
    Entity* observer = new Entity(root.get());
    std::vector<RecordingChunk*> chunks;
    std::vector<Vector3f> callbackOffsets;
    OpenWorldManager* manager;

    Grid(int width, int height, bool withCallback = true) {
        // Left empty when withCallback is false; the manager then never moves the observer back,
        // which the no-callback test relies on.
        OpenWorldManager::OriginShift shift;
        if (withCallback)
            shift = [this](Entity& e, const Vector3f& offset) {
                callbackOffsets.push_back(offset);
                e.position += offset;
            };
        manager = new OpenWorldManager(width, height, observer, root.get(), shift);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                // Pushed row by row so that chunks[x + y * width] is chunk (x, y), the same index
                // cellIndex gives for in-range cells.
                chunks.push_back(new RecordingChunk(x, y, root.get()));
                manager->addChunk(chunks.back());
            }
    }
    // Unlike cellIndex, this does no clamping: x and y must lie inside the grid.
    RecordingChunk& at(int x, int y) { return *chunks[static_cast<std::size_t>(x + y * manager->width)]; }
    // The grid as rows of '#' (active) and '.', row y = 0 first.
    std::string activeMap() const {
        std::string map;
        for (int y = 0; y < manager->height; ++y) {
            // '/' separates rows, so a 5×5 map is 29 characters.
            if (y > 0) map += '/';
            for (int x = 0; x < manager->width; ++x)
                map += chunks[static_cast<std::size_t>(x + y * manager->width)]->active ? '#' : '.';
        }
        return map;
    }
    void step(double elapsed, Vector3f position) {
        // The position is set before update so the manager measures the observer's new place in
        // this same update.
        observer->position = position;
        // The first field is the frame step; the second is the time that lastShiftTime takes on a
        // shift (3.5 in the shift test).
        manager->update(Time{1.0 / 60.0, elapsed});
    }
};

// cellIndex clamps x to 0..width-1 and y to 0..height-1, then gives x + y * width: (5, 1) becomes
// (3, 1), and 3 + 1 * 4 = 7.
TEST(OpenWorldManager, CellIndexClampsToTheGrid) {
    OpenWorldManager manager(4, 3, nullptr, nullptr);
    EXPECT_EQ(manager.chunks.size(), 12u);
    struct Case {
        int x, y;
        std::size_t index;
    };
    // The last case uses the int extremes: x clamps to 0 and y to 2, giving 0 + 2 * 4 = 8 with no
    // overflow.
    const Case cases[] = {{0, 0, 0},
                          {3, 2, 11},
                          {-1, 0, 0},
                          {5, 1, 7},
                          {1, -7, 1},
                          {2, 9, 10},
                          {-2147483647 - 1, 2147483647, 8}};
    for (const Case& c : cases) EXPECT_EQ(manager.cellIndex(c.x, c.y), c.index) << c.x << ", " << c.y;
}

// (7, 1) clamps to (2, 1), the same slot 2 + 1 * 3 = 5 as the chunk inside, so the later add
// replaces the earlier one.
TEST(OpenWorldManager, AChunkOutsideTheGridReplacesTheBorderCell) {
    ostrel::Owner root(nullptr);
    OpenWorldManager manager(3, 3, nullptr, &root);
    auto* inside = new WorldChunk(2, 1, &root);
    auto* outside = new WorldChunk(7, 1, &root);
    manager.addChunk(inside);
    EXPECT_EQ(manager.chunks[5], inside);
    manager.addChunk(outside);
    EXPECT_EQ(manager.chunks[5], outside);
    // A null chunk is ignored and leaves the slot as it was.
    manager.addChunk(nullptr);
    EXPECT_EQ(manager.chunks[5], outside);
}

TEST(OpenWorldManager, ARefusedGridSizeBecomesOne) {
    testsupport::ScopedLogCapture log;
    // Each size below 1 is logged and replaced by 1, so every cell index clamps to 0.
    OpenWorldManager manager(0, -3, nullptr, nullptr);
    EXPECT_EQ(manager.width, 1);
    EXPECT_EQ(manager.height, 1);
    EXPECT_EQ(manager.chunks.size(), 1u);
    EXPECT_EQ(manager.cellIndex(4, 4), 0u);
    const std::string text = log.take();
    EXPECT_NE(text.find("grid width 0 refused"), std::string::npos) << text;
    EXPECT_NE(text.find("grid height -3 refused"), std::string::npos) << text;
}

// A shift happens only when |x| or |z| exceeds 5; exactly 5 stays and y never counts. A move past
// both x and z shifts both axes in a single callback.
TEST(OpenWorldManager, TheObserverLeavingHalfAChunkShiftsTheOrigin) {
    struct Case {
        Vector3f position;
        int dx, dy;
    };
    // Positive z moves to a higher cell row: (0, 0, 5.01) gives dy = 1, and (0, 0, -7) gives dy =
    // -1 with an offset of +10 on z.
    const Case cases[] = {
        {Vector3f(5.01f, 0.0f, 0.0f), 1, 0},  {Vector3f(5.0f, 0.0f, 0.0f), 0, 0},
        {Vector3f(-5.0f, 0.0f, 5.0f), 0, 0},  {Vector3f(-5.01f, 0.0f, 0.0f), -1, 0},
        {Vector3f(0.0f, 0.0f, 5.01f), 0, 1},  {Vector3f(0.0f, 0.0f, -7.0f), 0, -1},
        {Vector3f(6.0f, 0.0f, -6.0f), 1, -1}, {Vector3f(0.0f, 100.0f, 0.0f), 0, 0},
        {Vector3f(-5.5f, 0.0f, 5.5f), -1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.position.x << " " << c.position.y << " " << c.position.z);
        Grid grid(5, 5);
        // Starting at the centre keeps both neighbours of cell 2 inside the 5×5 grid.
        grid.manager->currentX = grid.manager->activeX = 2;
        grid.manager->currentY = grid.manager->activeY = 2;
        grid.step(3.5, c.position);
        EXPECT_EQ(grid.manager->currentX, 2 + c.dx);
        EXPECT_EQ(grid.manager->currentY, 2 + c.dy);
        // Each cell crossed moves everything back by 10 against the direction: dx = 1 gives -10 on
        // x, and dx = -1 gives +10.
        const Vector3f offset(c.dx == 0 ? 0.0f : -10.0f * c.dx, 0.0f, c.dy == 0 ? 0.0f : -10.0f * c.dy);
        if (c.dx == 0 && c.dy == 0) {
            EXPECT_TRUE(grid.callbackOffsets.empty());
            EXPECT_EQ(grid.manager->lastShiftTime, 0.0);
        } else {
            ASSERT_EQ(grid.callbackOffsets.size(), 1u);
            EXPECT_EQ(grid.callbackOffsets[0], offset);
            EXPECT_EQ(grid.manager->lastShiftTime, 3.5);
            EXPECT_EQ(grid.observer->position, c.position + offset);
        }
        // Every chunk, active or not, receives the same offset the callback got; with no shift
        // each stays at zero.
        for (RecordingChunk* chunk : grid.chunks) EXPECT_EQ(chunk->shifted, offset);
    }
}

// The first update activates the 3×3 block around the active cell, cut off at the grid's edge, so
// at (0, 0) only 2×2 remain; each activated chunk is loaded exactly once.
TEST(OpenWorldManager, TheFirstUpdateActivatesTheStartingNeighbourhood) {
    struct Case {
        int x, y;
        const char* map;
    };
    const Case cases[] = {
        {2, 2, "...../.###./.###./.###./....."},
        {0, 0, "##.../##.../...../...../....."},  // columns 0 and 1 at the border
        {4, 1, "...##/...##/...##/...../....."},
        {4, 4, "...../...../...../...##/...##"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
        Grid grid(5, 5);
        grid.manager->currentX = grid.manager->activeX = c.x;
        grid.manager->currentY = grid.manager->activeY = c.y;
        grid.step(0.0, Vector3f(0.0f, 0.0f, 0.0f));
        EXPECT_EQ(grid.activeMap(), c.map);
        for (RecordingChunk* chunk : grid.chunks) {
            EXPECT_EQ(chunk->loads, chunk->active ? 1 : 0);
            EXPECT_EQ(chunk->unloads, 0);
        }
        // Staying in the cell changes nothing more.
        grid.step(5.0, Vector3f(1.0f, 0.0f, -1.0f));
        EXPECT_EQ(grid.activeMap(), c.map);
        for (RecordingChunk* chunk : grid.chunks) EXPECT_EQ(chunk->loads, chunk->active ? 1 : 0);
    }
}

// The neighbourhood moves to the current cell only once 1 s has passed since the last shift; a new
// shift before then restarts the wait, and the block then jumps straight to the latest cell.
TEST(OpenWorldManager, TheNeighbourhoodFollowsOnlyAfterTheDelay) {
    // Each row: the time and the observer's position of one update, then the
    // active map and the current cell after it.
    struct Step {
        double t;
        Vector3f position;
        const char* map;
        int currentX, currentY;
    };
    const char* start = "...../.###./.###./.###./.....";
    const char* east = "...../..###/..###/..###/.....";
    const char* southEast = "...../...../...../..###/..###";
    // At t = 4.0 the shift at 2.5 is 1.5 s old, yet the map stays, because the shift at 3.2 reset
    // lastShiftTime; the block centred on (3, 3) is never shown.
    const Step steps[] = {
        {0.0, Vector3f(0.0f, 0.0f, 0.0f), start, 2, 2},
        {1.0, Vector3f(5.01f, 0.0f, 0.0f), start, 3, 2},  // shift east
        {1.5, Vector3f(0.0f, 0.0f, 0.0f), start, 3, 2},   // 0.5 s in the new cell
        {1.99, Vector3f(0.0f, 0.0f, 0.0f), start, 3, 2},
        {2.0, Vector3f(0.0f, 0.0f, 0.0f), east, 3, 2},  // 1 s: the neighbourhood follows
        {2.5, Vector3f(0.0f, 0.0f, 6.0f), east, 3, 3},  // shift south
        {3.0, Vector3f(0.0f, 0.0f, 0.0f), east, 3, 3},
        {3.2, Vector3f(0.0f, 0.0f, 6.0f), east, 3, 4},  // and again before the delay
        {4.0, Vector3f(0.0f, 0.0f, 0.0f), east, 3, 4},  // 0.8 s after the last shift
        {4.2, Vector3f(0.0f, 0.0f, 0.0f), southEast, 3, 4},
    };
    Grid grid(5, 5);
    grid.manager->currentX = grid.manager->activeX = 2;
    grid.manager->currentY = grid.manager->activeY = 2;
    for (const Step& s : steps) {
        SCOPED_TRACE(testing::Message() << "t = " << s.t);
        grid.step(s.t, s.position);
        EXPECT_EQ(grid.activeMap(), s.map);
        EXPECT_EQ(grid.manager->currentX, s.currentX);
        EXPECT_EQ(grid.manager->currentY, s.currentY);
    }
    // Column 1 went at t = 2, row 1 and row 2 at t = 4.2; chunk (3, 3) stayed.
    EXPECT_EQ(grid.at(1, 2).unloads, 1);
    // (2, 1) lies in both the start and the east blocks, so it was loaded once at t = 0 and
    // unloaded once at t = 4.2, with no reload at t = 2.
    EXPECT_EQ(grid.at(2, 1).loads, 1);
    EXPECT_EQ(grid.at(2, 1).unloads, 1);
    EXPECT_EQ(grid.at(3, 3).loads, 1);
    EXPECT_EQ(grid.at(3, 3).unloads, 0);
    EXPECT_EQ(grid.at(4, 4).loads, 1);
    EXPECT_EQ(grid.manager->activeX, 3);
    EXPECT_EQ(grid.manager->activeY, 4);
}

// Going east at 1.0 and back west at 1.5 returns currentX to activeX before the delay runs out, so
// nothing reloads even by t = 10, and the shifts of -10 and +10 cancel in every chunk.
TEST(OpenWorldManager, ShiftingBackIntoTheActiveCellBeforeTheDelayChangesNothing) {
    Grid grid(5, 5);
    grid.manager->currentX = grid.manager->activeX = 2;
    grid.manager->currentY = grid.manager->activeY = 2;
    grid.step(0.0, Vector3f(0.0f, 0.0f, 0.0f));
    const std::string start = grid.activeMap();
    grid.step(1.0, Vector3f(5.5f, 0.0f, 0.0f));
    grid.step(1.5, Vector3f(-5.5f, 0.0f, 0.0f));
    EXPECT_EQ(grid.manager->currentX, 2);
    for (double t : {2.5, 3.0, 10.0}) grid.step(t, Vector3f(0.0f, 0.0f, 0.0f));
    EXPECT_EQ(grid.activeMap(), start);
    for (RecordingChunk* chunk : grid.chunks) {
        EXPECT_EQ(chunk->loads, chunk->active ? 1 : 0);
        EXPECT_EQ(chunk->unloads, 0);
        EXPECT_EQ(chunk->shifted, Vector3f(0.0f, 0.0f, 0.0f));
    }
}

// Cells 0 and 1 of this 3×1 grid hold no chunk, and activation must pass over them.
TEST(OpenWorldManager, EmptyCellsAreSkipped) {
    ostrel::Owner root(nullptr);
    Entity* observer = new Entity(&root);
    OpenWorldManager manager(3, 1, observer, &root, [](Entity& e, const Vector3f& o) { e.position += o; });
    auto* chunk = new RecordingChunk(2, 0, &root);
    manager.addChunk(chunk);
    // From cell 0 the block covers columns 0 and 1 only, so the chunk in column 2 stays inactive.
    manager.update(Time{0.0, 0.0});
    EXPECT_FALSE(chunk->active);
    observer->position.x = 6.0f;
    // x = 6 shifts to cell 1 at t = 1; at t = 2 the 1 s delay has passed, and the block around
    // cell 1 reaches column 2.
    manager.update(Time{0.0, 1.0});
    manager.update(Time{0.0, 2.0});
    EXPECT_TRUE(chunk->active);
    EXPECT_EQ(chunk->shifted, Vector3f(-10.0f, 0.0f, 0.0f));
}

// With no callback the observer is never moved back, so x = 6 shifts again on each of the three
// updates: currentX goes from 0 to 3, and each chunk's offset adds up to -30.
TEST(OpenWorldManager, WithoutACallbackItShiftsEveryUpdateAndWarnsOnce) {
    testsupport::ScopedLogCapture log;
    Grid grid(5, 5, false);
    grid.step(0.0, Vector3f(6.0f, 0.0f, 0.0f));
    grid.manager->update(Time{0.0, 0.1});
    grid.manager->update(Time{0.0, 0.2});
    EXPECT_EQ(grid.manager->currentX, 3);
    EXPECT_EQ(grid.at(0, 0).shifted, Vector3f(-30.0f, 0.0f, 0.0f));
    const std::string text = log.take();
    const std::string warning = "no origin-shift callback";
    const auto first = text.find(warning);
    EXPECT_NE(first, std::string::npos) << text;
    // A second search from just past the first match must find nothing: the warning is logged
    // once, not once per shift.
    EXPECT_EQ(text.find(warning, first + 1), std::string::npos) << text;
}

// With no observer to measure, update leaves the current cell at 0 and records no shift time.
TEST(OpenWorldManager, WithoutAnObserverNothingHappens) {
    OpenWorldManager manager(2, 2, nullptr, nullptr);
    manager.update(Time{0.1, 5.0});
    EXPECT_EQ(manager.currentX, 0);
    EXPECT_EQ(manager.lastShiftTime, 0.0);
}

// The origin-shift callback deletes the manager, the observer or both: the
// callback runs to its end with its captures alive, the chunks are shifted
// only while the manager stands, and a deleted observer is read no more (the
// updates after do nothing).
TEST(OpenWorldManager, WhatTheOriginShiftDeletesIsReadNoMore) {
    struct Case {
        const char* name;
        bool manager;
        bool observer;
    };
    const Case cases[] = {
        {"the manager", true, false},
        {"the observer", false, true},
        {"the observer, then the manager", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Grid grid(3, 1);
        // Captured by value, so the callback's copy owns heap memory.
        const std::vector<std::string> words{"the callback", "still has its captures"};
        std::vector<std::string> heard;
        // The stored callback is a member of the manager, so deleting the manager destroys this
        // lambda's holder while it runs; words is captured by value to check that its copy
        // survives.
        grid.manager->originShift = [&grid, &heard, c, words](Entity& observer, const Vector3f& offset) {
            observer.position += offset;
            // The observer is moved before it is deleted, because the reference no longer refers
            // to a live entity afterwards.
            if (c.observer) grid.root->deleteOwnedObject(&observer);
            if (c.manager) grid.root->deleteOwnedObject(grid.manager);
            heard = words;
        };
        OpenWorldManager* manager = grid.manager;
        grid.step(0.0, Vector3f(6.0f, 0.0f, 0.0f));
        EXPECT_EQ(heard, words);
        // With the manager deleted, no chunk is shifted at all, so the chunks are shifted only
        // after the callback returns.
        EXPECT_EQ(grid.chunks[0]->shifted, Vector3f(c.manager ? 0.0f : -10.0f, 0.0f, 0.0f));
        if (c.manager) continue;
        EXPECT_EQ(manager->observer, nullptr);
        manager->update(Time{1.0 / 60.0, 5.0});
        // With the observer gone, the update at t = 5 neither shifts again nor moves any chunk;
        // currentX stays at the 1 set by the first shift.
        EXPECT_EQ(manager->currentX, 1);
        EXPECT_EQ(grid.chunks[0]->shifted, Vector3f(-10.0f, 0.0f, 0.0f));
    }
}

// activate sets active and calls load, and deactivate clears it and calls unload; the base class's
// shift and activate also run with a null owner and no overrides.
TEST(WorldChunk, ActivateAndDeactivateLoadAndUnload) {
    RecordingChunk chunk(1, 2, nullptr);
    EXPECT_FALSE(chunk.active);
    chunk.activate();
    EXPECT_TRUE(chunk.active);
    EXPECT_EQ(chunk.loads, 1);
    chunk.deactivate();
    EXPECT_FALSE(chunk.active);
    EXPECT_EQ(chunk.unloads, 1);
    WorldChunk plain(0, 0, nullptr);
    plain.shift(Vector3f(1.0f, 0.0f, 0.0f));
    plain.activate();
    EXPECT_TRUE(plain.active);
}

}  // namespace
