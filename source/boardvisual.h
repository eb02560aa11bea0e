#pragma once
// The picture of one Board, made of overlay entities of the puzzle scene: 16 cell
// backgrounds, 16 static tiles that show the values while the board rests, and 16
// moving tiles that play the slides of the last move. Each update advances the
// slides at 2000 pixels per second of fixed step, hands the board back to the
// player (idle) once every slide has ended, then shows the static set (idle board)
// or the moving set (animating board); a finished board's picture stands still.
//
// It never changes tile values: during a move the moving tiles show the values
// from before it, and the merged values and the new tile appear together when the
// last slide ends. Everything is created once; an update only moves, recolours,
// shows and hides, and replaces a tile's text only when its value changed.

#include "board.h"

#include <corvale/core/time.h>

#include <ostrel/image/color.h>
#include <ostrel/memory/owner.h>

#include <array>
#include <cstdint>
#include <string_view>

namespace corvale {
class Entity;
class Material;
class TextLine;
}  // namespace corvale

namespace duomerge {

class PuzzleScene;

// One tile: a quad with its own material, and a text entity drawing its line.
struct TileVisual {
    corvale::Entity* quad = nullptr;
    corvale::Material* material = nullptr;
    corvale::TextLine* text = nullptr;
    corvale::Entity* textEntity = nullptr;
};

// The colour of a tile of this value (0: an empty cell); values above 4096 take
// the 4096 colour.
ostrel::Color4f tileColor(std::int32_t value);
// Dark digits on the light tiles below 8, white from 8 on.
ostrel::Color4f tileTextColor(std::int32_t value);
// The decimal text of a value, built once per value and kept for the whole run
// (main thread only).
std::string_view tileText(std::int32_t value);

// Steps 1 and 2 of an update: every active slide moves towards its target by
// 2000 × delta pixels (the last pixel snaps); a slide that ended is counted off
// the board's pending slides once; with none left, an animating board becomes
// idle and forgets its records.
void advanceSlides(Board& board, double delta);

class BoardVisual : public ostrel::Owner {
public:
    static constexpr float speed = 2000.0f;  // pixels per second of fixed step
    static constexpr float defaultTileSize = 90.0f;

    // Creates the entities in drawing order: the cells, the static tiles, the
    // moving tiles. Owned by the scene.
    BoardVisual(PuzzleScene* scene, Board* board);

    // One animation and display step.
    virtual void update(corvale::Time t);

    PuzzleScene* scene;
    Board* board;
    // Index y * 4 + x for the cell in column x, row y.
    std::array<TileVisual, 16> staticTiles{};
    // Index = the board's animation record.
    std::array<TileVisual, 16> movingTiles{};
    float tileSize = defaultTileSize;

private:
    TileVisual makeTile();
    void showTile(TileVisual& tile, std::int32_t value, Vector2f center);
};

}  // namespace duomerge
