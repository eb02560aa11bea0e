#pragma once
// The rules of one player's 4x4 board: tile values, score, moves (slide, merge,
// score, new tile, game-over test), random tile placement, and a record of every
// tile's slide in the last move for the board visual to animate. It knows nothing
// of input or drawing; its one link to the screen is the pixel geometry of its cells.

#include <array>
#include <cstdint>

#include <ostrel/math/vector.h>
#include <ostrel/memory/owner.h>

namespace duomerge {

using ostrel::Vector2f;

// Where a move pushes the tiles. Overlay coordinates grow downwards, so "up" is
// towards row 0.
enum class Direction : std::uint32_t {
    left = 0,   // towards column 0
    right = 1,  // towards column 3
    up = 2,     // towards row 0
    down = 3,   // towards row 3
};

enum class BoardState : std::int32_t {
    idle = 0,       // accepts moves
    animating = 1,  // the visual plays the last move; moves are ignored
    finished = 2,   // the match result is shown (set by the scene)
};

// One tile's slide in the last move.
struct TileAnimation {
    std::int32_t value = 0;  // the value before the move (a merging tile keeps its old value)
    Vector2f position;       // current pixel centre; starts at the source cell's centre
    Vector2f target;         // pixel centre of the destination cell
    bool active = false;     // still moving
    bool pending = true;     // not yet counted as finished in pendingAnimations
};

struct FreeCell {
    std::uint32_t x = 0;
    std::uint32_t y = 0;
};

// The empty cells of a board, column by column (x outer, y inner).
struct FreeCellList {
    std::array<FreeCell, 16> cells{};
    std::uint32_t count = 0;
};

class Board : public ostrel::Owner {
public:
    static constexpr std::uint32_t size = 4;
    static constexpr std::uint32_t maxAnimations = 16;

    // Four cells of one line, from the wall a move goes towards outwards.
    using LineRefs = std::array<std::int32_t*, 4>;
    using LineValues = std::array<std::int32_t, 4>;

    explicit Board(ostrel::Owner* owner) : ostrel::Owner(owner) {}

    // Pixel centre of cell (x, y).
    virtual Vector2f cellCenter(std::uint32_t x, std::uint32_t y) const;
    // Pixel centre of the i-th cell of a line, counted from the wall of the direction.
    virtual Vector2f lineCellCenter(std::uint32_t line, std::uint32_t i, Direction direction) const;
    // One move; ignored while the board is animating.
    virtual void move(Direction direction);
    virtual LineValues readLine(const LineRefs& line) const;
    virtual FreeCellList freeCells() const;
    // Puts the value into a random free cell; a full board becomes game over instead.
    virtual void placeTile(std::int32_t value);
    // Places a new tile: a 2, or one time in ten a 4.
    virtual void spawnTile();
    // A fresh board holding two tiles of the given values.
    virtual void reset(std::int32_t first, std::int32_t second);

    Vector2f origin{0.0f, 0.0f};  // pixel position of the top-left corner
    float cellSize = 100.0f;
    // Tile values indexed cells[x][y] (x column from the left, y row from the top);
    // 0 is empty, otherwise a power of two >= 2.
    std::array<std::array<std::int32_t, size>, size> cells{};
    std::array<TileAnimation, maxAnimations> animations{};
    std::uint32_t animationCount = 0;
    BoardState state = BoardState::idle;
    bool gameOver = false;
    bool winner = false;  // set by the scene for the winning board (both on a tie)
    std::int32_t score = 0;
    std::int32_t pendingAnimations = 0;  // slides the visual has not finished yet

private:
    LineRefs lineRefs(std::uint32_t line, Direction direction);
};

}  // namespace duomerge
