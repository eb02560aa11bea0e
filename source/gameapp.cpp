#include "gameapp.h"

#include "puzzlescene.h"

#include <utility>

namespace duomerge {

GameApp::GameApp(unsigned width, unsigned height, bool fullscreen, std::string_view title,
                 std::vector<std::string> args)
    : corvale::Game2D(width, height, fullscreen, title, std::move(args)) {
    auto* scene = ostrel::memory::New<PuzzleScene>(this);
    scene->game = this;
    // Made current directly: the scene gets no resize or activation call at start.
    currentScene = scene;
}

}  // namespace duomerge
