#pragma once
// Game: the shell of a 3D game. Each frame runs a chain of renderers over the
// current scene: the scene renderer draws the world into its output buffer,
// post-processing takes that image, the present renderer puts the result in
// the window and the overlay renderer draws the foreground entities on top.
//
// Per update (once a scene renderer and a current scene exist): the scene
// renderer takes the scene and updates; post-processing takes its active
// camera and updates; the present and overlay renderers take the scene and
// update; post-processing's input becomes the scene renderer's output buffer.
// Per frame (once the current scene is ready): scene, post-processing,
// present (its input the post-processing result) and overlay render in this
// order, then the scene's afterRender.
//
// The constructor makes all four: a deferred renderer for the scene (whose
// G-buffer the motion blur reads), post-processing, the present renderer and
// the overlay renderer, owned by the game. A game may put another renderer in
// sceneRenderer (null: nothing is drawn).

#include <corvale/game/basegame.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace corvale {

class HUDRenderer;
class PostProcRenderer;
class PresentRenderer;
class Renderer;

class Game : public BaseGame {
public:
    static constexpr std::string_view appDataFolder = ".corvale";

    Game(unsigned width, unsigned height, bool fullscreen, std::string_view title,
         std::vector<std::string> args);

    Renderer* sceneRenderer = nullptr;
    PostProcRenderer* postProcessingRenderer = nullptr;
    PresentRenderer* presentRenderer = nullptr;
    HUDRenderer* hudRenderer = nullptr;
    // The viewports follow window resizes.
    bool resizeViewports = true;

    // Scene and post-processing renderers at (0, 0, width, height); present and
    // overlay renderers at (x, y, width, height).
    virtual void setViewport(std::int32_t x, std::int32_t y, std::uint32_t width, std::uint32_t height);
    // The colour texture of the present renderer's input: the final frame
    // before the overlay; 0 without one.
    virtual GLuint finalFrameTexture() const;

    // With resizeViewports, the viewports become the whole drawable.
    void onResize(int width, int height) override;
    void onUpdate(Time t) override;
    void onRender() override;
};

}  // namespace corvale
