/*
 * Runs the two-player match. beforeLoad loads both fonts, and afterLoad builds the two boards,
 * their visuals, one overlay per half of the window, and the text entities centred on each half.
 * onKeyDown sends keys to the boards or restarts the match, and onUpdate advances the visuals and
 * then the match flow. board1 is always the left half (centre x = w × 0.25) and board2 the right
 * (w × 0.75); the per-side helpers take that side's pointers and centre. matchOver decides which
 * half of the flow runs: while it is false, keys move the boards and scores refresh each frame;
 * once it is set, only Return acts, through restartMatch. onUpdate dereferences the visuals
 * without a check, so it relies on afterLoad having run.
 */
#include "puzzlescene.h"

#include <corvale/core/application.h>
#include <corvale/core/crashhandler.h>
#include <corvale/graphics/entity.h>
#include <corvale/graphics/environment.h>
#include <corvale/graphics/material.h>
#include <corvale/graphics/shapes.h>
#include <corvale/render/hud.h>
#include <corvale/resource/asset.h>
#include <corvale/text/fontasset.h>
#include <corvale/text/textline.h>

#include <ostrel/text/format.h>

#include <array>
#include <charconv>
#include <string>

namespace duomerge {

namespace {

const ostrel::Color4f white(1.0f, 1.0f, 1.0f, 1.0f);
// Translucent black laid over a half whose board is over or has lost; it is also restored by
// showWaiting.
const ostrel::Color4f dimmed(0.0f, 0.0f, 0.0f, 0.75f);
// 24-bit RGB values turned into colours with Color4f::fromHex; showResult gives the gold one an
// alpha of 0.75.
constexpr std::uint32_t backgroundColor = 0xBBADA0;
constexpr std::uint32_t accentColor = 0xF2B179;
constexpr std::uint32_t goldColor = 0xEFAD3F;

// Vertical positions in window pixels: the large message line (game over or result) sits at
// messageY and the small line under it at subMessageY, while scores sit at h - scoreMarginBottom.
constexpr float messageY = 190.0f;
constexpr float subMessageY = 225.0f;
constexpr float scoreMarginBottom = 15.0f;

// A player's four keys, in the order left, right, up, down.
using MoveKeys = std::array<int, 4>;

// Moves the board when the key is one of its player's and its game goes on.
void moveOnKey(Board& board, int key, const MoveKeys& keys) {
    // A board that is over drops its player's keys while the other player plays on.
    if (board.gameOver) return;
    // Listed in the same order as MoveKeys, so key i maps to direction i; for example, W is the
    // third of {A, D, W, S} and moves up.
    constexpr Direction directions[] = {Direction::left, Direction::right, Direction::up, Direction::down};
    for (std::size_t i = 0; i < keys.size(); ++i) {
        // The first match returns, so one key causes at most one move on this board.
        if (key == keys[i]) {
            board.move(directions[i]);
            return;
        }
    }
}

}  // namespace

// Nothing is built here; fonts come in beforeLoad and everything else in afterLoad.
PuzzleScene::PuzzleScene(corvale::Application* application) : corvale::Scene(application) {}

// Copies hudShader into the material, so hudShader must already exist; afterLoad creates it before
// its first call here.
corvale::Material* PuzzleScene::addColorMaterial(ostrel::Color4f color) {
    corvale::Material* material = addHUDMaterial();
    material->shader = hudShader;
    material->baseColorFactor = color;
    return material;
}

// With no application or no translation, the key itself is shown, e.g. "GameOver".
std::string_view PuzzleScene::translate(std::string_view key) {
    return application != nullptr && application->translation != nullptr
               ? application->translation->translate(key)
               : key;
}

corvale::TextLine* PuzzleScene::addTextLine(corvale::FontAsset* font, std::string_view text,
                                            ostrel::Color4f color) {
    // The line's width comes from the font and the text; addTextEntity and showScore use it to
    // centre the line.
    auto* line = ostrel::memory::New<corvale::TextLine>(font->font, text, this);
    line->color = color;
    return line;
}

corvale::Entity* PuzzleScene::addTextEntity(corvale::TextLine* text, float centerX, float y, bool visible) {
    corvale::Entity* entity = addHUDEntity();
    entity->drawable = text;
    // Centres horizontally only: with centerX 202.5 and a width of 100, x is 152.5; y is used as
    // given.
    entity->position = ostrel::Vector3f(centerX - text->width * 0.5f, y, 0.0f);
    entity->visible = visible;
    return entity;
}

void PuzzleScene::beforeLoad() {
    // Both fonts are built for the host's pixel ratio, so glyphs match the display density.
    const float pixelRatio = host().pixelRatio();
    largeFont = ostrel::memory::New<corvale::FontAsset>(largeFontSize, pixelRatio, assetManager);
    smallFont = ostrel::memory::New<corvale::FontAsset>(smallFontSize, pixelRatio, assetManager);
    for (corvale::FontAsset* font : {largeFont, smallFont}) {
        // Loaded synchronously, because afterLoad creates text lines from these fonts right away.
        assetManager->loadAssetNow(font, fontFile);
        // Any of the three failures ends the program with the font path in the message.
        if (!font->threadUnsafePartLoaded || font->font == nullptr || !font->font->ready)
            corvale::crashhandler::exitWithError(std::string("Cannot load font file ") + fontFile);
    }
}

void PuzzleScene::afterLoad() {
    // The window size is read only here; every later layout step uses these stored values.
    w = static_cast<float>(host().windowWidth());
    h = static_cast<float>(host().windowHeight());

    environment->backgroundColor = ostrel::Color4f::fromHex(backgroundColor);

    board1 = ostrel::memory::New<Board>(this);
    board1->origin = Vector2f(0.0f, 1.0f);
    // Each board starts with two tiles of value 2.
    board1->reset(2, 2);
    board2 = ostrel::memory::New<Board>(this);
    board2->origin = Vector2f(409.0f, 1.0f);
    board2->reset(2, 2);

    // One quad is shared by both overlays; each overlay gets its own scale, position and material.
    quad = ostrel::memory::New<corvale::ShapeQuad>(this);
    // Created before the addColorMaterial calls below, which copy this pointer into each material.
    hudShader = ostrel::memory::New<corvale::HUDShader>(assetManager);

    // The visuals take the boards, so they are made after them.
    visual1 = ostrel::memory::New<BoardVisual>(this, board1);
    visual2 = ostrel::memory::New<BoardVisual>(this, board2);

    // Each half has its own material, so one side can turn gold while the other stays dimmed.
    leftOverlayMaterial = addColorMaterial(dimmed);
    rightOverlayMaterial = addColorMaterial(dimmed);
    leftOverlay = addHUDEntity();
    rightOverlay = addHUDEntity();
    for (corvale::Entity* overlay : {leftOverlay, rightOverlay}) {
        overlay->drawable = quad;
        // The unit quad is stretched to half the window's width and its full height, and stays
        // hidden until that side's board is over.
        overlay->scale = ostrel::Vector3f(w * 0.5f, h, 1.0f);
        overlay->visible = false;
    }
    leftOverlay->position = ostrel::Vector3f(0.0f, 0.0f, 0.0f);
    leftOverlay->material = leftOverlayMaterial;
    rightOverlay->position = ostrel::Vector3f(w * 0.5f, 0.0f, 0.0f);
    rightOverlay->material = rightOverlayMaterial;

    // The centres of the two halves; for an 810-pixel-wide window these are 202.5 and 607.5.
    const float leftX = w * 0.25f;
    const float rightX = w * 0.75f;
    const ostrel::Color4f accent = ostrel::Color4f::fromHex(accentColor);

    // Placeholder text; onUpdate replaces it with the formatted score on the first frame.
    leftScoreText = addTextLine(largeFont, "Score: 0", white);
    rightScoreText = addTextLine(largeFont, "Score: 0", white);
    // Score lines are the only texts visible from the start; every message below starts hidden.
    leftScoreEntity = addTextEntity(leftScoreText, leftX, h - scoreMarginBottom, true);
    rightScoreEntity = addTextEntity(rightScoreText, rightX, h - scoreMarginBottom, true);

    leftGameOverText = addTextLine(largeFont, translate("GameOver"), white);
    rightGameOverText = addTextLine(largeFont, translate("GameOver"), white);
    leftGameOverEntity = addTextEntity(leftGameOverText, leftX, messageY, false);
    rightGameOverEntity = addTextEntity(rightGameOverText, rightX, messageY, false);

    leftWaitText = addTextLine(smallFont, translate("WaitForPlayer2"), accent);
    rightWaitText = addTextLine(smallFont, translate("WaitForPlayer1"), accent);
    leftWaitEntity = addTextEntity(leftWaitText, leftX, subMessageY, false);
    rightWaitEntity = addTextEntity(rightWaitText, rightX, subMessageY, false);

    youWinText = addTextLine(largeFont, translate("YouWin"), white);
    youLoseText = addTextLine(largeFont, translate("YouLose"), white);
    pressEnterWhiteText = addTextLine(smallFont, translate("PressEnter"), white);
    pressEnterColouredText = addTextLine(smallFont, translate("PressEnter"), accent);

    // Both result entities start on youWinText only as a placeholder; showResult sets the real
    // text and recentres it.
    leftResultEntity = addTextEntity(youWinText, leftX, messageY, false);
    rightResultEntity = addTextEntity(youWinText, rightX, messageY, false);
    // Starts with the accent-coloured text; showResult switches a winner's line to the white one.
    leftPressEnterEntity = addTextEntity(pressEnterColouredText, leftX, subMessageY, false);
    rightPressEnterEntity = addTextEntity(pressEnterColouredText, rightX, subMessageY, false);

    // When the translated text is not a usable integer format, formatScore falls back to the plain
    // number.
    setScoreFormat(translate("Score"));
}

void PuzzleScene::setScoreFormat(std::string_view format) {
    // Keeps an owned copy, because formatScore passes its c_str() to formatInteger every frame.
    scoreFormat = std::string(format);
    scoreFormatUsable = ostrel::format::isIntegerFormat(scoreFormat);
}

void PuzzleScene::onKeyDown(int key) {
    // Keys that arrive before afterLoad has created the boards are ignored.
    if (board1 == nullptr || board2 == nullptr) return;
    if (matchOver) {
        // After the match is decided, movement keys do nothing and only Return restarts.
        if (key == keyReturn) restartMatch();
        return;
    }
    // Every key is offered to both boards; the two key sets hold different scancodes, so at most
    // one board moves.
    moveOnKey(*board1, key, MoveKeys{keyA, keyD, keyW, keyS});
    moveOnKey(*board2, key, MoveKeys{keyLeft, keyRight, keyUp, keyDown});
}

std::size_t PuzzleScene::formatScore(std::array<char, scoreBufferSize>& buffer, std::int32_t score) const {
    if (scoreFormatUsable) return ostrel::format::formatInteger(buffer, scoreFormat.c_str(), score);
    // Writes decimal digits into all but the last byte, keeping room for the terminator; for
    // example, 2048 fills four bytes, puts the zero at index 4, and returns 4.
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size() - 1, score);
    *result.ptr = '\0';
    return static_cast<std::size_t>(result.ptr - buffer.data());
}

void PuzzleScene::showScore(corvale::TextLine* text, corvale::Entity* entity,
                            std::array<char, scoreBufferSize>& buffer, const Board& board, float centerX) {
    // Each side reuses its own buffer every frame.
    const std::size_t length = formatScore(buffer, board.score);
    text->setText(std::string_view(buffer.data(), length));
    // Recentred on every refresh, because the width changes with the number of digits.
    entity->position.x = centerX - text->width * 0.5f;
}

void PuzzleScene::onUpdate(corvale::Time t) {
    // The visuals run before the match check, so slide animations still finish after the match is
    // decided.
    visual1->update(t);
    visual2->update(t);
    // Once decided, the match flow stops and the score lines keep their last text.
    if (matchOver) return;
    if (board1->gameOver) {
        if (board2->gameOver) {
            // Runs once: matchOver is set right after, and the early return skips the right side's
            // waiting display.
            decideWinner();
            matchOver = true;
            return;
        }
        // Called every frame while this side waits; it only sets the same flags again.
        showLeftWaiting();
    } else {
        // Only a board still in play has its score refreshed.
        showScore(leftScoreText, leftScoreEntity, leftScoreBuffer, *board1, w * 0.25f);
    }
    if (board2->gameOver)
        showRightWaiting();
    else
        showScore(rightScoreText, rightScoreEntity, rightScoreBuffer, *board2, w * 0.75f);
}

void PuzzleScene::showWaiting(corvale::Material* overlayMaterial, corvale::Entity* overlay,
                              corvale::Entity* gameOverEntity, corvale::Entity* waitEntity) {
    // The colour is set again because a win in the previous match leaves this material gold, and
    // restartMatch does not reset it.
    overlayMaterial->baseColorFactor = dimmed;
    overlay->visible = true;
    gameOverEntity->visible = true;
    waitEntity->visible = true;
}

void PuzzleScene::showLeftWaiting() {
    showWaiting(leftOverlayMaterial, leftOverlay, leftGameOverEntity, leftWaitEntity);
}

void PuzzleScene::showRightWaiting() {
    showWaiting(rightOverlayMaterial, rightOverlay, rightGameOverEntity, rightWaitEntity);
}

void PuzzleScene::decideWinner() {
    // Equal scores make both boards winners, e.g. 120 against 120 turns both halves gold.
    if (board1->score > board2->score) {
        board1->winner = true;
        showLeftResult(true);
        showRightResult(false);
    } else if (board2->score > board1->score) {
        board2->winner = true;
        showLeftResult(false);
        showRightResult(true);
    } else {
        board1->winner = true;
        board2->winner = true;
        showLeftResult(true);
        showRightResult(true);
    }
}

void PuzzleScene::showResult(Board* board, corvale::Material* overlayMaterial, corvale::Entity* overlay,
                             corvale::Entity* gameOverEntity, corvale::Entity* waitEntity,
                             corvale::Entity* resultEntity, corvale::Entity* pressEnterEntity, float centerX,
                             bool won) {
    // Marks the board finished; while matchOver holds, the scene sends it no more moves.
    board->state = BoardState::finished;
    // The waiting texts share the result lines' positions, so they are hidden first.
    gameOverEntity->visible = false;
    waitEntity->visible = false;
    corvale::TextLine* result = nullptr;
    if (won) {
        ostrel::Color4f gold = ostrel::Color4f::fromHex(goldColor);
        // Gets the same alpha as dimmed, so the board still shows through.
        gold.a = 0.75f;
        overlayMaterial->baseColorFactor = gold;
        result = youWinText;
        // The winner's press-Enter line is white on gold, and the loser's uses the accent colour
        // on the dark overlay.
        pressEnterEntity->drawable = pressEnterWhiteText;
    } else {
        overlayMaterial->baseColorFactor = dimmed;
        result = youLoseText;
        pressEnterEntity->drawable = pressEnterColouredText;
    }
    resultEntity->drawable = result;
    // Recentred, since the win and lose texts differ in width and the entity's x was set for
    // youWinText.
    resultEntity->position.x = centerX - result->width * 0.5f;
    overlay->visible = true;
    resultEntity->visible = true;
    pressEnterEntity->visible = true;
}

void PuzzleScene::showLeftResult(bool won) {
    showResult(board1, leftOverlayMaterial, leftOverlay, leftGameOverEntity, leftWaitEntity, leftResultEntity,
               leftPressEnterEntity, w * 0.25f, won);
}

void PuzzleScene::showRightResult(bool won) {
    showResult(board2, rightOverlayMaterial, rightOverlay, rightGameOverEntity, rightWaitEntity,
               rightResultEntity, rightPressEnterEntity, w * 0.75f, won);
}

void PuzzleScene::restartMatch() {
    // Hides every overlay and message; the score entities stay visible and refresh on the next
    // frame.
    for (corvale::Entity* entity :
         {leftOverlay, rightOverlay, leftGameOverEntity, rightGameOverEntity, leftWaitEntity, rightWaitEntity,
          leftResultEntity, rightResultEntity, leftPressEnterEntity, rightPressEnterEntity})
        entity->visible = false;
    // Resetting clears each board's score, gameOver, winner and state before the flow resumes.
    board1->reset(2, 2);
    board2->reset(2, 2);
    // Cleared last, so the next onUpdate and the next keys see two fresh boards.
    matchOver = false;
}

}  // namespace duomerge
