/*
 * Simulates particles on the CPU and draws each one as a camera-facing quad. Each emitter holds a
 * pool sized at construction whose slots are reused: update advances live particles, applies
 * gravity and the system's force fields, and re-emits dead ones while the emitter is emitting.
 * render then binds one shared quad and draws the live particles of visible emitters with the
 * emitter's material. Emitters and force fields are listed with the system, so a deleted one
 * leaves its list, and walks and draws use watches so that a call that deletes the system, an
 * emitter or a material ends the work there.
 */
#include <corvale/particles/particles.h>

#include <corvale/graphics/globject.h>
#include <corvale/graphics/material.h>
#include <corvale/graphics/mesh.h>
#include <corvale/graphics/shader.h>
#include <corvale/graphics/state.h>

#include <ostrel/math/interpolation.h>
#include <ostrel/math/transformation.h>
#include <ostrel/math/utils.h>

#include <algorithm>
#include <cmath>

namespace corvale {

using ostrel::Color4f;
using ostrel::Matrix4x4f;
using ostrel::Vector3f;
namespace tf = ostrel::transformation;

namespace particles {

// One engine per thread, default-seeded, so sequences repeat from run to run unless seed is
// called; seed affects only the calling thread's engine.
std::mt19937& generator() noexcept {
    thread_local std::mt19937 engine;
    return engine;
}

void seed(std::uint32_t value) noexcept {
    generator().seed(value);
}

float uniform(float a, float b) noexcept {
    return std::uniform_real_distribution<float>(a, b)(generator());
}

double uniform(double a, double b) noexcept {
    return std::uniform_real_distribution<double>(a, b)(generator());
}

float randomSign() noexcept {
    return std::bernoulli_distribution(0.5)(generator()) ? 1.0f : -1.0f;
}

// A uniform z in [−1, 1) and a uniform angle around Z spread directions evenly over the sphere;
// fmax guards the root against a negative argument.
Vector3f randomUnitVector() noexcept {
    const float z = uniform(-1.0f, 1.0f);
    const float angle = uniform(0.0f, static_cast<float>(2.0 * ostrel::utils::pi));
    const float r = std::sqrt(std::fmax(0.0f, 1.0f - z * z));
    return Vector3f(std::cos(angle) * r, std::sin(angle) * r, z);
}

bool hasParticleSystem(const Entity& entity) {
    for (const EntityComponent* component : entity.components)
        if (dynamic_cast<const ParticleSystem*>(component) != nullptr) return true;
    return false;
}

}  // namespace particles

// ---------------------------------------------------------------- Emitter

Emitter::Emitter(EventManager* eventManager, Entity* entity, std::size_t poolSize)
    : EntityComponent(eventManager, entity), particles(poolSize) {}

// A fadeInTime that is zero, negative or NaN means no fade-in; fadeInTime 0.5 at time 0.25 gives
// 0.5, and any time from 0.5 on gives 1.
float Emitter::fadeAt(double time) const noexcept {
    if (!(fadeInTime > 0.0f)) return 1.0f;
    return static_cast<float>(std::clamp(time / fadeInTime, 0.0, 1.0));
}

// Not clamped: a particle aged past its lifetime yields more than 1, and a lifetime that is zero
// or NaN counts as fully aged.
float Emitter::lifeFraction(const Particle& p) noexcept {
    if (!(p.lifetime > 0.0)) return 1.0f;
    return static_cast<float>(p.time / p.lifetime);
}

void Emitter::emit(Particle& p) {
    using particles::uniform;
    // Each axis with a positive box extent gets a random value in [0, extent); other axes stay at
    // the origin.
    Vector3f offset(0.0f, 0.0f, 0.0f);
    for (int axis = 0; axis < 3; ++axis)
        if (emitterBox[axis] > 0.0f) offset[axis] = uniform(0.0f, emitterBox[axis]);
    // Particles start at the entity's absolute position, or at the world origin when there is no
    // entity.
    const Vector3f origin = entity != nullptr ? entity->positionAbsolute() : Vector3f(0.0f, 0.0f, 0.0f);
    p.position = origin + particles::randomUnitVector() * offset;
    p.previousPosition = p.position;

    // When the maximum does not exceed the minimum, the maximum is used as is; lifetime and size
    // below follow the same rule.
    const float speed =
        maxInitialSpeed > minInitialSpeed ? uniform(minInitialSpeed, maxInitialSpeed) : maxInitialSpeed;
    // scatter 0 keeps initialDirection and 1 takes the random direction; the blend is not
    // renormalized, so its length also scales the speed.
    const Vector3f direction =
        ostrel::interpolation::lerp(initialDirection, particles::randomUnitVector(), scatter);
    p.velocity = direction * speed;

    p.lifetime = maxLifetime > minLifetime ? uniform(minLifetime, maxLifetime) : maxLifetime;
    const float size =
        maxSize > minSize ? ostrel::interpolation::lerp(minSize, maxSize, uniform(0.0f, 1.0f)) : maxSize;
    p.scale = Vector3f(size, size, size);
    p.rotation = uniform(0.0f, static_cast<float>(2.0 * ostrel::utils::pi));
    p.rotationDirection = particles::randomSign();

    p.time = 0.0;
    p.active = true;
    p.startColor = startColor;
    p.color = startColor;
    // A new particle starts with zero fade and zero alpha, and updateParticle sets both from its
    // age.
    p.fade = 0.0f;
    p.color.a = 0.0f;
}

void Emitter::resetParticles() {
    for (Particle& p : particles) {
        emit(p);
        // Each particle is placed at a random point in its life, so a reset pool looks already
        // running instead of starting all at once; colour and alpha are set for that age.
        p.time = particles::uniform(0.0, 1.0) * p.lifetime;
        p.fade = fadeAt(p.time);
        const float t = lifeFraction(p);
        p.color = ostrel::interpolation::lerp(startColor, endColor, t);
        p.color.a = ostrel::interpolation::lerp(startColor.a, endColor.a, t) * p.fade;
    }
}

// ---------------------------------------------------------------- force fields

namespace {

// max(|d|, 1e-6)²
float guardedLengthSquared(const Vector3f& d) {
    // The floor keeps a particle exactly at the centre from dividing by zero.
    const float length = std::fmax(d.length(), 1e-6f);
    return length * length;
}

}  // namespace

void Attractor::affect(Particle& p) {
    const Vector3f d = p.position - center();
    // d / |d|² has magnitude 1 / |d|: strength 4 with d = (2, 0, 0) adds (−2, 0, 0), toward the
    // centre.
    p.acceleration += d * (-strength) / guardedLengthSquared(d);
}

void Deflector::affect(Particle& p) {
    const Vector3f d = p.position - center();
    p.acceleration += d * strength / guardedLengthSquared(d);
}

void Vortex::affect(Particle& p) {
    if (!enabled) return;
    const Vector3f c = center();
    // A direction: the entity's scale must not stretch the projection or the push.
    const Vector3f a = tf::forward(entity->transformation).normalized();
    // The particle's foot on the axis through the centre.
    const Vector3f q = c + a * ostrel::vector::dot(p.position - c, a);
    // r is the offset from the axis; the push mixes a quarter of the tangential cross(r, a) into
    // r, and axialStrength adds a constant push along the axis.
    const Vector3f r = p.position - q;
    const float swirl = guardedLengthSquared(r);
    const Vector3f w = ostrel::interpolation::lerp(r, ostrel::vector::cross(r, a), 0.25f);
    p.acceleration += a * axialStrength - w * strength / swirl;
}

void BlackHole::affect(Particle& p) {
    if (!enabled) return;
    const Vector3f d = p.position - center();
    const float length = d.length();
    // Inside the radius the particle is stopped and aged to its lifetime; outside, the pull falls
    // off as 1 / distance, with no distance floor.
    if (length <= radius) {
        p.acceleration = Vector3f(0.0f, 0.0f, 0.0f);
        p.velocity = Vector3f(0.0f, 0.0f, 0.0f);
        p.time = p.lifetime;
        return;
    }
    p.acceleration += d * (-strength) / (length * length);
}

void ColorChanger::affect(Particle& p) {
    if (!enabled) return;
    const float distance = (p.position - center()).length();
    // s is 0 within radius, where the field's colour replaces the particle's, and 1 from radius +
    // falloff on; radius 2, falloff 4 and distance 4 give s = 0.5. Without falloff the edge is
    // sharp.
    const float s = falloff > 0.0f ? std::clamp((distance - radius) / falloff, 0.0f, 1.0f)
                                   : (distance < radius ? 0.0f : 1.0f);
    p.color = ostrel::interpolation::lerp(color, p.color, s);
}

// ---------------------------------------------------------------- ParticleSystem

namespace {

// One particle's quad with the state's shader, unless the system has gone.
void drawQuad(GraphicsState& s, const ostrel::HolderWatch& system) {
    if (s.shader == nullptr || system.holderGone()) return;
    s.shader->bindParameters(&s);
    // Checked again because bindParameters may delete the system; unbindParameters still runs to
    // undo the binding.
    if (!system.holderGone()) gl.glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_INT, nullptr);
    s.shader->unbindParameters(&s);
}

}  // namespace

ParticleSystem::ParticleSystem(EventManager* eventManager, Entity* entity)
    : EntityComponent(eventManager, entity) {
    // Without a live context the quad stays null, and render builds it on first use.
    if (glContextAlive()) makeQuad();
}

void ParticleSystem::makeQuad() {
    quad = new Mesh(this);
    quad->vertices = {Vector3f(-0.5f, -0.5f, 0.0f), Vector3f(0.5f, -0.5f, 0.0f), Vector3f(0.5f, 0.5f, 0.0f),
                      Vector3f(-0.5f, 0.5f, 0.0f)};
    quad->normals.assign(4, Vector3f(0.0f, 0.0f, 1.0f));
    quad->texcoords = {ostrel::Vector2f(0.0f, 0.0f), ostrel::Vector2f(1.0f, 0.0f),
                       ostrel::Vector2f(1.0f, 1.0f), ostrel::Vector2f(0.0f, 1.0f)};
    // Two triangles make six indices, matching the six-element draw in drawQuad.
    quad->indices = {{0, 1, 2}, {0, 2, 3}};
    quad->calcBoundingBox();
    quad->dataReady = true;
    quad->prepareVAO();
}

void ParticleSystem::addEmitter(Emitter* emitter) {
    emitters.append(emitter);
    // Listing lets forgetListed drop the emitter from the list when it is deleted.
    list(emitter);
}

void ParticleSystem::addForceField(ForceField* field) {
    forceFields.append(field);
    list(field);
}

bool ParticleSystem::removeEmitter(Emitter* emitter) {
    return dropEntry(emitters, emitter);
}

bool ParticleSystem::removeForceField(ForceField* field) {
    return dropEntry(forceFields, field);
}

void ParticleSystem::forgetListed(ostrel::Listed& object) {
    dropListed(emitters, object);
    dropListed(forceFields, object);
}

void ParticleSystem::update(Time t) {
    haveParticlesToDraw = false;
    ostrel::ListWalk walk(*this, emitters);
    // Saved and put back at the end, so a nested update restores the walk of the update around it.
    EmitterWalk* outer = emitterWalk_;
    // The walk is the system's current one until it ends; a system deleted
    // during it keeps no pointer to it (g++ sees only the store).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdangling-pointer"
#endif
    emitterWalk_ = &walk;
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
    while (Emitter* emitter = walk.next()) {
        for (Particle& p : emitter->particles) {
            if (p.alive()) {
                haveParticlesToDraw = true;
                updateParticle(*emitter, p, t.delta);
            } else if (emitter->emitting) {
                emitter->emit(p);
            } else {
                // No call ran for this particle, so the stays check is skipped.
                continue;
            }
            // emit and the force fields may have deleted the emitter, or this system.
            if (!walk.stays()) break;
        }
    }
    // Written only while the system still exists.
    if (!walk.holderGone()) emitterWalk_ = outer;
}

void ParticleSystem::updateParticle(Emitter& e, Particle& p, double dt) {
    p.time += dt;
    p.fade = e.fadeAt(p.time);
    const float t = Emitter::lifeFraction(p);
    p.color = ostrel::interpolation::lerp(e.startColor, e.endColor, t);
    const float step = static_cast<float>(dt);
    // A shrinking particle stops at nothing rather than growing back mirrored.
    p.scale += e.scaleStep * step;
    p.scale =
        ostrel::Vector3f(std::max(p.scale.x, 0.0f), std::max(p.scale.y, 0.0f), std::max(p.scale.z, 0.0f));
    p.rotation += e.rotationSpeed * p.rotationDirection * step;
    // Inactive particles still age and change colour, size and rotation, but do not move.
    if (p.active) {
        // Acceleration restarts from gravity each step, so the fields add to a fresh total instead
        // of accumulating across updates.
        p.acceleration = e.gravity;
        ostrel::ListWalk fields(*this, forceFields);
        while (ForceField* field = fields.next()) {
            field->affect(p);
            // Nothing more for a particle whose emitter (or system) affect deleted.
            if (fields.holderGone() || (emitterWalk_ != nullptr && !emitterWalk_->stays())) return;
        }
        // Velocity changes before position, and air friction multiplies it once per update
        // whatever dt is: airFriction 0.99 takes 1% off each update.
        p.velocity += p.acceleration * step;
        p.velocity = p.velocity * e.airFriction;
        // previousPosition keeps the start of this step for the motion vectors in renderParticle.
        p.previousPosition = p.position;
        p.position += p.velocity * step;
    }
    p.color.a = ostrel::interpolation::lerp(e.startColor.a, e.endColor.a, t) * p.fade;
}

void ParticleSystem::render(GraphicsState* state) {
    if (!haveParticlesToDraw) return;
    if (quad == nullptr) makeQuad();
    if (!quad->canRender) return;
    // Read once per render because unbinding a material switches blending off, and renderParticle
    // restores this state after each particle.
    blendOn_ = gl.glIsEnabledi(GL_BLEND, 0) == GL_TRUE;
    if (blendOn_) {
        gl.glGetIntegerv(GL_BLEND_SRC_RGB, &blendFunc_[0]);
        gl.glGetIntegerv(GL_BLEND_DST_RGB, &blendFunc_[1]);
        gl.glGetIntegerv(GL_BLEND_SRC_ALPHA, &blendFunc_[2]);
        gl.glGetIntegerv(GL_BLEND_DST_ALPHA, &blendFunc_[3]);
    }
    gl.glBindVertexArray(quad->vao.name());
    ostrel::ListWalk walk(*this, emitters);
    while (Emitter* emitter = walk.next()) {
        Entity* owner = emitter->entity;
        if (owner == nullptr || !owner->visible) continue;
        // Written onto the entity, where renderParticle reads the material.
        if (emitter->material != nullptr) owner->material = emitter->material;
        for (Particle& p : emitter->particles) {
            if (!p.alive()) continue;
            renderParticle(*emitter, p, state);
            if (!walk.stays()) break;
        }
    }
    gl.glBindVertexArray(0);
}

void ParticleSystem::renderParticle(Emitter& e, Particle& p, GraphicsState* state) {
    // Camera-facing: the view's rotation undone, then the particle's own turn.
    const Matrix4x4f model = tf::translationMatrix(p.position) * state->invViewRotationMatrix *
                             tf::rotationMatrix(2, p.rotation) *
                             tf::scaleMatrix(Vector3f(p.scale.x, p.scale.y, 1.0f));
    GraphicsState s = *state;
    s.modelMatrix = model;
    s.modelViewMatrix = state->viewMatrix * model;
    // With motionVectors, the previous transform is the previous view at the previous position,
    // translation only; without them it uses the current view and position, so the particle shows
    // no motion.
    s.prevModelViewMatrix = motionVectors ? state->prevViewMatrix * tf::translationMatrix(p.previousPosition)
                                          : state->viewMatrix * tf::translationMatrix(p.position);
    Material* material = e.entity != nullptr ? e.entity->material : nullptr;
    // The material's and the shader's calls may delete this system (and its
    // quad), the entity that carries it, and the material with that entity:
    // then nothing more is drawn, a material that is still there is unbound
    // (one that is gone leaves what its unbind would), and the blending is put
    // back from here.
    const ostrel::HolderWatch watch(*this);
    if (material == nullptr) {
        drawQuad(s, watch);
        return;
    }
    const ostrel::HolderWatch materialWatch(*material);
    // Copied to locals because a deleted system takes blendOn_ and blendFunc_ with it.
    const bool blendOn = blendOn_;
    const GLint blendFunc[4] = {blendFunc_[0], blendFunc_[1], blendFunc_[2], blendFunc_[3]};
    material->baseColorFactor = p.color;
    material->bind(&s);
    drawQuad(s, watch);
    if (!materialWatch.holderGone())
        material->unbind(&s);
    else
        Material::clearBinding(&s);
    // Unbinding switches blending off; the next particle blends like this one.
    if (blendOn) {
        // Each blended draw buffer gets the function that was read from buffer 0.
        for (GLuint i = 0; i < Material::blendedDrawBuffers; ++i) {
            gl.glEnablei(GL_BLEND, i);
            gl.glBlendFuncSeparatei(i, static_cast<GLenum>(blendFunc[0]), static_cast<GLenum>(blendFunc[1]),
                                    static_cast<GLenum>(blendFunc[2]), static_cast<GLenum>(blendFunc[3]));
        }
    }
}

}  // namespace corvale
