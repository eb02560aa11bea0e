#pragma once
// The game's one scene: two boards side by side, the left one played with
// W A S D and the right one with the arrow keys; the score under each; a board
// that is over dims its half of the window with "GameOver" and a wait text while
// the other player plays on; once both are over the higher score wins (equal
// scores win for both): the winner's half turns gold, the loser's stays dark, and
// only Return acts, starting a new match on both boards.
//
// Layout is in window pixels and read once, when the scene has loaded: w and h
// are the window's size then (810 × 450 unless the settings change it).
//
// The translation of "Score" is used as the format of the score lines only when
// it holds exactly one integer conversion; otherwise the lines show the plain
// number. A score text longer than its 256-byte buffer is cut at 255 bytes.

#include "board.h"
#include "boardvisual.h"

#include <corvale/resource/scene.h>

#include <array>
#include <cstdint>
#include <string>

namespace corvale {
class Entity;
class FontAsset;
class HUDShader;
class Material;
class ShapeQuad;
class TextLine;
}  // namespace corvale

namespace duomerge {

class GameApp;

class PuzzleScene : public corvale::Scene {
public:
    static constexpr const char* fontFile = "data/fonts/clearsans/ClearSans-Bold.ttf";
    static constexpr std::uint32_t largeFontSize = 27;
    static constexpr std::uint32_t smallFontSize = 16;
    static constexpr std::size_t scoreBufferSize = 256;

    // SDL scancodes of the keys the game reads.
    static constexpr int keyA = 4;
    static constexpr int keyD = 7;
    static constexpr int keyS = 22;
    static constexpr int keyW = 26;
    static constexpr int keyReturn = 40;
    static constexpr int keyRight = 79;
    static constexpr int keyLeft = 80;
    static constexpr int keyDown = 81;
    static constexpr int keyUp = 82;

    // Owned by the application.
    explicit PuzzleScene(corvale::Application* application);

    void onKeyDown(int key) override;
    // Loads the two fonts at once (the game cannot run without them).
    void beforeLoad() override;
    // Lays out the boards, their visuals, the overlays and the texts.
    void afterLoad() override;
    // Both visuals, then the match flow.
    void onUpdate(corvale::Time t) override;

    virtual void decideWinner();
    virtual void showLeftResult(bool won);
    virtual void showRightResult(bool won);
    virtual void showLeftWaiting();
    virtual void showRightWaiting();
    virtual void restartMatch();

    // The format of the score lines (the translation of "Score" once loaded); used
    // only when it holds exactly one integer conversion.
    virtual void setScoreFormat(std::string_view format);

    // An overlay material of one colour drawn with the scene's HUD shader:
    // blended, no culling, no depth writes.
    corvale::Material* addColorMaterial(ostrel::Color4f color);

    GameApp* game = nullptr;
    corvale::ShapeQuad* quad = nullptr;
    corvale::HUDShader* hudShader = nullptr;
    corvale::FontAsset* largeFont = nullptr;
    corvale::FontAsset* smallFont = nullptr;
    Board* board1 = nullptr;
    Board* board2 = nullptr;
    BoardVisual* visual1 = nullptr;
    BoardVisual* visual2 = nullptr;
    corvale::Entity* leftOverlay = nullptr;
    corvale::Entity* rightOverlay = nullptr;
    corvale::Material* leftOverlayMaterial = nullptr;
    corvale::Material* rightOverlayMaterial = nullptr;
    corvale::TextLine* leftScoreText = nullptr;
    corvale::TextLine* rightScoreText = nullptr;
    corvale::Entity* leftScoreEntity = nullptr;
    corvale::Entity* rightScoreEntity = nullptr;
    std::array<char, scoreBufferSize> leftScoreBuffer{};
    std::array<char, scoreBufferSize> rightScoreBuffer{};
    corvale::TextLine* leftGameOverText = nullptr;
    corvale::TextLine* rightGameOverText = nullptr;
    corvale::Entity* leftGameOverEntity = nullptr;
    corvale::Entity* rightGameOverEntity = nullptr;
    corvale::TextLine* leftWaitText = nullptr;
    corvale::TextLine* rightWaitText = nullptr;
    corvale::Entity* leftWaitEntity = nullptr;
    corvale::Entity* rightWaitEntity = nullptr;
    corvale::TextLine* youWinText = nullptr;
    corvale::TextLine* youLoseText = nullptr;
    corvale::Entity* leftResultEntity = nullptr;
    corvale::Entity* rightResultEntity = nullptr;
    corvale::TextLine* pressEnterWhiteText = nullptr;
    corvale::TextLine* pressEnterColouredText = nullptr;
    corvale::Entity* leftPressEnterEntity = nullptr;
    corvale::Entity* rightPressEnterEntity = nullptr;
    bool matchOver = false;
    // The translation of "Score", and whether it may serve as the score's format.
    std::string scoreFormat;
    bool scoreFormatUsable = false;
    // The window's size when the scene loaded.
    float w = 0.0f;
    float h = 0.0f;

private:
    corvale::Entity* addTextEntity(corvale::TextLine* text, float centerX, float y, bool visible);
    corvale::TextLine* addTextLine(corvale::FontAsset* font, std::string_view text, ostrel::Color4f color);
    std::string_view translate(std::string_view key);
    // Writes the score's text into the buffer; returns the bytes before the zero.
    std::size_t formatScore(std::array<char, scoreBufferSize>& buffer, std::int32_t score) const;
    void showScore(corvale::TextLine* text, corvale::Entity* entity,
                   std::array<char, scoreBufferSize>& buffer, const Board& board, float centerX);
    void showResult(Board* board, corvale::Material* overlayMaterial, corvale::Entity* overlay,
                    corvale::Entity* gameOverEntity, corvale::Entity* waitEntity,
                    corvale::Entity* resultEntity, corvale::Entity* pressEnterEntity, float centerX,
                    bool won);
    void showWaiting(corvale::Material* overlayMaterial, corvale::Entity* overlay,
                     corvale::Entity* gameOverEntity, corvale::Entity* waitEntity);
};

}  // namespace duomerge
