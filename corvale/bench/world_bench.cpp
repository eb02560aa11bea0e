// One world update of 10 000 entities (tweens, local matrix, inverse, world
// matrices, bounding box, components), against a plain loop over an array of
// records that does the same matrix work with the same library: the price of
// the scene graph over the bare arithmetic.
//
// A tenth of the entities are children of another entity, and a tenth run a
// position tween, as in a busy 2D scene.
//
// WorldMoves: N entities of a world of N moved to the end of its list (brought
// to the top) from inside one walk of the world, against the same moves made
// before the walk: what the walk's account of the moves adds. "front" moves
// each entity in list order (each is at the front when moved, and the walk has
// still to reach it); "random" picks entities at random, many of them moved
// before and waiting for their turn, amid the others.

#include <corvale/graphics/entity.h>
#include <corvale/graphics/world.h>

#include <ostrel/geometry/aabb.h>
#include <ostrel/math/quaternion.h>
#include <ostrel/math/transformation.h>
#include <ostrel/memory/memory.h>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "../../ostrel/bench/ratio_report.h"

namespace {

using namespace corvale;
using ostrel::Matrix4x4f;
using ostrel::Quaternionf;
using ostrel::Vector3f;

constexpr int entityCount = 10000;

void WorldUpdate_corvale(benchmark::State& state) {
    World world(nullptr);
    Entity* previous = nullptr;
    for (int i = 0; i < entityCount; ++i) {
        Entity* e = world.addEntity(i % 10 == 5 ? previous : nullptr);
        e->position = Vector3f(float(i % 100), float(i / 100), 0.0f);
        e->setRotation(0.0f, 0.0f, float(i % 360));
        e->scale = Vector3f(2.0f, 2.0f, 1.0f);
        if (i % 10 == 3) {
            Tween* t = e->tweenPosition(e->position, e->position + Vector3f(10.0f, 0.0f, 0.0f), 1.0e9,
                                        Easing::easeOutQuad);
            t->loops = 0;
        }
        previous = e;
    }
    const Time step{1.0 / 60.0, 0.0};
    for (auto _ : state) {
        world.forEach([&](Entity& e) { e.update(step); });
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * entityCount);
}

// The same arithmetic on plain records.
struct Plain {
    Vector3f position, scale, boxSize;
    Quaternionf rotation;
    Matrix4x4f transformation, invTransformation, absolute, invAbsolute, prev, prevAbsolute;
    ostrel::AABB box;
    int parent = -1;
    // A position tween, linear in the record's own time.
    bool tweened = false;
    double time = 0.0;
    Vector3f from, to;
};

void WorldUpdate_plain(benchmark::State& state) {
    std::vector<Plain> records(entityCount);
    for (int i = 0; i < entityCount; ++i) {
        Plain& p = records[i];
        p.position = Vector3f(float(i % 100), float(i / 100), 0.0f);
        p.rotation = ostrel::quaternion::rotationQuaternion(2, float(i % 360) * 0.0174533f);
        p.scale = Vector3f(2.0f, 2.0f, 1.0f);
        p.boxSize = Vector3f(1.0f, 1.0f, 1.0f);
        p.transformation = p.absolute = p.prev = p.prevAbsolute = Matrix4x4f::identity();
        p.invTransformation = p.invAbsolute = Matrix4x4f::identity();
        p.parent = i % 10 == 5 ? i - 1 : -1;
        p.tweened = i % 10 == 3;
        p.from = p.position;
        p.to = p.position + Vector3f(10.0f, 0.0f, 0.0f);
    }
    const Matrix4x4f worldMatrix = Matrix4x4f::identity();
    for (auto _ : state) {
        for (Plain& p : records) {
            if (p.tweened) {
                p.time += 1.0 / 60.0;
                const float t = static_cast<float>(p.time / 1.0e9);
                const float e = -t * (t - 2.0f);
                p.position = p.from + (p.to - p.from) * e;
            }
            p.prev = p.transformation;
            const ostrel::Matrix3x3f r = p.rotation.toMatrix3x3();
            const Vector3f& s = p.scale;
            p.transformation = Matrix4x4f(r[0] * s.x, r[3] * s.y, r[6] * s.z, p.position.x,  //
                                          r[1] * s.x, r[4] * s.y, r[7] * s.z, p.position.y,  //
                                          r[2] * s.x, r[5] * s.y, r[8] * s.z, p.position.z,  //
                                          0.0f, 0.0f, 0.0f, 1.0f);
            p.invTransformation = p.transformation.inverse();
            const bool child = p.parent >= 0;
            const Plain* parent = child ? &records[p.parent] : nullptr;
            p.absolute = (child ? parent->absolute : worldMatrix) * p.transformation;
            p.invAbsolute = p.invTransformation * (child ? parent->invAbsolute : worldMatrix);
            p.prevAbsolute = (child ? parent->prevAbsolute : worldMatrix) * p.prev;
            p.box = ostrel::AABB(ostrel::transformation::translation(p.absolute), p.boxSize);
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * entityCount);
}

enum class Picks { front, random };

void WorldMoves(benchmark::State& state, bool inWalk, Picks picks) {
    const auto n = static_cast<std::size_t>(state.range(0));
    World world(nullptr);
    for (std::size_t i = 0; i < n; ++i) world.addEntity();
    std::vector<Entity*> moves(n);
    std::uint32_t seed = 12345;
    for (std::size_t i = 0; i < n; ++i) {
        seed = seed * 1664525u + 1013904223u;
        moves[i] = world.entities[picks == Picks::front ? i : (seed >> 8) % n];
    }
    const auto moveAll = [&] {
        for (Entity* e : moves) world.moveEntityToEnd(e);
    };
    std::size_t visited = 0;
    for (auto _ : state) {
        if (inWalk) {
            bool first = true;
            world.forEach([&](Entity&) {
                if (first) {
                    first = false;
                    moveAll();
                }
                ++visited;
                return 0;
            });
        } else {
            moveAll();
            world.forEach([&](Entity&) {
                ++visited;
                return 0;
            });
        }
    }
    benchmark::DoNotOptimize(visited);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * n));
}

}  // namespace

BENCHMARK(WorldUpdate_corvale)->Name("WorldUpdate/corvale")->Unit(benchmark::kMicrosecond);
BENCHMARK(WorldUpdate_plain)->Name("WorldUpdate/plain")->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    // Inside the walk first: the ratio is its time over the time outside.
    for (const auto& [picks, name] : {std::pair{Picks::front, "front"}, std::pair{Picks::random, "random"}}) {
        for (const bool inWalk : {true, false}) {
            const std::string family =
                std::string("WorldMoves/") + (inWalk ? "inWalk/" : "outsideWalk/") + name;
            benchmark::RegisterBenchmark(
                family.c_str(),
                [inWalk, picks = picks](benchmark::State& state) { WorldMoves(state, inWalk, picks); })
                ->Arg(10000)
                ->Arg(40000)
                ->Unit(benchmark::kMillisecond);
        }
    }
    return ostrel::bench::runWithRatios(argc, argv);
}
