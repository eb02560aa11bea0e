// Array against std::vector: appending (with its linear growth, after a
// reserve, and after a reserve with the container's address visible), indexed
// reads and a full walk, over 10^3 to 10^6 ints.

#include <ostrel/container/array.h>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "ratio_report.h"

namespace {

using ostrel::Array;

// The push overloads give the templates one call name for Array::append and
// std::vector::push_back, so the same loop body runs over both containers.
void push(Array<int>& a, int v) {
    a.append(v);
}
void push(std::vector<int>& v, int x) {
    v.push_back(x);
}
// Same pairing for reserve, so filled and the append templates can pre-size either container.
void reserveFor(Array<int>& a, std::size_t n) {
    a.reserve(n);
}
void reserveFor(std::vector<int>& v, std::size_t n) {
    v.reserve(n);
}

// Each timed iteration constructs, fills and destroys a fresh container, so the timing includes
// allocation, growth and release. When reserved is false, every reallocation the container does on
// its own is part of the cost.
template <class Seq>
void appendInts(benchmark::State& state, bool reserved) {
    const auto n = static_cast<int>(state.range(0));
    for (auto _ : state) {
        Seq s;
        if (reserved) reserveFor(s, static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i) push(s, i);
        // Passing the first element's address to DoNotOptimize keeps the filled storage
        // observable. The smallest size registered is 1000, so s[0] always exists. ClobberMemory
        // then forces the appended writes to be treated as visible.
        benchmark::DoNotOptimize(&s[0]);
        benchmark::ClobberMemory();
    }
    // Items are counted per int appended: for example, 50 iterations at n = 1000 report 50 000
    // items.
    state.SetItemsProcessed(state.iterations() * n);
}

// Reserved appends with the container's own address made visible first, as
// it is for a container kept inside another object.
template <class Seq>
void appendInPlace(benchmark::State& state) {
    const auto n = static_cast<int>(state.range(0));
    for (auto _ : state) {
        Seq s;
        // The container's own address escapes before reserve and the appends, so they are timed
        // against an object the compiler must treat as reachable from outside. appendInts never
        // does this.
        benchmark::DoNotOptimize(&s);
        reserveFor(s, static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i) push(s, i);
        benchmark::DoNotOptimize(&s[0]);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * n);
}

// Builds a pre-reserved container holding 0, 1, …, n-1. The read and walk benchmarks call it
// before their timing loops, so filling is never timed.
template <class Seq>
Seq filled(int n) {
    Seq s;
    reserveFor(s, static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) push(s, i);
    return s;
}

// The lengthOf overloads let indexedRead ask either container for its element count.
std::size_t lengthOf(const Array<int>& a) {
    return a.length();
}
std::size_t lengthOf(const std::vector<int>& v) {
    return v.size();
}

template <class Seq>
void indexedRead(benchmark::State& state) {
    // s is const, so the const operator[] of each container is the one timed.
    const Seq s = filled<Seq>(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        std::int64_t sum = 0;
        // The length is read once per pass and hoisted out of the inner loop, so only the element
        // reads repeat.
        const std::size_t n = lengthOf(s);
        for (std::size_t i = 0; i < n; ++i) sum += s[i];
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The walk goes through Array::forEach with a lambda that adds each element into sum, captured by
// reference. walkVector does the same walk with a range-for, for comparison.
void walkArray(benchmark::State& state) {
    Array<int> a = filled<Array<int>>(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        std::int64_t sum = 0;
        a.forEach([&](int& v) {
            sum += v;
            return 0;
        });
        // Handing sum to DoNotOptimize keeps the whole summation from being discarded.
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void walkVector(benchmark::State& state) {
    std::vector<int> v = filled<std::vector<int>>(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        std::int64_t sum = 0;
        for (int& x : v) sum += x;
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void registerAll() {
    // A multiplier of 10 over 1000 to 1000000 runs every benchmark at 1000, 10000, 100000 and
    // 1000000 elements.
    auto sizes = [](benchmark::internal::Benchmark* b) { b->RangeMultiplier(10)->Range(1000, 1000000); };
    // Wrapping appendInts in lambdas fixes the reserved flag, since RegisterBenchmark needs a
    // callable that takes only the State.
    sizes(benchmark::RegisterBenchmark("append/Array",
                                       [](benchmark::State& s) { appendInts<Array<int>>(s, false); }));
    sizes(benchmark::RegisterBenchmark("append/std::vector",
                                       [](benchmark::State& s) { appendInts<std::vector<int>>(s, false); }));
    sizes(benchmark::RegisterBenchmark("append-reserved/Array",
                                       [](benchmark::State& s) { appendInts<Array<int>>(s, true); }));
    sizes(benchmark::RegisterBenchmark("append-reserved/std::vector",
                                       [](benchmark::State& s) { appendInts<std::vector<int>>(s, true); }));
    // appendInPlace takes no flag and always reserves, so it pairs with the append-reserved runs.
    sizes(benchmark::RegisterBenchmark("append-in-place/Array", appendInPlace<Array<int>>));
    sizes(benchmark::RegisterBenchmark("append-in-place/std::vector", appendInPlace<std::vector<int>>));
    sizes(benchmark::RegisterBenchmark("indexed-read/Array", indexedRead<Array<int>>));
    sizes(benchmark::RegisterBenchmark("indexed-read/std::vector", indexedRead<std::vector<int>>));
    sizes(benchmark::RegisterBenchmark("walk/Array", walkArray));
    sizes(benchmark::RegisterBenchmark("walk/std::vector", walkVector));
}

}  // namespace

int main(int argc, char** argv) {
    // Registration has to happen before runWithRatios starts the run, or these benchmarks would
    // not be found.
    registerAll();
    return ostrel::bench::runWithRatios(argc, argv);
}
