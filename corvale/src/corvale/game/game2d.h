#pragma once
// Game2D: the shell of a 2D game. Its overlay renderer draws the current scene's
// foreground entities in window pixels, clearing the window first. Nothing is
// drawn while the current scene loads (the buffers are still swapped); once it
// is ready, every frame is drawn and then the scene's afterRender runs.

#include <corvale/game/basegame.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace corvale {

class HUDRenderer;

class Game2D : public BaseGame {
public:
    // The per-user folder of 2D games.
    static constexpr std::string_view appDataFolder = ".corvale";

    Game2D(unsigned width, unsigned height, bool fullscreen, std::string_view title,
           std::vector<std::string> args);

    // The renderer's viewport.
    virtual void setViewport(std::int32_t x, std::int32_t y, std::uint32_t width, std::uint32_t height);
    // The viewport becomes the whole drawable, whatever the event's numbers.
    void onResize(int width, int height) override;
    // BaseGame's update, then the renderer takes the current scene and updates.
    void onUpdate(Time t) override;
    // The renderer's frame and the scene's afterRender, once the scene is ready.
    void onRender() override;

    // Owned by the game.
    HUDRenderer* renderer = nullptr;
};

}  // namespace corvale
