#pragma once
// The game's application: a 2D game shell whose one scene, the puzzle scene, is
// current from the start and stays current for the whole run.

#include <corvale/game/game2d.h>

#include <string>
#include <string_view>
#include <vector>

namespace duomerge {

class GameApp : public corvale::Game2D {
public:
    // The 2D shell, then the puzzle scene, owned by the application and made the
    // current scene.
    GameApp(unsigned width, unsigned height, bool fullscreen, std::string_view title,
            std::vector<std::string> args);
};

}  // namespace duomerge
