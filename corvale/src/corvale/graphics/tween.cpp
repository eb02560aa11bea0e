#include <corvale/graphics/tween.h>

#include <corvale/graphics/entity.h>

namespace corvale {

namespace {

// Overshoot s of the back curves and s + 1, in single precision.
constexpr float backS = 1.70158f;
constexpr float backS1 = 2.70158f;
// The in-out back curve's constants (about 1.525 s and 1.525 s + 1), exact doubles.
constexpr double inOutBackS = 2.59490966796875;
constexpr double inOutBackS1 = 3.59490966796875;

float easeInOutQuad(float t) noexcept {
    const float u = 2.0f * t;
    const double du = u;
    if (u < 1.0f) return static_cast<float>(0.5 * du * du);
    return static_cast<float>(-0.5 * ((du - 1.0) * ((du - 1.0) - 2.0) - 1.0));
}

float easeInOutBack(float t) noexcept {
    float u = 2.0f * t;
    if (u < 1.0f) {
        const float u2 = u * u;
        return static_cast<float>(0.5 * u2 * (inOutBackS1 * u - inOutBackS));
    }
    u = u - 2.0f;
    const float u2 = u * u;
    return static_cast<float>(0.5 * (u2 * (inOutBackS1 * u + inOutBackS) + 2.0));
}

float easeOutBounce(float t) noexcept {
    const double dt = t;
    if (dt < 1.0 / 2.75) return static_cast<float>(7.5625 * dt * dt);
    double shift, lift;
    if (dt < 2.0 / 2.75) {
        shift = 1.5 / 2.75;
        lift = 0.75;
    } else if (dt < 2.5 / 2.75) {
        shift = 2.25 / 2.75;
        lift = 0.9375;
    } else {
        shift = 2.625 / 2.75;
        lift = 0.984375;
    }
    const double s = static_cast<float>(dt - shift);
    return static_cast<float>(7.5625 * s * s + lift);
}

}  // namespace

float ease(Easing easing, float t) noexcept {
    switch (easing) {
        case Easing::easeInQuad:
            return t * t;
        case Easing::easeOutQuad:
            return -t * (t - 2.0f);
        case Easing::easeInOutQuad:
            return easeInOutQuad(t);
        case Easing::easeInBack:
            return t * t * (backS1 * t - backS);
        case Easing::easeOutBack: {
            const float u = t - 1.0f;
            return u * u * (backS1 * u + backS) + 1.0f;
        }
        case Easing::easeInOutBack:
            return easeInOutBack(t);
        case Easing::easeOutBounce:
            return easeOutBounce(t);
        case Easing::linear:
        default:
            return t;
    }
}

void Tween::update(double dt) {
    if (!active || entity == nullptr || !playing) return;
    time += dt;
    if (time < duration) {
        apply(static_cast<float>(time / duration));
        return;
    }
    time = duration;
    apply(1.0f);
    // A tween repeated until stopped must not overflow its count.
    if (loopsDone < std::numeric_limits<std::int32_t>::max()) loopsDone += 1;
    if (loopsDone == loops) {
        active = false;
        playing = false;
        // The record may be reused by the callback (it is inactive now); it
        // stays in place, so the write after the call lands in a valid record
        // and a reused one starts with 0 runs done anyway. The callback may
        // also delete the entity, and with it this record: then nothing is
        // written.
        if (onComplete) {
            const ostrel::HolderWatch watch(*entity);
            const TweenCallback callback = onComplete;
            callback(this);
            if (watch.holderGone()) return;
        }
        loopsDone = 0;
    } else {
        time = 0.0;
        if (onLoop) onLoop(this);
    }
}

void Tween::apply(float t) {
    const float e = ease(t);
    auto at = [&](std::size_t i) { return from[i] + (to[i] - from[i]) * e; };
    switch (type) {
        case TweenType::position:
            entity->position = ostrel::Vector3f(at(0), at(1), at(2));
            break;
        case TweenType::rotation:
            entity->setRotation(ostrel::Vector3f(at(0), at(1), at(2)));
            break;
        case TweenType::scale:
            entity->scale = ostrel::Vector3f(at(0), at(1), at(2));
            break;
        case TweenType::opacity:
            entity->opacity = at(0);
            break;
        case TweenType::timer:
        default:
            break;
    }
}

}  // namespace corvale
