/*
 * Keeps an entity's local, absolute and previous matrices in step with its position, rotation and
 * scale, its place in a parent tree and the world it was made in. derivedMatrices computes a full
 * set from a local matrix and a previous one, storeMatrices writes that set and marks that history
 * exists, and each update method chooses which previous matrix to pass. update runs the tweens,
 * then the transformation, then the components, and stops if the entity is deleted on the way. The
 * movement helpers only change position, rotation or scale: the matrices show nothing until the
 * next transformation update.
 */
#include <corvale/graphics/entity.h>

#include <corvale/core/logger.h>
#include <corvale/graphics/entitycomponent.h>
#include <corvale/graphics/material.h>
#include <corvale/graphics/mesh.h>
#include <corvale/graphics/world.h>
#include <corvale/terrain/terrain.h>

#include <ostrel/core/numeric.h>
#include <ostrel/math/transformation.h>
#include <ostrel/math/utils.h>

#include <cmath>

namespace corvale {

using ostrel::Matrix4x4f;
using ostrel::Quaternionf;
using ostrel::Vector3f;

namespace {

Quaternionf axisRotation(int axis, float degrees) {
    return ostrel::quaternion::rotationQuaternion(axis, ostrel::utils::degToRad(degrees));
}

Quaternionf eulerRotation(const Vector3f& degrees) {
    return axisRotation(0, degrees.x) * axisRotation(1, degrees.y) * axisRotation(2, degrees.z);
}

}  // namespace

Entity::Entity(ostrel::Owner* owner) : ostrel::Owner(owner) {
    // An entity whose owner is a World joins that world at once, and the world's matrices become
    // the root of its own.
    if (auto* w = dynamic_cast<World*>(owner)) {
        world = w;
        w->add(this);
    }
}

Entity::~Entity() {
    // Components are owned by their entity and take themselves off its list
    // when deleted: they go while the list is still alive.
    clearOwnedObjects();
    // release then detaches the entity from its parent and its children and deletes its tweens.
    release();
}

bool Entity::isAncestorOrSelf(const Entity* other) const {
    // Walks up through the parents from this entity: adding A's parent as A's child finds it among
    // A's ancestors, so no cycle can form.
    for (const Entity* e = this; e != nullptr; e = e->parent) {
        if (e == other) return true;
    }
    return false;
}

// A null parent only detaches; otherwise addChild does the move from an old parent and the cycle
// check.
void Entity::setParent(Entity* newParent) {
    if (newParent == nullptr) {
        if (parent != nullptr) parent->removeChild(this);
        return;
    }
    newParent->addChild(this);
}

void Entity::addChild(Entity* child) {
    if (child == nullptr) return;
    if (isAncestorOrSelf(child)) {
        logger::logError("Entity.addChild: an entity cannot become a child of itself or of its descendants");
        return;
    }
    // Taken off the old parent first, so that a child is on only one children list.
    if (child->parent != nullptr) child->parent->removeChild(child);
    children.append(child);
    child->parent = this;
}

bool Entity::removeChild(Entity* child) {
    if (child == nullptr) return false;
    // When this entity did not list the child, the child's real parent is cleaned instead; the
    // parent pointer is cleared either way, and the result tells only whether this entity had it.
    const bool found = children.removeFirst(child);
    if (!found && child->parent != nullptr && child->parent != this) {
        child->parent->children.removeFirst(child);
    }
    child->parent = nullptr;
    return found;
}

void Entity::addComponent(EntityComponent* component) {
    components.append(component);
}

bool Entity::removeComponent(EntityComponent* component) {
    return removeEntry(components, component);
}

// A parent's matrices take precedence over the world's, and with neither the absolute matrices are
// the local ones. The inverse composes as the local inverse times the parent inverse, the reverse
// of the forward order. The world box is built from the absolute translation and boxSize alone, so
// rotation and scale do not change it.
Entity::Matrices Entity::derivedMatrices(const Matrix4x4f& local, const Matrix4x4f& previous) const {
    Matrices m;
    m.transformation = local;
    m.prevTransformation = previous;
    m.invTransformation = local.inverse();
    const Matrix4x4f* absolute = nullptr;
    const Matrix4x4f* invAbsolute = nullptr;
    const Matrix4x4f* prevAbsolute = nullptr;
    if (parent != nullptr) {
        absolute = &parent->absoluteTransformation;
        invAbsolute = &parent->invAbsoluteTransformation;
        prevAbsolute = &parent->prevAbsoluteTransformation;
    } else if (world != nullptr) {
        absolute = &world->transformation;
        invAbsolute = &world->invTransformation;
        prevAbsolute = &world->prevTransformation;
    }
    if (absolute != nullptr) {
        // Uses the parent's stored absolute matrices, so they must already be current for this
        // result to be.
        m.absoluteTransformation = *absolute * m.transformation;
        m.invAbsoluteTransformation = m.invTransformation * *invAbsolute;
        m.prevAbsoluteTransformation = *prevAbsolute * m.prevTransformation;
    } else {
        m.absoluteTransformation = m.transformation;
        m.invAbsoluteTransformation = m.invTransformation;
        m.prevAbsoluteTransformation = m.prevTransformation;
    }
    m.worldBoundingBox = ostrel::AABB(ostrel::transformation::translation(m.absoluteTransformation), boxSize);
    return m;
}

void Entity::storeMatrices(const Matrices& m) {
    transformation = m.transformation;
    invTransformation = m.invTransformation;
    absoluteTransformation = m.absoluteTransformation;
    invAbsoluteTransformation = m.invAbsoluteTransformation;
    prevTransformation = m.prevTransformation;
    prevAbsoluteTransformation = m.prevAbsoluteTransformation;
    worldBoundingBox = m.worldBoundingBox;
    hasHistory_ = true;
}

Matrix4x4f Entity::nextTransformation() const {
    return manualTransformation ? transformation
                                : ostrel::transformation::translationRotationScale(position, rotation, scale);
}

void Entity::updateAbsoluteTransformation() {
    // Recomposes the absolute matrices around an unchanged local matrix; without history the
    // previous local is the current one, so the first update has no difference between the two.
    storeMatrices(derivedMatrices(transformation, hasHistory_ ? prevTransformation : transformation));
}

void Entity::updateTransformation() {
    const Matrix4x4f local = nextTransformation();
    // The matrix stored before this call becomes the previous one, so prev lags one update behind;
    // the first update uses local for both.
    storeMatrices(derivedMatrices(local, hasHistory_ ? transformation : local));
}

// The same computation as updateTransformation, but it stores only when a matrix or the box
// differs and returns true when it did. An entity that moved last update and stands still now
// still differs in its previous matrix, so it reports a change once more before it reports none.
bool Entity::updateTransformationIfChanged() {
    const Matrix4x4f local = nextTransformation();
    const Matrices m = derivedMatrices(local, hasHistory_ ? transformation : local);
    const bool same = ostrel::sameBits(m.transformation, transformation) &&
                      ostrel::sameBits(m.invTransformation, invTransformation) &&
                      ostrel::sameBits(m.absoluteTransformation, absoluteTransformation) &&
                      ostrel::sameBits(m.invAbsoluteTransformation, invAbsoluteTransformation) &&
                      ostrel::sameBits(m.prevTransformation, prevTransformation) &&
                      ostrel::sameBits(m.prevAbsoluteTransformation, prevAbsoluteTransformation) &&
                      ostrel::sameBits(m.worldBoundingBox, worldBoundingBox);
    if (same) {
        // Written once, so that what stays put is only read from then on.
        if (!hasHistory_) hasHistory_ = true;
        return false;
    }
    storeMatrices(m);
    return true;
}

void Entity::updateTransformationTopDown() {
    // Parent before children, so that each child composes with its parent's fresh absolute matrix.
    updateTransformation();
    for (std::size_t i = 0; i < children.length(); ++i) children[i]->updateTransformationTopDown();
}

void Entity::updateTransformationBottomUp() {
    // Root first, then down the chain to this entity; siblings and children are not updated.
    if (parent != nullptr) parent->updateTransformationBottomUp();
    updateTransformation();
}

// Saving after the update makes the previous matrices equal the current ones, so the jump carries
// no movement between the old and new places; historyCuts_ counts these cuts.
void Entity::teleport(const Vector3f& newPosition) {
    position = newPosition;
    updateTransformation();
    savePreviousTransformation();
}

void Entity::savePreviousTransformation() {
    prevTransformation = transformation;
    prevAbsoluteTransformation = absoluteTransformation;
    hasHistory_ = true;
    ++historyCuts_;
}

void Entity::update(Time t) {
    // A tween's callback or a component may delete this entity: nothing of it
    // is read afterwards. (The watches are made only where there are calls to
    // watch: most entities have neither tweens nor components.)
    if (tweens.length() != 0) {
        const ostrel::HolderWatch watch(*this);
        // Records made by a callback during this walk start with the next update.
        const std::size_t tweenCount = tweens.length();
        for (std::size_t i = 0; i < tweenCount && i < tweens.length(); ++i) {
            tweens[i]->update(t.delta);
            if (watch.holderGone()) return;
        }
    }
    // After the tweens, so that this update's tween values reach the matrices.
    if (autoUpdateTransformation) updateTransformation();
    if (components.length() == 0) return;
    ostrel::ListWalk walk(*this, components);
    while (EntityComponent* component = walk.next()) component->update(t);
}

void Entity::release() {
    if (parent != nullptr) parent->removeChild(this);
    // Children are left without a parent; they are not deleted.
    for (Entity* child : children) child->parent = nullptr;
    children.free();
    // One by one, so that a walk of the list under way ends with it.
    while (components.length() != 0) removeEntryAt(components, components.length() - 1);
    components.free();
    // Tweens come from memory::New in newTween and are deleted here with it.
    for (Tween* tween : tweens) ostrel::memory::Delete(tween);
    tweens.free();
}

Vector3f Entity::positionAbsolute() const {
    return ostrel::transformation::translation(absoluteTransformation);
}

Quaternionf Entity::rotationAbsolute() const {
    // Composes the local rotations up the parent chain rather than reading the stored matrices, so
    // it includes changes that no update has applied yet; scaleAbsolute works the same way.
    return parent != nullptr ? parent->rotationAbsolute() * rotation : rotation;
}

Vector3f Entity::scaleAbsolute() const {
    return parent != nullptr ? parent->scaleAbsolute() * scale : scale;
}

void Entity::translate(const Vector3f& v) {
    position += v;
}

void Entity::translate(float x, float y, float z) {
    position += Vector3f(x, y, z);
}

// direction reads the stored local matrix, so a move follows the orientation of the last
// transformation update, not rotation changes made since.
void Entity::move(float speed) {
    position += direction() * speed;
}

void Entity::strafe(float speed) {
    position += right() * speed;
}

void Entity::lift(float speed) {
    position += up() * speed;
}

// The negated comparison also lands on the target for a NaN step. From position 0 towards 10, a
// step of 3 moves to 3 and a step of 12 lands on 10; with a distance of 0 nothing changes.
void Entity::moveToward(const Vector3f& target, float step) {
    const Vector3f d = target - position;
    const float distance = d.length();
    if (!(step < distance)) {
        // Landing exactly, not a rounding error short of or beyond the target.
        if (distance > 0.0f) position = target;
        return;
    }
    position += d.normalized() * step;
}

// Replaces the rotation with the product of the x, y and z axis rotations in that order.
void Entity::setRotation(const Vector3f& degrees) {
    rotation = eulerRotation(degrees);
}

void Entity::setRotation(float x, float y, float z) {
    setRotation(Vector3f(x, y, z));
}

void Entity::rotate(const Vector3f& degrees) {
    // Multiplied on the right, so the turn is about the entity's own axes; pitch, turn and roll do
    // the same for one axis each.
    rotation = rotation * eulerRotation(degrees);
}

void Entity::rotate(float x, float y, float z) {
    rotate(Vector3f(x, y, z));
}

void Entity::pitch(float degrees) {
    rotation = rotation * axisRotation(0, degrees);
}

void Entity::turn(float degrees) {
    rotation = rotation * axisRotation(1, degrees);
}

void Entity::roll(float degrees) {
    rotation = rotation * axisRotation(2, degrees);
}

void Entity::addScale(float s) {
    // Adds to the scale rather than multiplying it: addScale(0.5) on a scale of 1 gives 1.5.
    scale += Vector3f(s, s, s);
}

void Entity::addScale(const Vector3f& v) {
    scale += v;
}

void Entity::scaleX(float s) {
    scale.x += s;
}

void Entity::scaleY(float s) {
    scale.y += s;
}

void Entity::scaleZ(float s) {
    scale.z += s;
}

Vector3f Entity::direction() const {
    return ostrel::transformation::forward(transformation);
}

Vector3f Entity::right() const {
    return ostrel::transformation::right(transformation);
}

Vector3f Entity::up() const {
    return ostrel::transformation::up(transformation);
}

Vector3f Entity::directionAbsolute() const {
    return ostrel::transformation::forward(absoluteTransformation);
}

Vector3f Entity::rightAbsolute() const {
    return ostrel::transformation::right(absoluteTransformation);
}

Vector3f Entity::upAbsolute() const {
    return ostrel::transformation::up(absoluteTransformation);
}

Tween* Entity::findFreeTween() {
    for (Tween* tween : tweens) {
        if (!tween->active) return tween;
    }
    return nullptr;
}

// Reuses an inactive tween, so the list grows only to the number of tweens running at once.
Tween* Entity::newTween() {
    if (Tween* free = findFreeTween()) return free;
    Tween* tween = ostrel::memory::New<Tween>();
    tweens.append(tween);
    return tween;
}

Tween* Entity::startTween(TweenType type, std::int32_t valueKind, const float* from, const float* to,
                          std::size_t count, double duration, Easing easing) {
    Tween* tween = newTween();
    *tween = Tween{};
    tween->valueKind = valueKind;
    tween->type = type;
    tween->easing = easing;
    tween->active = true;
    tween->playing = true;
    tween->entity = this;
    tween->duration = duration;
    // count values are copied: 3 for the vector tweens, 1 for opacity.
    for (std::size_t i = 0; i < count; ++i) {
        tween->from[i] = from[i];
        tween->to[i] = to[i];
    }
    return tween;
}

Tween* Entity::tweenPosition(const Vector3f& from, const Vector3f& to, double duration, Easing easing) {
    return startTween(TweenType::position, 1, from.data(), to.data(), 3, duration, easing);
}

Tween* Entity::tweenRotation(const Vector3f& from, const Vector3f& to, double duration, Easing easing) {
    return startTween(TweenType::rotation, 1, from.data(), to.data(), 3, duration, easing);
}

Tween* Entity::tweenScale(const Vector3f& from, const Vector3f& to, double duration, Easing easing) {
    return startTween(TweenType::scale, 1, from.data(), to.data(), 3, duration, easing);
}

Tween* Entity::tweenOpacity(float from, float to, double duration, Easing easing) {
    return startTween(TweenType::opacity, 0, &from, &to, 1, duration, easing);
}

void Entity::fadeIn(double duration, Easing easing) {
    tweenOpacity(0.0f, 1.0f, duration, easing);
}

void Entity::fadeOut(double duration, Easing easing) {
    tweenOpacity(1.0f, 0.0f, duration, easing);
}

ostrel::AABB Entity::boundingBox() const {
    const Mesh* mesh = dynamic_cast<const Mesh*>(drawable);
    // A terrain's mesh gives the box; a drawable that is neither a mesh nor a terrain falls back
    // to worldBoundingBox.
    if (const auto* ground = dynamic_cast<const Terrain*>(drawable); ground != nullptr) mesh = ground->mesh;
    if (mesh == nullptr) return worldBoundingBox;
    // The box that holds the mesh's box carried by the world matrix: its centre
    // is the mesh box's centre transformed, and each half-size the sum of the
    // mesh's half-sizes weighted by the absolute values of a matrix row, so
    // that rotations widen it as they must.
    const Matrix4x4f& m = absoluteTransformation;
    const Vector3f& h = mesh->boundingBox.halfSize;
    Vector3f half;
    for (int r = 0; r < 3; ++r) {
        // A scale of 2 along x on a mesh half-size of (1, 1, 1) gives a half-size of (2, 1, 1).
        half[r] = (std::fabs(m[r]) * h.x + std::fabs(m[r + 4]) * h.y) + std::fabs(m[r + 8]) * h.z;
    }
    return ostrel::AABB(m.transformPoint(mesh->boundingBox.center), half);
}

Shader* Entity::shader() const {
    return material != nullptr ? material->shader : nullptr;
}

void Entity::processEvents() {
    ostrel::ListWalk walk(*this, components);
    while (EntityComponent* component = walk.next()) component->processEvents(true);
}

// Recursive over the whole subtree; show likewise makes every descendant visible, including one
// that was hidden on its own before.
void Entity::hide() {
    visible = false;
    for (std::size_t i = 0; i < children.length(); ++i) children[i]->hide();
}

void Entity::show() {
    visible = true;
    for (std::size_t i = 0; i < children.length(); ++i) children[i]->show();
}

}  // namespace corvale
