// The game against the bare SDL + OpenGL program: start-up to the first game
// frame, and peak resident memory, each against the bare program's; and, on their
// own, one fixed update of the puzzle scene with both boards sliding 16 tiles, and
// one frame's draw submission with both boards full. Run from the game's run
// folder (build/.../source) on a display (xvfb-run) or with
// SDL_VIDEODRIVER=offscreen. Goals: first frame within 2x, an update under
// 0.1 ms, a frame's submission under 1 ms of CPU, peak memory within 1.5x. On
// Mesa's software renderer the submission is mostly the driver's own work per
// draw (see the HUD benchmark's plain OpenGL loop).

#include "bare_gl_program.h"

#include "board.h"
#include "boardvisual.h"
#include "gameapp.h"
#include "puzzlescene.h"

#include <corvale/core/gl_loader.h>
#include <corvale/core/logger.h>
#include <corvale/graphics/entity.h>
#include <corvale/graphics/world.h>

#include <ostrel/memory/memory.h>

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

using duomerge::Board;
using duomerge::BoardState;
using duomerge::GameApp;
using duomerge::PuzzleScene;

constexpr double fixedStep = 1.0 / 60.0;

struct Game {
    GameApp* app = nullptr;
    PuzzleScene* scene = nullptr;

    // Everything up to and including the first swapped frame of the loaded scene.
    Game() {
        app = ostrel::memory::New<GameApp>(810u, 450u, false, "Duomerge", std::vector<std::string>{});
        scene = static_cast<PuzzleScene*>(app->currentScene);
        while (!scene->ready) app->update({fixedStep, 0.0});
    }
    ~Game() { ostrel::memory::Delete(app); }
    Game(const Game&) = delete;
    Game& operator=(const Game&) = delete;
};

// Sixteen slides per board that go on for a long time: every moving tile shows.
void armSlides(Board& board) {
    board.state = BoardState::animating;
    board.animationCount = Board::maxAnimations;
    board.pendingAnimations = std::int32_t(Board::maxAnimations);
    for (std::uint32_t k = 0; k < Board::maxAnimations; ++k) {
        duomerge::TileAnimation& slide = board.animations[k];
        slide.value = 2 << (k % 12);
        slide.position = board.cellCenter(k % 4, k / 4);
        slide.target = slide.position + ostrel::Vector2f(1.0e6f, 0.0f);
        slide.active = true;
        slide.pending = true;
    }
}

void fillBoard(Board& board) {
    for (std::uint32_t x = 0; x < 4; ++x)
        for (std::uint32_t y = 0; y < 4; ++y) board.cells[x][y] = 2 << ((x * 4 + y) % 13);
}

void BM_FirstFrame_Bare(benchmark::State& state) {
    for (auto _ : state) {
        auto* bare = new corvale::bench::BareGlProgram();
        benchmark::DoNotOptimize(bare->window);
        state.PauseTiming();
        delete bare;
        state.ResumeTiming();
    }
}

void BM_FirstFrame_Game(benchmark::State& state) {
    for (auto _ : state) {
        auto* game = new Game();
        benchmark::DoNotOptimize(game->scene);
        state.PauseTiming();
        delete game;
        state.ResumeTiming();
    }
}

void BM_SceneUpdate(benchmark::State& state) {
    Game game;
    corvale::Time t{fixedStep, 0.0};
    for (auto _ : state) {
        if (game.scene->board1->state != BoardState::animating) armSlides(*game.scene->board1);
        if (game.scene->board2->state != BoardState::animating) armSlides(*game.scene->board2);
        game.scene->update(t);
        t.elapsed += t.delta;
    }
}

void BM_FrameSubmission(benchmark::State& state) {
    Game game;
    fillBoard(*game.scene->board1);
    fillBoard(*game.scene->board2);
    game.app->update({fixedStep, 0.0});
    std::size_t shown = 0;
    for (corvale::Entity* entity : game.scene->world->entities) shown += entity->visible && entity->drawable;
    state.counters["entities drawn"] = double(shown);
    for (auto _ : state) {
        game.app->onRender();
        // The driver's own work on the frame is not part of the submission.
        state.PauseTiming();
        corvale::gl.glFinish();
        state.ResumeTiming();
    }
}

BENCHMARK(BM_FirstFrame_Bare)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_FirstFrame_Game)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_SceneUpdate)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FrameSubmission)->Unit(benchmark::kMicrosecond);

class TimeReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) times[run.benchmark_name()] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;
};

// Peak resident memory of this process, in KiB (VmHWM: it starts afresh at exec).
long peakMemory() {
    std::FILE* status = std::fopen("/proc/self/status", "r");
    if (status == nullptr) return -1;
    char line[256];
    long kib = -1;
    while (std::fgets(line, sizeof line, status) != nullptr)
        if (std::sscanf(line, "VmHWM: %ld kB", &kib) == 1) break;
    std::fclose(status);
    return kib;
}

// Peak resident memory, in KiB, of this program run again to do one thing only.
long peakMemoryOf(const char* what) {
    const std::string command =
        std::string("/proc/") + std::to_string(getpid()) + "/exe --peak-memory-of=" + what;
    std::FILE* child = popen(command.c_str(), "r");
    if (child == nullptr) return -1;
    long kib = -1;
    if (std::fscanf(child, "%ld", &kib) != 1) kib = -1;
    return pclose(child) == 0 ? kib : -1;
}

}  // namespace

int main(int argc, char** argv) {
    setenv("CORVALE_NO_MESSAGE_BOX", "1", 0);
    corvale::logger::toStdout = false;
    if (argc == 2 && std::strncmp(argv[1], "--peak-memory-of=", 17) == 0) {
        if (std::strcmp(argv[1] + 17, "bare") == 0) {
            corvale::bench::BareGlProgram bare;
            std::printf("%ld\n", peakMemory());
        } else {
            Game game;
            std::printf("%ld\n", peakMemory());
        }
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    TimeReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto& times = reporter.times;
    const auto first = times.find("BM_FirstFrame_Game/iterations:5");
    const auto bare = times.find("BM_FirstFrame_Bare/iterations:5");
    if (first != times.end() && bare != times.end() && bare->second > 0)
        std::printf("first frame: game / bare = %.2f (goal: within 2)\n", first->second / bare->second);
    const long gameMemory = peakMemoryOf("game");
    const long bareMemory = peakMemoryOf("bare");
    if (gameMemory > 0 && bareMemory > 0)
        std::printf("peak memory: game %ld KiB / bare %ld KiB = %.2f (goal: within 1.5)\n", gameMemory,
                    bareMemory, double(gameMemory) / double(bareMemory));
    std::printf("goals: one scene update under 0.1 ms; one frame's submission under 1 ms of CPU\n");
    benchmark::Shutdown();
}
