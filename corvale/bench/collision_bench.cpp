// Spatial grid: building it over 10 000 and 100 000 rectangles, and answering
// "how many rectangles come near this point" for 10 000 points through
// itemCountAt, against the brute-force loop that tests every rectangle
// (widened by one cell) for every point. A dynamic sphere against 64 boxes
// and a floor is timed per update as well.

#include <corvale/collision/collision.h>
#include <corvale/collision/spatialgrid.h>

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "../../ostrel/bench/ratio_report.h"

namespace {

using namespace corvale;
using ostrel::Vector2f;
using ostrel::Vector3f;

// Rectangles are placed in [0, 1000) on each axis and each side is under 3, so every rectangle is
// narrower than one 4-unit cell; 10 000 queries are run per timed iteration.
constexpr float worldSize = 1000.0f;
constexpr float cell = 4.0f;
constexpr int queryCount = 10000;

// A fixed seed gives the same rectangles for the same count, so the build, the grid query and the
// brute-force query all see one set. Sides are never negative, so x1 >= x0 and y1 >= y0; a corner
// near 1000 can reach up to 1003.
std::vector<GridRect> rectangles(std::size_t n) {
    std::mt19937 random(1);
    std::uniform_real_distribution<float> at(0.0f, worldSize), size(0.0f, 3.0f);
    std::vector<GridRect> items(n);
    for (GridRect& r : items) {
        r.x0 = at(random);
        r.y0 = at(random);
        r.x1 = r.x0 + size(random);
        r.y1 = r.y0 + size(random);
    }
    return items;
}

// A seed of its own, so the query points do not repeat the rectangles' random stream.
std::vector<Vector2f> points() {
    std::mt19937 random(2);
    std::uniform_real_distribution<float> at(0.0f, worldSize);
    std::vector<Vector2f> result(queryCount);
    for (Vector2f& p : result) p = Vector2f(at(random), at(random));
    return result;
}

// Items and cell size are set once outside the loop, so each iteration times build() alone over
// the same input.
void GridBuild_corvale(benchmark::State& state) {
    const std::vector<GridRect> items = rectangles(static_cast<std::size_t>(state.range(0)));
    SpatialGrid grid(nullptr);
    grid.items = items;
    grid.cellSize = cell;
    for (auto _ : state) {
        grid.build();
        // Keeps the built cells alive, so the build cannot be dropped as unused work.
        benchmark::DoNotOptimize(grid.cells.data());
    }
    // Counts rectangles, so the reported rate is rectangles built per second.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The grid is built before timing starts; only the itemCountAt calls are timed.
void GridQuery_corvale(benchmark::State& state) {
    const std::vector<GridRect> items = rectangles(static_cast<std::size_t>(state.range(0)));
    const std::vector<Vector2f> queries = points();
    SpatialGrid grid(nullptr);
    grid.items = items;
    grid.cellSize = cell;
    grid.build();
    for (auto _ : state) {
        // The counts are summed and passed on, so no query can be optimised away.
        std::uint64_t total = 0;
        for (const Vector2f& p : queries) total += grid.itemCountAt(p);
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(state.iterations() * queryCount);
}

void GridQuery_bruteForce(benchmark::State& state) {
    const std::vector<GridRect> items = rectangles(static_cast<std::size_t>(state.range(0)));
    const std::vector<Vector2f> queries = points();
    for (auto _ : state) {
        std::uint64_t total = 0;
        // A point counts for a rectangle when it lies within one cell of it on both axes. For
        // example, a rectangle with x0 = 10 and x1 = 12 counts points with x in [6, 16].
        for (const Vector2f& p : queries)
            for (const GridRect& r : items)
                total += p.x >= r.x0 - cell && p.x <= r.x1 + cell && p.y >= r.y0 - cell && p.y <= r.y1 + cell;
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(state.iterations() * queryCount);
}

// Every object hangs off root, so they are released together when root goes out of scope. The
// floor is the plane y = 0 facing up, under 64 boxes in an 8 × 8 grid spaced 3 apart.
void DynamicSphere_corvale(benchmark::State& state) {
    ostrel::Owner root(nullptr);
    auto* world = new CollisionWorld(&root);
    ostrel::Plane floor;
    floor.normal = Vector3f(0.0f, 1.0f, 0.0f);
    floor.d = 0.0f;
    auto* plane = new PlaneCollider(floor, &root);
    plane->setActive(true);
    world->addCollider(plane);
    for (int i = 0; i < 64; ++i) {
        auto* e = new Entity(&root);
        e->position = Vector3f(float(i % 8) * 3.0f, 0.5f, float(i / 8) * 3.0f);
        e->updateTransformation();
        world->addCollider(new BoxCollider(nullptr, e, Vector3f(1.0f, 0.5f, 1.0f)));
    }
    auto* body = new Entity(&root);
    new DynamicCollider(nullptr, body, world);
    const Time step{1.0 / 60.0, 0.0};
    for (auto _ : state) {
        // The body is put back at the same spot before each update, so every iteration times the
        // same step from the same state rather than a body that has moved.
        body->position = Vector3f(3.5f, 1.5f, 3.5f);
        body->update(step);
        benchmark::DoNotOptimize(body->position);
    }
}

}  // namespace

// Each Arg becomes state.range(0), the rectangle count, so every grid benchmark runs once with 10
// 000 and once with 100 000.
BENCHMARK(GridBuild_corvale)
    ->Name("GridBuild/corvale")
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(GridQuery_corvale)
    ->Name("GridQuery/corvale")
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(GridQuery_bruteForce)
    ->Name("GridQuery/bruteForce")
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(DynamicSphere_corvale)->Name("DynamicSphere/corvale")->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    return ostrel::bench::runWithRatios(argc, argv);
}
