/*
 * Wires the game's render chain: a deferred scene renderer, post-processing, presentation and a
 * HUD, each owned by the game. onUpdate points each of them at the current scene after BaseGame's
 * update. onRender runs them in that order, with the presenter drawing the post-processed frame
 * (or the raw scene output) and the HUD drawing over it.
 */
#include <corvale/game/game.h>

#include <corvale/graphics/framebuffer.h>
#include <corvale/render/deferred.h>
#include <corvale/render/hud.h>
#include <corvale/render/postproc.h>
#include <corvale/render/present.h>

#include <ostrel/memory/memory.h>

#include <utility>

namespace corvale {

Game::Game(unsigned width, unsigned height, bool fullscreen, std::string_view title,
           std::vector<std::string> args)
    : BaseGame(width, height, fullscreen, title, std::move(args), appDataFolder) {
    auto* deferred = ostrel::memory::New<DeferredRenderer>(&host(), this);
    sceneRenderer = deferred;
    postProcessingRenderer = ostrel::memory::New<PostProcRenderer>(&host(), this);
    // Motion blur reads the deferred renderer's G-buffer, which ties post-processing to a deferred
    // scene renderer.
    postProcessingRenderer->motionBlurShader->gbuffer = deferred->gbuffer;
    presentRenderer = ostrel::memory::New<PresentRenderer>(&host(), this);
    hudRenderer = ostrel::memory::New<HUDRenderer>(&host(), this);
    // The overlay draws over the presented frame: it must not clear it.
    hudRenderer->passHUD->clear = false;
}

// Scene and post-processing get the size at origin 0, 0; only presentation and the HUD take the x,
// y offset.
void Game::setViewport(std::int32_t x, std::int32_t y, std::uint32_t width, std::uint32_t height) {
    if (sceneRenderer != nullptr) sceneRenderer->setViewport(0, 0, width, height);
    if (postProcessingRenderer != nullptr) postProcessingRenderer->setViewport(0, 0, width, height);
    if (presentRenderer != nullptr) presentRenderer->setViewport(x, y, width, height);
    if (hudRenderer != nullptr) hudRenderer->setViewport(x, y, width, height);
}

// Returns 0 until the presenter has an input buffer, which onRender first gives it.
GLuint Game::finalFrameTexture() const {
    if (presentRenderer == nullptr || presentRenderer->inputBuffer() == nullptr) return 0;
    return presentRenderer->inputBuffer()->colorTexture();
}

// The event's arguments are ignored in favour of the drawable size, and only when resizeViewports
// is set.
void Game::onResize(int, int) {
    if (resizeViewports)
        setViewport(0, 0, static_cast<std::uint32_t>(drawableWidth),
                    static_cast<std::uint32_t>(drawableHeight));
}

void Game::onUpdate(Time t) {
    // Scene release and the current scene's own update happen before the renderers see the scene.
    BaseGame::onUpdate(t);
    if (sceneRenderer == nullptr || currentScene == nullptr) return;
    sceneRenderer->setScene(currentScene);
    sceneRenderer->update(t);
    if (postProcessingRenderer != nullptr) {
        postProcessingRenderer->setActiveCamera(sceneRenderer->activeCamera());
        postProcessingRenderer->update(t);
    }
    if (presentRenderer != nullptr) {
        presentRenderer->setScene(currentScene);
        presentRenderer->update(t);
    }
    if (hudRenderer != nullptr) {
        hudRenderer->setScene(currentScene);
        hudRenderer->update(t);
    }
    // The post-processing input is set after the scene renderer's update, so render uses the
    // output buffer from this frame's update.
    if (postProcessingRenderer != nullptr) postProcessingRenderer->inputBuffer = sceneRenderer->outputBuffer;
}

void Game::onRender() {
    // Until the current scene is ready, nothing is drawn and afterRender is not called.
    if (currentScene == nullptr || !currentScene->ready || sceneRenderer == nullptr) return;
    sceneRenderer->render();
    if (postProcessingRenderer != nullptr) postProcessingRenderer->render();
    if (presentRenderer != nullptr) {
        // The double buffer answers with the chain's result.
        presentRenderer->setInputBuffer(postProcessingRenderer != nullptr
                                            ? postProcessingRenderer->doubleBuffer
                                            : sceneRenderer->outputBuffer);
        presentRenderer->render();
    }
    if (hudRenderer != nullptr) hudRenderer->render();
    currentScene->afterRender();
}

}  // namespace corvale
