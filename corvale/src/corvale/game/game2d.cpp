#include <corvale/game/game2d.h>

#include <corvale/render/hud.h>

#include <ostrel/memory/memory.h>

#include <utility>

namespace corvale {

Game2D::Game2D(unsigned width, unsigned height, bool fullscreen, std::string_view title,
               std::vector<std::string> args)
    : BaseGame(width, height, fullscreen, title, std::move(args), appDataFolder) {
    renderer = ostrel::memory::New<HUDRenderer>(&host(), this);
    renderer->passHUD->clear = true;
}

void Game2D::setViewport(std::int32_t x, std::int32_t y, std::uint32_t width, std::uint32_t height) {
    if (renderer != nullptr) renderer->setViewport(x, y, width, height);
}

void Game2D::onResize(int, int) {
    setViewport(0, 0, static_cast<std::uint32_t>(drawableWidth), static_cast<std::uint32_t>(drawableHeight));
}

void Game2D::onUpdate(Time t) {
    BaseGame::onUpdate(t);
    if (renderer == nullptr) return;
    // Also without a current scene, so that the renderer never keeps the world of
    // a scene that a switch has released.
    renderer->setScene(currentScene);
    if (currentScene != nullptr) renderer->update(t);
}

void Game2D::onRender() {
    if (currentScene == nullptr || !currentScene->ready || renderer == nullptr) return;
    renderer->render();
    currentScene->afterRender();
}

}  // namespace corvale
