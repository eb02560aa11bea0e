// Emission, ageing and motion of particles on the CPU: counts and lifetimes
// from a seeded generator, the fade and colour curves, and force fields
// against the closed form of the integration step.

#include <corvale/particles/particles.h>

#include <ostrel/math/transformation.h>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "support/logcapture.h"
#include "support/math_expect.h"

using namespace corvale;
using corvale::testsupport::expectNear;
using ostrel::Color4f;
using ostrel::Vector3f;

namespace {

// Steps that add up exactly in binary floating point.
constexpr double dt = 0.125;

// Every test starts from a freshly seeded generator, a host entity at (1, 2, 3) owned by root, and
// a particle system on that host, so draws and positions repeat from run to run; the closed-form
// test gets the same start twice by calling TearDown, clearing root and calling SetUp again.
class ParticlesTest : public testsupport::LogCapture {
protected:
    // Seeding comes before any emitter exists, so the first emission always draws the same
    // sequence from seed 1234.
    void SetUp() override {
        LogCapture::SetUp();
        particles::seed(1234);
        host = new Entity(&root);
        host->position = Vector3f(1.0f, 2.0f, 3.0f);
        // The transformation is refreshed after the position is set; the tests expect new
        // particles at host->position, that is at (1, 2, 3).
        host->updateTransformation();
        system = new ParticleSystem(nullptr, host);
    }
    // The pool size fixes how many particles the emitter holds in e->particles; the first update
    // after registering emits all of them at once, as the first test shows.
    Emitter* addEmitter(std::size_t pool) {
        auto* emitter = new Emitter(nullptr, host, pool);
        system->addEmitter(emitter);
        return emitter;
    }
    // An emitter whose particles all start alike: at the host, along +X at speed 2, living 1 second.
    Emitter* addPlainEmitter(std::size_t pool) {
        Emitter* e = addEmitter(pool);
        // Zero scatter makes the velocity follow initialDirection exactly, and equal minimum and
        // maximum leave the generator no say in speed or lifetime.
        e->scatter = 0.0f;
        e->initialDirection = Vector3f(1.0f, 0.0f, 0.0f);
        e->minInitialSpeed = e->maxInitialSpeed = 2.0f;
        e->minLifetime = e->maxLifetime = 1.0;
        // A friction of 1 is the factor f in v(n) = f (v(n-1) + g dt) with no damping, so without
        // forces the speed stays 2.
        e->airFriction = 1.0f;
        return e;
    }
    // A field entity at a place.
    Entity* fieldEntity(Vector3f position) {
        auto* e = new Entity(&root);
        e->position = position;
        // Refreshed after moving, since the field tests expect each field to act from this
        // position.
        e->updateTransformation();
        return e;
    }
    // Each update is exactly one eighth of a second, so eight calls make one second with no
    // rounding error; the second member of Time stays 0 throughout.
    void step(int n = 1) {
        for (int i = 0; i < n; ++i) system->update(Time{dt, 0.0});
    }

    // root owns every entity the fixture makes, and clearOwnedObjects on it is how the closed-form
    // test drops them between cases.
    ostrel::Owner root{nullptr};
    Entity* host = nullptr;
    ParticleSystem* system = nullptr;
};

}  // namespace

// Particles start dead; the first update only emits them, with time 0, and the second ages every
// one by dt without drawing anything new.
TEST_F(ParticlesTest, TheFirstUpdateEmitsTheWholePoolAndTheNextAgesIt) {
    Emitter* e = addEmitter(50);
    for (const Particle& p : e->particles) EXPECT_FALSE(p.alive());
    step();
    EXPECT_FALSE(system->haveParticlesToDraw);  // emitted, not yet updated
    for (const Particle& p : e->particles) {
        EXPECT_TRUE(p.alive());
        EXPECT_EQ(p.time, 0.0);
        // Default lifetimes fall in [1, 3) and default scales in [0.25, 1], with x equal to z.
        EXPECT_GE(p.lifetime, 1.0);
        EXPECT_LT(p.lifetime, 3.0);
        EXPECT_GE(p.scale.x, 0.25f);
        EXPECT_LE(p.scale.x, 1.0f);
        EXPECT_EQ(p.scale.x, p.scale.z);
        // The spin direction is drawn as a sign, and the starting angle lies within one full turn,
        // 0 to 2π.
        EXPECT_TRUE(p.rotationDirection == 1.0f || p.rotationDirection == -1.0f);
        EXPECT_GE(p.rotation, 0.0f);
        EXPECT_LE(p.rotation, 6.2831855f);
        // Alpha starts at 0 because the fade-in factor, min(time / fade-in time, 1), is 0 at time
        // 0.
        EXPECT_EQ(p.color.a, 0.0f);
        EXPECT_TRUE(p.active);
        expectNear(p.position, host->position);
        const float speed = p.velocity.length();
        // lerp((0, 1, 0), unit, 1) is the random unit vector itself.
        EXPECT_GE(speed, 1.0f - 1e-5f);
        EXPECT_LE(speed, 5.0f + 1e-5f);
    }
    // This update finds live particles, so it is the first to set haveParticlesToDraw, and every
    // particle's time becomes exactly 0.125.
    step();
    EXPECT_TRUE(system->haveParticlesToDraw);
    for (const Particle& p : e->particles) EXPECT_EQ(p.time, dt);
}

// Emission depends only on the generator's state: reseeding to 1234 and killing every particle
// makes the next update draw the same lifetimes, velocities and rotations for each slot in the
// same order.
TEST_F(ParticlesTest, TheSameSeedGivesTheSameParticles) {
    Emitter* e = addEmitter(20);
    step();
    const std::vector<Particle> first = e->particles;
    // Reseeded before the update that re-emits, so that update's draws start where the first
    // emission's did; a time equal to the lifetime counts as dead.
    particles::seed(1234);
    for (Particle& p : e->particles) p.time = p.lifetime;  // all dead again
    step();
    for (std::size_t i = 0; i < first.size(); ++i) {
        EXPECT_EQ(e->particles[i].lifetime, first[i].lifetime);
        EXPECT_EQ(e->particles[i].velocity, first[i].velocity);
        EXPECT_EQ(e->particles[i].rotation, first[i].rotation);
    }
}

// With lifetime 1 and dt 1/8 the time runs 0, 0.125, ..., 1.0 exactly; at 1.0 the particle counts
// as dead, and the update after that re-emits it from the host with its time reset to 0.
TEST_F(ParticlesTest, AParticleLivesItsLifetimeThenIsEmittedAgain) {
    Emitter* e = addPlainEmitter(1);
    // A reference into the pool, so the same slot is watched through its death and its
    // re-emission.
    Particle& p = e->particles[0];
    step();  // emitted
    int aliveUpdates = 0;
    while (p.alive()) {
        step();
        ++aliveUpdates;
        // Guards the loop: a particle that never dies fails here instead of hanging the test.
        ASSERT_LT(aliveUpdates, 100);
    }
    EXPECT_EQ(aliveUpdates, 8);  // 1 second in steps of 1/8
    // A dead particle keeps the time it reached, equal to its lifetime, until it is emitted again.
    EXPECT_EQ(p.time, 1.0);
    step();
    EXPECT_TRUE(p.alive());
    EXPECT_EQ(p.time, 0.0);
    expectNear(p.position, host->position);
}

// Turning emission off after the first update lets all three particles die within eight more
// updates and then stay untouched, neither re-emitted nor moved.
TEST_F(ParticlesTest, WithEmittingOffTheDeadStayDead) {
    Emitter* e = addPlainEmitter(3);
    step();
    e->emitting = false;
    step(8);
    // The eighth update is the one in which they die, and it still reports particles to draw; only
    // the updates after it find none.
    EXPECT_TRUE(system->haveParticlesToDraw);
    const std::vector<Particle> dead = e->particles;
    for (const Particle& p : dead) ASSERT_FALSE(p.alive());
    step(3);
    EXPECT_FALSE(system->haveParticlesToDraw);
    for (std::size_t i = 0; i < dead.size(); ++i) {
        // Time and position are compared exactly, so dead particles must not be advanced at all.
        EXPECT_EQ(e->particles[i].time, dead[i].time);
        EXPECT_EQ(e->particles[i].position, dead[i].position);
    }
}

// With zero scatter every particle moves along initialDirection and starts inside emitterBox
// around the host.
TEST_F(ParticlesTest, ScatterZeroEmitsAlongTheInitialDirection) {
    Emitter* e = addEmitter(40);
    e->scatter = 0.0f;
    e->initialDirection = Vector3f(0.0f, 0.0f, -2.0f);  // not normalised
    e->emitterBox = Vector3f(0.5f, 0.0f, 2.0f);
    step();
    for (const Particle& p : e->particles) {
        EXPECT_EQ(p.velocity.x, 0.0f);
        EXPECT_EQ(p.velocity.y, 0.0f);
        // The direction's length of 2 multiplies the drawn speed of 1 to 5, so −v.z lies between 2
        // and 10.
        EXPECT_GE(-p.velocity.z, 2.0f * 1.0f);
        EXPECT_LE(-p.velocity.z, 2.0f * 5.0f);
        // Within the box around the host, nothing off it on the axis of extent 0.
        const Vector3f offset = p.position - host->position;
        // The box extents act as half-widths about the host: |x| ≤ 0.5 and |z| ≤ 2, while the zero
        // y extent gives an offset of exactly 0.
        EXPECT_LE(std::fabs(offset.x), 0.5f);
        EXPECT_EQ(offset.y, 0.0f);
        EXPECT_LE(std::fabs(offset.z), 2.0f);
    }
}

// resetParticles gives each of the 200 particles a random age within its lifetime, together with
// the fade and colour an update at that age would give: colour runs linearly from start to end by
// t = time / lifetime, and alpha is that colour's alpha times the fade.
TEST_F(ParticlesTest, ResetLooksLikeARunningEmitter) {
    Emitter* e = addEmitter(200);
    e->startColor = Color4f(1.0f, 0.0f, 0.0f, 1.0f);
    e->endColor = Color4f(0.0f, 0.0f, 1.0f, 0.0f);
    e->resetParticles();
    double youngest = 1e9, oldest = 0.0;
    for (const Particle& p : e->particles) {
        ASSERT_GE(p.time, 0.0);
        ASSERT_LT(p.time, p.lifetime);
        const float t = static_cast<float>(p.time / p.lifetime);
        // 0.1 is the default fade-in time: time 0.05 gives fade 0.5, and time 0.3 gives 1.
        const float fade = std::fmin(static_cast<float>(p.time / 0.1), 1.0f);
        EXPECT_NEAR(p.fade, fade, 1e-6f);
        EXPECT_NEAR(p.color.r, 1.0f - t, 1e-5f);
        EXPECT_NEAR(p.color.b, t, 1e-5f);
        EXPECT_NEAR(p.color.a, (1.0f - t) * fade, 1e-5f);
        // The age is tracked as a fraction of the lifetime, so particles of different lifetimes
        // compare.
        youngest = std::min(youngest, p.time / p.lifetime);
        oldest = std::max(oldest, p.time / p.lifetime);
    }
    // Ages spread over the whole lifetime.
    EXPECT_LT(youngest, 0.05);
    EXPECT_GT(oldest, 0.95);
}

// With lifetime 2, fade-in 0.25 and alpha going from 1 to 0, alpha is (1 − time / 2) × min(time /
// 0.25, 1): after one step 0.9375 × 0.5 = 0.46875, after two 0.875 × 1 = 0.875.
TEST_F(ParticlesTest, FadesInThenOutLinearly) {
    Emitter* e = addPlainEmitter(1);
    e->minLifetime = e->maxLifetime = 2.0;
    e->fadeInTime = 0.25f;
    e->startColor = Color4f(1.0f, 1.0f, 1.0f, 1.0f);
    e->endColor = Color4f(1.0f, 1.0f, 1.0f, 0.0f);
    const Particle& p = e->particles[0];
    // This update emits at time 0, so after k more steps the time is exactly k × 0.125.
    step();
    // Fifteen steps reach 1.875 s, just short of the 2 s lifetime, so the particle is alive at
    // every check.
    for (int k = 1; k <= 15; ++k) {
        step();
        const double time = k * dt;
        const float expected = static_cast<float>((1.0 - time / 2.0) * std::min(time / 0.25, 1.0));
        EXPECT_NEAR(p.color.a, expected, 1e-6f) << "after " << time << " s";
    }
}

// A zero fade-in and a zero lifetime are the divisors in the fade and colour formulas; the checks
// ask only that the update keeps both finite and gives fade 1 for a zero fade-in.
TEST_F(ParticlesTest, DegenerateTimesGiveNoNaN) {
    Emitter* e = addPlainEmitter(1);
    e->fadeInTime = 0.0f;
    step();
    e->particles[0].lifetime = 0.0;  // dies at once; its update must stay finite
    e->particles[0].time = -1.0;     // alive once more, with a zero lifetime
    e->particles[0].lifetime = 0.0;
    // updateParticle is called on its own with the emitter, the particle and the step length, so
    // no emission and no field runs around it.
    system->updateParticle(*e, e->particles[0], dt);
    EXPECT_FALSE(std::isnan(e->particles[0].color.a));
    EXPECT_FALSE(std::isnan(e->particles[0].fade));
    EXPECT_EQ(e->particles[0].fade, 1.0f);
}

TEST_F(ParticlesTest, GravityAndFrictionFollowTheClosedFormOfTheStep) {
    // v(n) = f (v(n-1) + g dt), x(n) = x(n-1) + v(n) dt: with friction f,
    // v(n) = fⁿ v0 + g dt f (1 - fⁿ) / (1 - f), and x(n) = x0 + dt Σ v(k).
    const struct { float friction; } cases[] = {{1.0f}, {0.9f}};
    // Every case rebuilds the fixture, so each one starts from seed 1234 with a fresh host, system
    // and emitter.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.friction);
        TearDown();
        root.clearOwnedObjects();
        SetUp();
        Emitter* e = addPlainEmitter(1);
        // A 100-second lifetime outlasts the 3 seconds of 24 steps, so the particle is never
        // re-emitted during the run.
        e->minLifetime = e->maxLifetime = 100.0;
        e->gravity = Vector3f(0.0f, -9.75f, 0.0f);
        e->airFriction = c.friction;
        step();
        const Particle& p = e->particles[0];
        const Vector3f v0 = p.velocity, x0 = p.position;
        const Vector3f g = e->gravity;
        const int n = 24;
        step(n);
        const double f = c.friction;
        Vector3f expectedVelocity, expectedPosition = x0;
        double sumF = 0.0, sumGeometric = 0.0;  // Σ fᵏ and Σ (1 - fᵏ)
        for (int k = 1; k <= n; ++k) {
            const double fk = std::pow(f, k);
            sumF += fk;
            // gain(k) = f (1 − fᵏ) / (1 − f) is the sum of fʲ for j = 1..k, the factor of g dt in
            // v(k); at f = 1 it is k, the limit of the formula, which would otherwise divide by 0.
            // For f = 0.9, gain(1) = 0.9 and gain(2) = 1.71.
            sumGeometric += f == 1.0 ? k : f * (1.0 - fk) / (1.0 - f);
        }
        const double fn = std::pow(f, n);
        const double gainN = f == 1.0 ? n : f * (1.0 - fn) / (1.0 - f);
        // With f = 1 this is v0 + g × 0.125 × 24, a fall of 29.25 in y after three seconds.
        expectedVelocity = v0 * static_cast<float>(fn) + g * static_cast<float>(dt * gainN);
        expectedPosition =
            x0 + v0 * static_cast<float>(dt * sumF) + g * static_cast<float>(dt * dt * sumGeometric);
        expectNear(p.velocity, expectedVelocity, 1e-4f);
        expectNear(p.position, expectedPosition, 1e-4f);
        // The position step adds v(n) dt, so the position before the last step is x(n) − v(n) dt.
        expectNear(p.previousPosition, expectedPosition - p.velocity * static_cast<float>(dt), 1e-4f);
    }
}

TEST_F(ParticlesTest, FieldsAccelerateAsTheirFormulasSay) {
    Entity* at = fieldEntity(Vector3f(0.0f, 0.0f, 5.0f));
    // Attractor case: the particle at (4, 0, 5) is 4 along +X from the field, so the pull is 2 ×
    // (−4, 0, 0) / 16 = (−0.5, 0, 0), toward the field.
    Attractor attractor(nullptr, at, 2.0f);
    // Deflector case: (0, 0, 9) is 4 above the field, giving 2 × (0, 0, 4) / 16 = (0, 0, 0.5),
    // away from it.
    Deflector deflector(nullptr, at, 2.0f);
    // The 0.5 turns up as the z push in both enabled vortex cases, and at radius 2 the swirl is
    // half of what it is at radius 1.
    Vortex vortex(nullptr, at, 3.0f, 0.5f);
    // Black hole case: 2 × (0, −4, 0) / 16 = (0, −0.5, 0), toward the field, and nothing when
    // disabled.
    BlackHole hole(nullptr, at, 2.0f);
    // Each case gives a field, whether it is switched off, a particle position and the
    // acceleration expected from zero; the attractor and deflector act even when disabled, while
    // the vortex and black hole do not.
    const struct {
        const char* name;
        ForceField* field;
        bool disabled;
        Vector3f particle;
        Vector3f acceleration;
    } cases[] = {
        // strength × d / |d|²: magnitude strength / |d|.
        {"attractor", &attractor, false, Vector3f(4.0f, 0.0f, 5.0f), Vector3f(-0.5f, 0.0f, 0.0f)},
        {"attractor acts when disabled", &attractor, true, Vector3f(0.0f, -2.0f, 5.0f),
         Vector3f(0.0f, 1.0f, 0.0f)},
        {"attractor at its centre stays finite", &attractor, false, Vector3f(0.0f, 0.0f, 5.0f),
         Vector3f(0.0f, 0.0f, 0.0f)},
        {"deflector", &deflector, false, Vector3f(0.0f, 0.0f, 9.0f), Vector3f(0.0f, 0.0f, 0.5f)},
        {"deflector acts when disabled", &deflector, true, Vector3f(0.0f, 0.0f, 9.0f),
         Vector3f(0.0f, 0.0f, 0.5f)},
        // About the field's Z axis through (0, 0, 5): r = (1, 0, 0), r × a = (0, -1, 0),
        // w = (0.75, -0.25, 0); the swirl stays perpendicular to the axis wherever the field is.
        {"vortex", &vortex, false, Vector3f(1.0f, 0.0f, 5.0f), Vector3f(-2.25f, 0.75f, 0.5f)},
        {"vortex off the field's plane", &vortex, false, Vector3f(2.0f, 0.0f, 7.0f),
         Vector3f(-1.125f, 0.375f, 0.5f)},
        {"vortex disabled", &vortex, true, Vector3f(1.0f, 0.0f, 5.0f), Vector3f(0.0f, 0.0f, 0.0f)},
        {"black hole", &hole, false, Vector3f(0.0f, 4.0f, 5.0f), Vector3f(0.0f, -0.5f, 0.0f)},
        {"black hole disabled", &hole, true, Vector3f(0.0f, 4.0f, 5.0f), Vector3f(0.0f, 0.0f, 0.0f)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The flag is set for the case and turned back on afterwards, because the same fields
        // serve several cases.
        c.field->enabled = !c.disabled;
        Particle p;
        p.position = c.particle;
        // Starting from zero makes the result the field's contribution alone.
        p.acceleration = Vector3f(0.0f, 0.0f, 0.0f);
        c.field->affect(p);
        expectNear(p.acceleration, c.acceleration);
        c.field->enabled = true;
    }
}

TEST_F(ParticlesTest, AVortexSwirlsAboutItsAxisWhateverItsEntitysScale) {
    // The axis is a direction: the entity's scale must not change the swirl
    // nor the axial push, and the swirl stays perpendicular to the axis.
    Entity* plain = fieldEntity(Vector3f(0.0f, 0.0f, 5.0f));
    Entity* scaled = fieldEntity(Vector3f(0.0f, 0.0f, 5.0f));
    // updateTransformation carries the scale of 3 into this field's transformation; without it the
    // two vortices would be identical.
    scaled->scale = Vector3f(3.0f, 3.0f, 3.0f);
    scaled->updateTransformation();
    Vortex reference(nullptr, plain, 3.0f, 0.5f);
    Vortex vortex(nullptr, scaled, 3.0f, 0.5f);
    // One point lies in the field's plane, and the other lies off the axis and off that plane.
    for (const Vector3f at : {Vector3f(1.0f, 0.0f, 5.0f), Vector3f(2.0f, -1.0f, 7.0f)}) {
        SCOPED_TRACE(at);
        Particle expected, p;
        expected.position = p.position = at;
        expected.acceleration = p.acceleration = Vector3f(0.0f, 0.0f, 0.0f);
        reference.affect(expected);
        vortex.affect(p);
        expectNear(p.acceleration, expected.acceleration);
    }
}

TEST_F(ParticlesTest, AttractorPullsAParticleThroughTheSystem) {
    Emitter* e = addPlainEmitter(1);
    // Zero speed keeps the particle at the host until the field moves it.
    e->minInitialSpeed = e->maxInitialSpeed = 0.0f;
    // Strength 4 at distance 2 gives 4 × (2, 0, 0) / 4 = (2, 0, 0) by the attractor formula above.
    auto* attractor = new Attractor(nullptr, fieldEntity(host->position + Vector3f(2.0f, 0.0f, 0.0f)), 4.0f);
    system->addForceField(attractor);
    step();
    // The first update only emits and the second applies the field: v = 2 × 0.125 = 0.25, and the
    // particle moves 0.25 × 0.125 = 0.03125 from the host.
    step();
    // a = 4 / 2 toward the field; one step: v = a dt, x = v dt.
    expectNear(e->particles[0].velocity, Vector3f(2.0f * dt, 0.0f, 0.0f));
    expectNear(e->particles[0].position, host->position + Vector3f(2.0f * dt * dt, 0.0f, 0.0f));
    // Removal reports whether the field was registered: true once, and false once it is gone.
    EXPECT_TRUE(system->removeForceField(attractor));
    EXPECT_FALSE(system->removeForceField(attractor));
}

TEST_F(ParticlesTest, ABlackHoleAbsorbsAndTheParticleIsEmittedAgain) {
    Emitter* e = addPlainEmitter(1);
    // The hole sits where the particle will be after its first step.
    auto* hole = new BlackHole(nullptr, fieldEntity(host->position + Vector3f(0.25f, 0.0f, 0.0f)), 1.0f);
    system->addForceField(hole);
    step();
    Particle& p = e->particles[0];
    // Puts the particle 0.005 from the hole's centre, so the next update is the one that absorbs
    // it.
    p.position = hole->entity->position + Vector3f(0.005f, 0.0f, 0.0f);
    step();
    // Absorption kills the particle and zeroes its velocity; the update after that re-emits it at
    // the host.
    EXPECT_FALSE(p.alive());
    EXPECT_EQ(p.velocity, Vector3f(0.0f, 0.0f, 0.0f));
    step();
    EXPECT_TRUE(p.alive());
    EXPECT_EQ(p.time, 0.0);
    expectNear(p.position, host->position);
}

// The two changers differ only in the 2 versus 0 argument. The soft one tints fully at 0.5, half
// at 2 and not at all from 3 on; the hard one tints fully at 0.5 and not at all at 1.5. Red and
// blue always sum to 1, so the colour is mixed toward red by a single weight.
TEST_F(ParticlesTest, AColourChangerTintsWithinItsReach) {
    Entity* at = fieldEntity(Vector3f(0.0f, 0.0f, 0.0f));
    ColorChanger soft(nullptr, at, Color4f(1.0f, 0.0f, 0.0f, 1.0f), 2.0f, 1.0f);
    ColorChanger hard(nullptr, at, Color4f(1.0f, 0.0f, 0.0f, 1.0f), 0.0f, 1.0f);
    const struct {
        ColorChanger* field;
        float distance;
        float red;  // the particle is blue (0, 0, 1)
        bool disabled;
    } cases[] = {
        {&soft, 0.5f, 1.0f, false}, {&soft, 2.0f, 0.5f, false}, {&soft, 3.0f, 0.0f, false},
        {&soft, 9.0f, 0.0f, false}, {&soft, 0.5f, 0.0f, true},  {&hard, 0.5f, 1.0f, false},
        {&hard, 1.5f, 0.0f, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.distance);
        // The disabled case must leave the blue particle as it was.
        c.field->enabled = !c.disabled;
        Particle p;
        p.position = Vector3f(0.0f, c.distance, 0.0f);
        p.color = Color4f(0.0f, 0.0f, 1.0f, 1.0f);
        c.field->affect(p);
        EXPECT_NEAR(p.color.r, c.red, 1e-6f);
        EXPECT_NEAR(p.color.b, 1.0f - c.red, 1e-6f);
    }
}

TEST_F(ParticlesTest, EntitiesKnowWhetherTheyCarryASystem) {
    // The host carries the fixture's system, while an entity given only an emitter does not count.
    EXPECT_TRUE(particles::hasParticleSystem(*host));
    Entity* plain = fieldEntity(Vector3f(0.0f, 0.0f, 0.0f));
    // The emitter is made with no owner and added to no system; only its entity is checked.
    new Emitter(nullptr, plain, 4);
    EXPECT_FALSE(particles::hasParticleSystem(*plain));
}

// Draws 4000 directions and signs from seed 99 and checks that they are unit length and unbiased.
TEST(ParticleRandom, UnitVectorsAreUnitAndSpreadEvenly) {
    particles::seed(99);
    Vector3f sum(0.0f, 0.0f, 0.0f);
    int signs = 0;
    const int n = 4000;
    for (int i = 0; i < n; ++i) {
        const Vector3f v = particles::randomUnitVector();
        ASSERT_NEAR(v.length(), 1.0f, 1e-5f);
        sum += v;
        signs += particles::randomSign() > 0.0f ? 1 : -1;
    }
    // The mean of a uniform direction is 0 (standard error about 1/sqrt(3n)).
    EXPECT_LT((sum / static_cast<float>(n)).length(), 0.05f);
    // A sum of 4000 random ±1 values has a standard deviation of about 63, so 250 allows about
    // four of them.
    EXPECT_LT(std::abs(signs), 250);
}
