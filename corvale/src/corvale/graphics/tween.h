#pragma once
// Tween: one animated property of an entity (position, rotation as Euler
// angles, scale or opacity) running from a start to an end value over a
// duration along an easing curve, once, several times or until stopped, with
// callbacks at the end of each run and of the whole animation. A tween without
// a value (a timer) is a delayed call: its completion callback is the action.
//
// Tweens are plain records kept by their entity and advanced by the entity's
// update at the fixed update rate. Records never move once made, so a pointer
// from Entity::newTween stays valid for the entity's lifetime; but a finished
// record is reused by the next tween made on the same entity, so a pointer to
// a finished tween may come to describe another animation. A record animates
// the entity whose list holds it. A callback may start tweens on any entity
// and delete any entity, the one it runs on too (with its records: the
// entity's update ends there); it must not call release on its own entity.

#include <ostrel/core/delegate.h>

#include <array>
#include <cstdint>
#include <limits>

namespace corvale {

class Entity;
struct Tween;

// What a tween animates. Values not listed here animate nothing.
enum class TweenType : std::int32_t {
    timer = 0,
    position = 1,
    rotation = 2,  // Euler angles in degrees, applied through Entity::setRotation
    scale = 3,
    opacity = 5,
};

// Easing curves. Any value not listed here is linear.
enum class Easing : std::int32_t {
    linear = 0,
    easeInQuad = 1,
    easeOutQuad = 2,
    easeInOutQuad = 3,
    easeInBack = 4,
    easeOutBack = 5,
    easeInOutBack = 6,
    easeOutBounce = 7,
};

// The curve at progress t (0 … 1). The arithmetic of each curve, single or
// double precision, is fixed: results are reproducible to the bit.
float ease(Easing easing, float t) noexcept;

using TweenCallback = ostrel::Delegate<void(Tween* tween)>;

struct Tween {
    static constexpr float nan = std::numeric_limits<float>::quiet_NaN();

    std::int32_t valueKind = 0;  // 1 for vector values, 0 for a float or no value
    TweenType type = TweenType::timer;
    Easing easing = Easing::linear;
    bool active = false;  // in use; inactive records are reused
    Entity* entity = nullptr;
    double duration = std::numeric_limits<double>::quiet_NaN();  // seconds
    double time = 0.0;                                           // seconds into the current run
    std::int32_t loops = 1;                                      // runs; 0 repeats until stopped
    std::int32_t loopsDone = 0;
    bool playing = true;  // advances only while set; clearing it pauses
    std::array<float, 4> from{nan, nan, nan, nan};
    std::array<float, 4> to{nan, nan, nan, nan};
    TweenCallback onLoop;      // after each run but the last
    TweenCallback onComplete;  // once, after the last run

    // Advances by dt seconds (nothing unless active, playing and with an
    // entity). The time beyond the end of a run is dropped.
    void update(double dt);
    // Writes the value at progress t into the entity.
    void apply(float t);
    float ease(float t) const noexcept { return corvale::ease(easing, t); }
};

}  // namespace corvale
