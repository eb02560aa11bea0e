// The application's start-up to its first swapped frame, and one empty update,
// each against a bare program that makes the same SDL window and OpenGL 4.3 core
// context and only clears and swaps. Run on a display (xvfb-run) or with
// SDL_VIDEODRIVER=offscreen; set CORVALE_NO_MESSAGE_BOX=1. Prints the ratios.

#include "bare_gl_program.h"

#include <corvale/core/application.h>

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

BENCHMARK(BM_FirstFrame_Bare)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_FirstFrame_Application)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Update_Bare)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Update_Application)->Unit(benchmark::kMicrosecond);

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
    std::cout << "goals: first frame within 2x the bare program; an empty update under 0.05 ms\n";
    benchmark::Shutdown();
}
