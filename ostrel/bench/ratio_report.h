#pragma once
// Runs the registered benchmarks and then prints, for every benchmark named
// "<operation>/<implementation>[/<arguments>]", the ratio of its time to the
// time of the first implementation registered for the same operation and
// arguments (ours is registered first, so "2.00" means our time is twice the
// peer's and "0.50" half of it).

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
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
            if (g.order.empty()) order_.push_back(op + " " + args);
            g.order.push_back(impl);
            g.time[impl] = run.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void printRatios() const {
        std::printf("\nTime of ours / time of the peer (below 1: ours is faster)\n");
        for (const std::string& key : order_) {
            const Group& g = groups_.at(key);
            if (g.order.size() < 2) continue;
            const double ours = g.time.at(g.order[0]);
            std::printf("  %-40s", key.c_str());
            for (std::size_t i = 1; i < g.order.size(); ++i) {
                std::printf("  vs %s: %.2f", g.order[i].c_str(), ours / g.time.at(g.order[i]));
            }
            std::printf("\n");
        }
    }

private:
    struct Group {
        std::vector<std::string> order;
        std::map<std::string, double> time;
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
