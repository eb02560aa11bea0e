// The application's start-up to its first swapped frame, and one empty update,
// each against a bare program that makes the same SDL window and OpenGL 4.3 core
// context and only clears and swaps; and, on its own, one empty fixed update
// without drawing: the cadencer's step into the application's event drain,
// dispatch and (empty) game update, with no draw and no buffer swap. Run from the
// game's run folder (build/.../source, where the engine finds its data) on a
// display (xvfb-run) or with SDL_VIDEODRIVER=offscreen; set
// CORVALE_NO_MESSAGE_BOX=1. Prints the ratios and the empty update's time.

#include "bare_gl_program.h"

#include <corvale/core/application.h>
#include <corvale/core/cadencer.h>
#include <corvale/core/event.h>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <iostream>
#include <map>
#include <memory>

namespace {

using namespace corvale;

using Bare = corvale::bench::BareGlProgram;

std::unique_ptr<Application> makeApplication() {
    return std::make_unique<Application>(810, 450, false, "bench", std::vector<std::string>{}, "");
}

void BM_FirstFrame_Bare(benchmark::State& state) {
    for (auto _ : state) {
        auto bare = std::make_unique<Bare>();
        benchmark::DoNotOptimize(bare->window);
        state.PauseTiming();
        bare.reset();
        state.ResumeTiming();
    }
}

void BM_FirstFrame_Application(benchmark::State& state) {
    logger::toStdout = false;
    for (auto _ : state) {
        auto app = makeApplication();
        benchmark::DoNotOptimize(app.get());
        state.PauseTiming();
        app.reset();
        state.ResumeTiming();
    }
    logger::toStdout = true;
}

void BM_Update_Bare(benchmark::State& state) {
    Bare bare;
    for (auto _ : state) bare.frame();
}

void BM_Update_Application(benchmark::State& state) {
    logger::toStdout = false;
    auto app = makeApplication();
    Time t{1.0 / 60, 0.0};
    for (auto _ : state) {
        app->update(t);
        t.elapsed += t.delta;
    }
    app.reset();
    logger::toStdout = true;
}

// The steps of Application::update before its draw and swap: drain the events,
// dispatch them, update the game (nothing here).
class UpdateWithoutDraw final : public Updateable {
public:
    explicit UpdateWithoutDraw(Application& app) : app_(app) {}
    void update(Time t) override {
        app_.events->update();
        app_.processEvents(true);
        app_.onUpdate(t);
    }

private:
    Application& app_;
};

// One pass of the loop that is due for an update: the cadencer's step and the
// application's empty fixed update, without drawing or swapping.
void BM_EmptyFixedUpdate_Application(benchmark::State& state) {
    logger::toStdout = false;
    auto app = makeApplication();
    UpdateWithoutDraw target(*app);
    Cadencer cadencer(&target, app->updatesPerSecond, nullptr);
    Time pass{cadencer.step(), 0.0};
    for (auto _ : state) {
        cadencer.update(pass);
        pass.elapsed += pass.delta;
    }
    app.reset();
    logger::toStdout = true;
}

BENCHMARK(BM_FirstFrame_Bare)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_FirstFrame_Application)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Update_Bare)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Update_Application)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EmptyFixedUpdate_Application)->Unit(benchmark::kMicrosecond);

// Keeps each run's time per iteration to print the ratios at the end.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) times[run.benchmark_name()] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;
};

}  // namespace

int main(int argc, char** argv) {
    setenv("CORVALE_NO_MESSAGE_BOX", "1", 0);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto ratio = [&](const char* ours, const char* bare) {
        const auto a = reporter.times.find(ours);
        const auto b = reporter.times.find(bare);
        if (a != reporter.times.end() && b != reporter.times.end() && b->second > 0)
            std::cout << ours << " / " << bare << " = " << a->second / b->second << "\n";
    };
    ratio("BM_FirstFrame_Application/iterations:5", "BM_FirstFrame_Bare/iterations:5");
    ratio("BM_Update_Application", "BM_Update_Bare");
    if (const auto empty = reporter.times.find("BM_EmptyFixedUpdate_Application");
        empty != reporter.times.end())
        std::cout << "one empty fixed update (no draw, no swap): " << empty->second / 1000.0 << " ms\n";
    std::cout << "goals: first frame within 2x the bare program; an empty update under 0.05 ms\n";
    benchmark::Shutdown();
}
