#pragma once
// Particles: Emitters own fixed pools of particles and give them their start
// values, ForceFields change the particles' acceleration (or colour) near
// their entity, and one ParticleSystem advances every particle of its emitters
// each update and draws the live ones as camera-facing quads.
//
// Rules:
// - Emitters, force fields and the system are components of their entities;
//   the system lists emitters and fields without owning them, and one that is
//   deleted leaves the system (they are Listed), also while the system walks
//   them: an emit or affect override, or a material or shader bound for a
//   particle, may delete emitters, fields, the system or its entity (then the
//   entity's update, or the particle pass, goes on with the next entity). A
//   material deleted with that entity is not unbound. An emitter's material is
//   a plain pointer: it is deleted after the emitter, or with the entity that
//   owns both.
// - A pool never grows or moves after construction. A particle is alive while
//   lifetime > time; a dead one is emitted again at the next update while its
//   emitter is emitting, else it stays in the pool, neither updated nor drawn.
// - Random draws come from this thread's Mersenne Twister (particles::seed
//   makes a run repeatable).
// - Air friction is a factor per update, not per second.
// - Degenerate settings never make NaN: a lifetime of 0 counts as over (t = 1),
//   a fade-in time of 0 as faded in, a colour changer's falloff of 0 as a hard
//   edge at its radius.
// - The system draws only with a shader in the state (the particle pass sets
//   it); each particle binds its emitter's material (when there is one, it
//   becomes the entity's material) with the particle's colour as base colour.
//   The blending in force when render starts is in force for every particle.

#include <corvale/core/gl_loader.h>
#include <corvale/graphics/entitycomponent.h>

#include <ostrel/container/array.h>
#include <ostrel/image/color.h>
#include <ostrel/math/vector.h>
#include <ostrel/memory/listed.h>

#include <cstdint>
#include <random>
#include <vector>

namespace corvale {

class Material;
class Mesh;

struct Particle {
    ostrel::Color4f startColor{1.0f, 1.0f, 1.0f, 1.0f};
    ostrel::Color4f color{1.0f, 1.0f, 1.0f, 1.0f};
    ostrel::Vector3f position{0.0f, 0.0f, 0.0f};
    ostrel::Vector3f previousPosition{0.0f, 0.0f, 0.0f};
    ostrel::Vector3f acceleration{0.0f, 0.0f, 0.0f};
    ostrel::Vector3f velocity{0.0f, 0.0f, 0.0f};
    ostrel::Vector3f scale{1.0f, 1.0f, 1.0f};
    float rotation = 0.0f;           // about the view axis, radians
    float rotationDirection = 1.0f;  // 1 or -1
    float fade = 0.0f;               // fade-in factor 0..1
    double lifetime = 0.0;           // seconds
    double time = 0.0;               // age in seconds
    bool active = false;             // integrate the motion

    bool alive() const noexcept { return lifetime > time; }
};

namespace particles {

// This thread's generator.
std::mt19937& generator() noexcept;
void seed(std::uint32_t value) noexcept;
float uniform(float a, float b) noexcept;
double uniform(double a, double b) noexcept;
// 1 or -1, equally likely.
float randomSign() noexcept;
// z uniform in [-1, 1], a uniform direction in the plane for x and y scaled by sqrt(1 - z²).
ostrel::Vector3f randomUnitVector() noexcept;

// Whether one of the entity's components is a ParticleSystem.
bool hasParticleSystem(const Entity& entity);

}  // namespace particles

class Emitter : public EntityComponent, public ostrel::Listed {
public:
    // A pool of poolSize particles, all dead, so the first update emits them.
    Emitter(EventManager* eventManager, Entity* entity, std::size_t poolSize);

    std::vector<Particle> particles;
    double minLifetime = 1.0;
    double maxLifetime = 3.0;
    float minSize = 0.25f;
    float maxSize = 1.0f;
    ostrel::Vector3f scaleStep{0.0f, 0.0f, 0.0f};  // per second
    float rotationSpeed = 0.0f;                    // radians per second
    ostrel::Vector3f emitterBox{0.0f, 0.0f, 0.0f};
    float minInitialSpeed = 1.0f;
    float maxInitialSpeed = 5.0f;
    ostrel::Vector3f initialDirection{0.0f, 1.0f, 0.0f};
    // 0: always initialDirection; 1: a fully random direction.
    float scatter = 1.0f;
    ostrel::Color4f startColor{1.0f, 1.0f, 1.0f, 1.0f};
    ostrel::Color4f endColor{1.0f, 1.0f, 1.0f, 0.0f};
    float airFriction = 0.98f;
    bool emitting = true;
    Material* material = nullptr;
    float fadeInTime = 0.1f;
    ostrel::Vector3f gravity{0.0f, 0.0f, 0.0f};

    // Every particle emitted and aged at random, as if the emitter had been running.
    virtual void resetParticles();
    virtual void emit(Particle& p);

    // The fade-in factor and the lifetime fraction of an age (guarded as above).
    float fadeAt(double time) const noexcept;
    static float lifeFraction(const Particle& p) noexcept;
};

class ForceField : public EntityComponent, public ostrel::Listed {
public:
    using EntityComponent::EntityComponent;

    bool enabled = true;

    virtual void affect(Particle& p) = 0;

protected:
    // The field's centre: its entity's own position.
    ostrel::Vector3f center() const { return entity->position; }
};

// Pulls with strength / distance (Attractor and Deflector act even when disabled).
class Attractor : public ForceField {
public:
    Attractor(EventManager* eventManager, Entity* entity, float strength)
        : ForceField(eventManager, entity), strength(strength) {}
    float strength;
    void affect(Particle& p) override;
};

// Pushes with strength / distance.
class Deflector : public ForceField {
public:
    Deflector(EventManager* eventManager, Entity* entity, float strength)
        : ForceField(eventManager, entity), strength(strength) {}
    float strength;
    void affect(Particle& p) override;
};

// Swirls about the direction of the entity's local Z axis (its scale aside) through
// its position and pushes along it.
class Vortex : public ForceField {
public:
    Vortex(EventManager* eventManager, Entity* entity, float strength, float axialStrength)
        : ForceField(eventManager, entity), strength(strength), axialStrength(axialStrength) {}
    float strength;
    float axialStrength;
    void affect(Particle& p) override;
};

// Pulls with strength / distance and kills what comes within radius.
class BlackHole : public ForceField {
public:
    BlackHole(EventManager* eventManager, Entity* entity, float strength, float radius = 0.01f)
        : ForceField(eventManager, entity), strength(strength), radius(radius) {}
    float strength;
    float radius;
    void affect(Particle& p) override;
};

// Tints particles: fully within radius, blending out over falloff beyond it.
class ColorChanger : public ForceField {
public:
    ColorChanger(EventManager* eventManager, Entity* entity, ostrel::Color4f color, float falloff,
                 float radius)
        : ForceField(eventManager, entity), color(color), falloff(falloff), radius(radius) {}
    ostrel::Color4f color;
    float falloff;
    float radius;
    void affect(Particle& p) override;
};

class ParticleSystem : public EntityComponent {
public:
    // With a current OpenGL context the quad is made at once, else at the first render.
    ParticleSystem(EventManager* eventManager, Entity* entity);

    ostrel::Array<Emitter*> emitters;
    ostrel::Array<ForceField*> forceFields;
    // The unit quad, centred, facing +Z (Mesh layout, 6 indices); owned.
    Mesh* quad = nullptr;
    bool haveParticlesToDraw = false;
    bool motionVectors = true;

    virtual void addEmitter(Emitter* emitter);
    virtual void addForceField(ForceField* field);
    virtual void updateParticle(Emitter& emitter, Particle& p, double dt);
    virtual void renderParticle(Emitter& emitter, Particle& p, GraphicsState* state);
    // Takes an emitter or a field off the lists (false when it was not listed).
    bool removeEmitter(Emitter* emitter);
    bool removeForceField(ForceField* field);

    void update(Time t) override;
    void render(GraphicsState* state) override;

protected:
    void forgetListed(ostrel::Listed& object) override;

private:
    using EmitterWalk = ostrel::ListWalk<Emitter, 32>;

    void makeQuad();
    // The update's walk over the emitters, which tells updateParticle whether
    // the particle's emitter is still there after each force field.
    EmitterWalk* emitterWalk_ = nullptr;
    // The blending in force when render started, put back after each particle.
    bool blendOn_ = false;
    GLint blendFunc_[4] = {GL_ONE, GL_ZERO, GL_ONE, GL_ZERO};
};

}  // namespace corvale
