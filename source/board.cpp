/*
 * Runs one player's board. Each move walks the four lines of the chosen direction through pointer
 * views of the cells, so one slide-and-merge routine serves every direction; it writes the result
 * back, records each tile's slide for the visual and marks the board animating. Moves stay ignored
 * until the visual's slide counting sets the board idle again. A placed tile lands in a uniformly
 * drawn free cell, and a spawned tile's value is picked with 90 to 10 weights.
 */
#include "board.h"

#include "random_source.h"

namespace duomerge {

namespace {

constexpr std::uint32_t last = Board::size - 1;

// Rejects values cast into Direction beyond the four named ones, for which lineRefs would leave
// every pointer null.
bool isValid(Direction direction) {
    return static_cast<std::uint32_t>(direction) <= 3;
}

}  // namespace

Vector2f Board::cellCenter(std::uint32_t x, std::uint32_t y) const {
    const float half = 0.5f * cellSize;
    return Vector2f(half + origin.x + static_cast<float>(x) * cellSize,
                    half + origin.y + static_cast<float>(y) * cellSize);
}

Vector2f Board::lineCellCenter(std::uint32_t line, std::uint32_t i, Direction direction) const {
    switch (direction) {
        case Direction::left:
            return cellCenter(i, line);
        case Direction::right:
            return cellCenter(last - i, line);
        case Direction::up:
            return cellCenter(line, i);
        case Direction::down:
            return cellCenter(line, last - i);
    }
    return cellCenter(i, line);
}

Board::LineRefs Board::lineRefs(std::uint32_t line, Direction direction) {
    LineRefs refs{};
    for (std::uint32_t i = 0; i < size; ++i) {
        switch (direction) {
            case Direction::left:
                refs[i] = &cells[i][line];
                break;
            case Direction::right:
                refs[i] = &cells[last - i][line];
                break;
            case Direction::up:
                refs[i] = &cells[line][i];
                break;
            case Direction::down:
                refs[i] = &cells[line][last - i];
                break;
        }
    }
    return refs;
}

Board::LineValues Board::readLine(const LineRefs& line) const {
    return {*line[0], *line[1], *line[2], *line[3]};
}

void Board::move(Direction direction) {
    // The scene only sends the four directions; anything else is a caller's fault
    // and leaves the board alone.
    if (state == BoardState::animating || !isValid(direction)) return;

    // Counted afresh for each move; animationCount is not reset here, because advanceSlides clears
    // it once the previous move's slides have ended.
    pendingAnimations = 0;
    bool changed = false;

    for (std::uint32_t line = 0; line < size; ++line) {
        const LineRefs refs = lineRefs(line, direction);
        const LineValues v = readLine(refs);
        LineValues out{};
        // k is the slot the next tile lands in or merges with. Tracing [2, 2, 4, 0]: the first 2
        // fills slot 0; the second matches it and makes 4 (score + 4, k becomes 1); the 4 then
        // fills slot 1. The result is [4, 4, 0, 0], and the two 4s do not merge.
        std::uint32_t k = 0;
        for (std::uint32_t j = 0; j < size; ++j) {
            if (v[j] == 0) continue;
            std::uint32_t dest;
            if (v[j] == out[k]) {
                // A merge; k moves on so the new tile cannot merge again this move.
                out[k] = 2 * v[j];
                score += 2 * v[j];
                dest = k++;
            } else {
                // An empty slot is filled in place; an occupied slot that did not match is closed
                // off.
                if (out[k] != 0) ++k;
                out[k] = v[j];
                dest = k;
            }
            if (j != dest) changed = true;
            // Every tile gets a record, even one that stays put, so the visual can draw the whole
            // board from the records alone.
            if (animationCount < maxAnimations) {
                TileAnimation& slide = animations[animationCount++];
                slide.value = v[j];
                slide.position = lineCellCenter(line, j, direction);
                slide.target = lineCellCenter(line, dest, direction);
                slide.active = true;
                slide.pending = true;
                ++pendingAnimations;
            }
        }
        for (std::uint32_t i = 0; i < size; ++i) *refs[i] = out[i];
    }

    // A new tile appears only after a move that changed something, and a move that changes nothing
    // on a full board ends the game. The board animates in either case.
    if (changed) {
        spawnTile();
    } else if (freeCells().count == 0) {
        gameOver = true;
    }
    state = BoardState::animating;
}

FreeCellList Board::freeCells() const {
    FreeCellList list;
    for (std::uint32_t x = 0; x < size; ++x) {
        for (std::uint32_t y = 0; y < size; ++y) {
            if (cells[x][y] == 0 && list.count < list.cells.size()) {
                list.cells[list.count++] = FreeCell{x, y};
            }
        }
    }
    return list;
}

void Board::placeTile(std::int32_t value) {
    const FreeCellList free = freeCells();
    if (free.count == 0) {
        gameOver = true;
        return;
    }
    const FreeCell cell = free.cells[uniformIndex(randomGenerator(), free.count)];
    cells[cell.x][cell.y] = value;
}

void Board::spawnTile() {
    const std::int32_t value = weightedChoice(randomGenerator(), {90.0, 10.0}) == 0 ? 2 : 4;
    placeTile(value);
}

// Flags and records are cleared before placing, so both tiles land on an empty board and no
// leftover animating state blocks the first move.
void Board::reset(std::int32_t first, std::int32_t second) {
    score = 0;
    cells = {};
    animationCount = 0;
    state = BoardState::idle;
    gameOver = false;
    winner = false;
    placeTile(first);
    placeTile(second);
}

}  // namespace duomerge
