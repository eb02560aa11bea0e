// The duomerge program: the game's application in an 810 × 450 window titled
// "Duomerge", run until the window closes.

#include "gameapp.h"

#include <corvale/core/crashhandler.h>

#include <ostrel/memory/memory.h>

#include <exception>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    try {
        std::vector<std::string> args(argv, argv + argc);
        auto* app = ostrel::memory::New<duomerge::GameApp>(810u, 450u, false, "Duomerge", std::move(args));
        app->run();
        ostrel::memory::Delete(app);
        return 0;
    } catch (const std::exception& error) {
        corvale::crashhandler::exitWithError(std::string("Unhandled exception: ") + error.what());
    } catch (...) {
        corvale::crashhandler::exitWithError("Unhandled exception");
    }
}
