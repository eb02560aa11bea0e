// One particle-system update of 100 000 particles, with no force field and
// with three (an attractor, a vortex and a colour changer), against a plain
// loop over an array of records that does the same integration with the same
// library: the price of the component design (virtual fields, colour and
// fade per particle) over the bare arithmetic. Reported per particle.

#include <corvale/graphics/entity.h>
#include <corvale/particles/particles.h>

#include <ostrel/math/interpolation.h>

#include <benchmark/benchmark.h>

#include <vector>

#include "../../ostrel/bench/ratio_report.h"

namespace {

using namespace corvale;
using ostrel::Color4f;
using ostrel::Vector3f;

constexpr std::size_t particleCount = 100000;

void ParticlesUpdate_corvale(benchmark::State& state) {
    ostrel::Owner root(nullptr);
    auto* host = new Entity(&root);
    auto* system = new ParticleSystem(nullptr, host);
    auto* emitter = new Emitter(nullptr, host, particleCount);
    emitter->minLifetime = emitter->maxLifetime = 1.0e9;  // nobody dies: only updates are timed
    emitter->gravity = Vector3f(0.0f, -9.8f, 0.0f);
    system->addEmitter(emitter);
    if (state.range(0) > 0) {
        auto* at = new Entity(&root);
        at->position = Vector3f(2.0f, 1.0f, 0.0f);
        at->updateTransformation();
        system->addForceField(new Attractor(nullptr, at, 2.0f));
        system->addForceField(new Vortex(nullptr, at, 1.0f, 0.5f));
        system->addForceField(new ColorChanger(nullptr, at, Color4f(1.0f, 0.0f, 0.0f, 1.0f), 2.0f, 1.0f));
    }
    particles::seed(5);
    emitter->resetParticles();
    const Time step{1.0 / 60.0, 0.0};
    for (auto _ : state) {
        system->update(step);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * particleCount);
}

// The same step on plain records: gravity (and the attractor's pull), friction, position.
struct Plain {
    Vector3f position, velocity;
    Color4f color;
    double time = 0.0, lifetime = 1.0e9;
};

void ParticlesUpdate_plain(benchmark::State& state) {
    std::vector<Plain> records(particleCount);
    particles::seed(5);
    for (Plain& p : records) {
        p.position = particles::randomUnitVector();
        p.velocity = particles::randomUnitVector();
        p.color = Color4f(1.0f, 1.0f, 1.0f, 1.0f);
    }
    const bool fields = state.range(0) > 0;
    const Vector3f center(2.0f, 1.0f, 0.0f), gravity(0.0f, -9.8f, 0.0f);
    const float dt = 1.0f / 60.0f;
    for (auto _ : state) {
        for (Plain& p : records) {
            p.time += dt;
            const float t = static_cast<float>(p.time / p.lifetime);
            p.color.a = 1.0f - t;
            Vector3f a = gravity;
            if (fields) {
                const Vector3f d = p.position - center;
                a += d * -2.0f / std::fmax(d.lengthSquared(), 1e-12f);
            }
            p.velocity = (p.velocity + a * dt) * 0.98f;
            p.position += p.velocity * dt;
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * particleCount);
}

}  // namespace

BENCHMARK(ParticlesUpdate_corvale)
    ->Name("ParticlesUpdate/corvale")
    ->Arg(0)
    ->Arg(3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(ParticlesUpdate_plain)
    ->Name("ParticlesUpdate/plain")
    ->Arg(0)
    ->Arg(3)
    ->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    return ostrel::bench::runWithRatios(argc, argv);
}
