/*
 * Draws one board with overlay entities that are created once and afterwards only moved,
 * recoloured, shown or hidden. Each update first advances the board's slide records, which may
 * hand the board back as idle. It then shows either the static tiles, read from the cell values,
 * or the moving tiles, read from the records, and hides the other set. The free helpers map a tile
 * value to its colours and to a text kept for the whole run.
 */
#include "boardvisual.h"

#include "puzzlescene.h"

#include <corvale/graphics/entity.h>
#include <corvale/graphics/material.h>
#include <corvale/graphics/shapes.h>
#include <corvale/text/fontasset.h>
#include <corvale/text/textline.h>

#include <algorithm>
#include <bit>
#include <charconv>
#include <string>
#include <unordered_map>

namespace duomerge {

namespace {

// By the power of two: 0 (empty), 2, 4, ... 4096.
constexpr std::array<std::uint32_t, 13> tileColors = {
    0xCDC0B4, 0xEEE4DA, 0xEDE0C8, 0xF2B179, 0xF59563, 0xF67C5F, 0xF65E3B,
    0xEDCF72, 0xEDCC61, 0xEDC850, 0xEDC53F, 0xEDC22E, 0x5FDB93,
};
constexpr std::uint32_t emptyCellColor = tileColors[0];
constexpr std::uint32_t darkTextColor = 0x776E65;

}  // namespace

ostrel::Color4f tileColor(std::int32_t value) {
    if (value <= 0) return ostrel::Color4f::fromHex(emptyCellColor);
    // The power of two a value holds; a value between two powers takes the lower one.
    const auto power = static_cast<std::size_t>(std::bit_width(static_cast<std::uint32_t>(value)) - 1);
    // For 6, bit_width is 3 and the power is 2, so 6 takes the colour of 4; 8192 gives power 13
    // and is clamped to the last entry.
    return ostrel::Color4f::fromHex(tileColors[std::min(power, tileColors.size() - 1)]);
}

ostrel::Color4f tileTextColor(std::int32_t value) {
    return value < 8 ? ostrel::Color4f::fromHex(darkTextColor) : ostrel::Color4f(1.0f, 1.0f, 1.0f, 1.0f);
}

std::string_view tileText(std::int32_t value) {
    // Node-based, so a text stays where it is while others are added.
    static std::unordered_map<std::int32_t, std::string> texts = [] {
        std::unordered_map<std::int32_t, std::string> initial;
        initial.emplace(0, "0");
        for (std::int32_t v = 2; v <= 4096; v *= 2) initial.emplace(v, std::to_string(v));
        return initial;
    }();
    auto found = texts.find(value);
    // A value outside the prebuilt powers gets its text on first request; the returned view stays
    // valid because map nodes never move.
    if (found == texts.end()) found = texts.emplace(value, std::to_string(value)).first;
    return found->second;
}

void advanceSlides(Board& board, double delta) {
    // At a fixed step of 1/60 s this is about 33.3 pixels per update.
    const float step = static_cast<float>(static_cast<double>(BoardVisual::speed) * delta);
    // Both bounds are checked, so a record count above the array cannot read past it.
    for (std::uint32_t k = 0; k < board.animationCount && k < Board::maxAnimations; ++k) {
        TileAnimation& slide = board.animations[k];
        if (slide.active) {
            const Vector2f d = slide.target - slide.position;
            const float length = d.length();
            // Within a pixel the slide snaps onto its target and ends, so it neither overshoots
            // nor creeps forever.
            if (length <= 1.0f) {
                slide.position = slide.target;
                slide.active = false;
            } else {
                // Moves along the unit direction by the step, capped at the remaining length so it
                // never passes the target.
                slide.position += d / length * std::min(step, length);
            }
        }
        // The pending flag makes each slide count off exactly once, although ended slides are
        // visited again on every later update.
        if (!slide.active && slide.pending) {
            --board.pendingAnimations;
            slide.pending = false;
        }
    }
    // Clearing animationCount lets the next move write its records from index 0.
    if (board.state == BoardState::animating && board.pendingAnimations == 0) {
        board.state = BoardState::idle;
        board.animationCount = 0;
    }
}

BoardVisual::BoardVisual(PuzzleScene* scene, Board* board)
    : ostrel::Owner(scene), scene(scene), board(board) {
    // One material is shared by all 16 cell backgrounds, which never change colour; each tile gets
    // its own material because showTile recolours tiles one by one.
    corvale::Material* cellMaterial = scene->addColorMaterial(ostrel::Color4f::fromHex(emptyCellColor));
    for (std::uint32_t y = 0; y < Board::size; ++y) {
        for (std::uint32_t x = 0; x < Board::size; ++x) {
            corvale::Entity* cell = scene->addHUDEntity();
            cell->drawable = scene->quad;
            cell->material = cellMaterial;
            cell->scale = ostrel::Vector3f(tileSize, tileSize, 1.0f);
            const Vector2f c = board->cellCenter(x, y);
            cell->position = ostrel::Vector3f(c.x - tileSize * 0.5f, c.y - tileSize * 0.5f, 0.0f);
        }
    }
    for (TileVisual& tile : staticTiles) tile = makeTile();
    for (TileVisual& tile : movingTiles) tile = makeTile();
}

TileVisual BoardVisual::makeTile() {
    TileVisual tile;
    tile.quad = scene->addHUDEntity();
    tile.quad->drawable = scene->quad;
    tile.quad->scale = ostrel::Vector3f(tileSize, tileSize, 1.0f);
    tile.quad->visible = false;
    // Starts as a placeholder text; showTile replaces it only when the value's text differs.
    tile.text = ostrel::memory::New<corvale::TextLine>(scene->largeFont->font, "0", this);
    tile.text->color = ostrel::Color4f(0.0f, 0.0f, 0.0f, 1.0f);
    tile.textEntity = scene->addHUDEntity();
    tile.textEntity->drawable = tile.text;
    tile.textEntity->visible = false;
    tile.material = scene->addColorMaterial(ostrel::Color4f::fromHex(emptyCellColor));
    tile.quad->material = tile.material;
    return tile;
}

void BoardVisual::showTile(TileVisual& tile, std::int32_t value, Vector2f center) {
    // Zero or below hides both entities, which is how empty cells and unused slots disappear.
    if (value <= 0) {
        tile.quad->visible = false;
        tile.textEntity->visible = false;
        return;
    }
    tile.quad->visible = true;
    tile.textEntity->visible = true;
    // Entities are placed by their top-left corner, so half a tile is taken off the centre.
    tile.quad->position = ostrel::Vector3f(center.x - tileSize * 0.5f, center.y - tileSize * 0.5f, 0.0f);
    tile.material->baseColorFactor = tileColor(value);
    tile.text->color = tileTextColor(value);
    const std::string_view text = tileText(value);
    // Compared first, so an unchanged value does not rebuild the line.
    if (tile.text->text() != text) tile.text->setText(text);
    tile.textEntity->position =
        ostrel::Vector3f(center.x - tile.text->width * 0.5f, center.y + tile.text->height * 0.5f, 0.0f);
}

void BoardVisual::update(corvale::Time t) {
    advanceSlides(*board, t.delta);
    switch (board->state) {
        case BoardState::idle:
            for (std::uint32_t y = 0; y < Board::size; ++y)
                for (std::uint32_t x = 0; x < Board::size; ++x)
                    showTile(staticTiles[y * Board::size + x], board->cells[x][y], board->cellCenter(x, y));
            for (TileVisual& tile : movingTiles) showTile(tile, 0, Vector2f(0.0f, 0.0f));
            break;
        case BoardState::animating:
            for (std::uint32_t k = 0; k < movingTiles.size(); ++k) {
                // Record k drives moving tile k, and slots beyond this move's count are hidden.
                if (k < board->animationCount)
                    showTile(movingTiles[k], board->animations[k].value, board->animations[k].position);
                else
                    showTile(movingTiles[k], 0, Vector2f(0.0f, 0.0f));
            }
            for (TileVisual& tile : staticTiles) showTile(tile, 0, Vector2f(0.0f, 0.0f));
            break;
        // A finished board keeps whatever picture was shown last.
        case BoardState::finished:
            break;
    }
}

}  // namespace duomerge
