#pragma once
// Runs the registered benchmarks and then prints, for every benchmark named
// "<operation>/<implementation>[/<arguments>]", the ratio of its time to the
// time of the first implementation registered for the same operation and
// arguments (ours is registered first, so "2.00" means our time is twice the
// peer's and "0.50" half of it).
//
// On a busy machine run with --benchmark_repetitions=N (and, better still,
// --benchmark_enable_random_interleaving=true): the ratios then use each
// implementation's fastest repetition, the one least disturbed by other work.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace ostrel::bench {

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
            const std::string name = run.benchmark_name();
            const std::size_t a = name.find('/');
            const std::size_t b = a == std::string::npos ? a : name.find('/', a + 1);
            if (a == std::string::npos) continue;
            const std::string op = name.substr(0, a);
            const std::string impl = name.substr(a + 1, b == std::string::npos ? b : b - a - 1);
            const std::string args = b == std::string::npos ? "" : name.substr(b + 1);
            Group& g = groups_[op + " " + args];
            if (g.time.empty()) order_.push_back(op + " " + args);
            const double time = run.GetAdjustedRealTime();
            auto [at, fresh] =
                g.time.try_emplace(impl, Timing{static_cast<std::size_t>(run.family_index), time});
            if (!fresh) at->second.best = std::min(at->second.best, time);
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void printRatios() const {
        std::printf("\nTime of ours / time of the peer (below 1: ours is faster)\n");
        for (const std::string& key : order_) {
            const Group& g = groups_.at(key);
            if (g.time.size() < 2) continue;
            // In the order of registration, whatever order they ran in.
            std::vector<std::pair<std::string, Timing>> impls(g.time.begin(), g.time.end());
            std::sort(impls.begin(), impls.end(),
                      [](const auto& a, const auto& b) { return a.second.family < b.second.family; });
            const double ours = impls[0].second.best;
            std::printf("  %-40s", key.c_str());
            for (std::size_t i = 1; i < impls.size(); ++i) {
                std::printf("  vs %s: %.2f", impls[i].first.c_str(), ours / impls[i].second.best);
            }
            std::printf("\n");
        }
    }

private:
    struct Timing {
        std::size_t family = 0;
        double best = 0;
    };
    struct Group {
        std::map<std::string, Timing> time;
    };
    std::map<std::string, Group> groups_;
    std::vector<std::string> order_;
};

inline int runWithRatios(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatios();
    benchmark::Shutdown();
    return 0;
}

}  // namespace ostrel::bench
