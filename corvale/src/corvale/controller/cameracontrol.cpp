/*
 * Drives an entity's matrices from another entity or from the input, and writes them after the
 * entity's own update. PositionSync adds a target's absolute position, scaled per axis, to the
 * entity's own position and makes the entity a root. FirstPersonViewComponent adds mouse and axis
 * deltas to pitch and yaw and rebuilds the rotation every update. FreeviewComponent keeps goal
 * values (target, distance, angles) and current values that close the gap by a smoothing fraction
 * each update, then builds a view matrix and its inverse. Both input-driven components process
 * their events first and stop at once if a handler destroyed them.
 */
#include <corvale/controller/cameracontrol.h>

#include <corvale/core/event.h>
#include <corvale/core/input.h>

#include <ostrel/math/transformation.h>
#include <ostrel/math/utils.h>

#include <algorithm>
#include <cmath>

namespace corvale {

using ostrel::Matrix4x4f;
using ostrel::Quaternionf;
using ostrel::Vector3f;
namespace tf = ostrel::transformation;

namespace {

// The axis index goes straight to rotationQuaternion; this file uses 0 for pitch, 1 for yaw and 2
// for roll, and converts degrees to radians here.
Quaternionf axisRotation(int axis, float degrees) {
    return ostrel::quaternion::rotationQuaternion(axis, ostrel::utils::degToRad(degrees));
}

// The product is translation · rotation · scale, the same order every component here uses to build
// an entity's local matrix.
Matrix4x4f translationRotationScale(const Vector3f& t, const Quaternionf& r, const Vector3f& s) {
    return tf::translationMatrix(t) * r.toMatrix4x4() * tf::scaleMatrix(s);
}

// The entity's absolute matrices are its local ones.
void makeRoot(Entity& e) {
    // Copying the local matrices into the absolute ones treats the entity as a root whatever its
    // parent, so readers of the absolute matrices see exactly what the component wrote.
    e.absoluteTransformation = e.transformation;
    e.invAbsoluteTransformation = e.invTransformation;
    e.prevAbsoluteTransformation = e.prevTransformation;
}

}  // namespace

// ---------------------------------------------------------------- PositionSync

PositionSync::PositionSync(EventManager* eventManager, Entity* entity, Entity* target)
    : EntityComponent(eventManager, entity), target(target) {
    active = true;
    // Following the target from construction on means a deletion of the target clears the field
    // through forgetListed.
    follow(followedTarget_, target);
}

void PositionSync::forgetListed(ostrel::Listed& object) {
    // Clears `target` when the deleted object is the followed one, so the next update sees null
    // and keeps the entity at its own position.
    forgetFollowed(target, followedTarget_, object);
}

void PositionSync::update(Time) {
    if (entity == nullptr) return;
    // Following again on every update picks up a target written straight into the field since the
    // last update.
    follow(followedTarget_, target);
    Vector3f p = entity->position;
    // Worked example: factor (1, 0, 1), target at (5, 3, 2) and own position (0, 1, 0) give (5, 1,
    // 2); entity->position itself is left unchanged.
    if (target != nullptr) p += target->positionAbsolute() * factor;
    entity->transformation = translationRotationScale(p, entity->rotation, entity->scale);
    // The inverse is rebuilt with the matrix so both stay consistent before they are copied into
    // the absolute ones.
    entity->invTransformation = entity->transformation.inverse();
    makeRoot(*entity);
}

// ---------------------------------------------------------------- FirstPersonViewComponent

FirstPersonViewComponent::FirstPersonViewComponent(EventManager* eventManager, Entity* entity)
    : EntityComponent(eventManager, entity) {
    active = true;
    // Recording the mouse now makes the first non-relative delta start from where the pointer is,
    // not from (0, 0).
    recordMouse();
}

void FirstPersonViewComponent::recordMouse() {
    if (EventManager* em = eventManager()) {
        lastMouseX = em->mouseX;
        lastMouseY = em->mouseY;
    }
}

void FirstPersonViewComponent::setMouseLook(bool mode) {
    mouseLook_ = mode;
    // Re-recording on every mode change keeps the next delta from including the movement made
    // while the mode was different.
    recordMouse();
    if (EventManager* em = eventManager()) {
        em->setRelativeMouseMode(mouseLook_ && relativeMouse_);
        if (!mode) em->centerMouse();
    }
}

void FirstPersonViewComponent::setRelativeMouse(bool mode) {
    relativeMouse_ = mode;
    if (EventManager* em = eventManager()) em->setRelativeMouseMode(relativeMouse_ && mouseLook_);
}

void FirstPersonViewComponent::resetView() {
    pitch = 0.0f;
    yaw = 0.0f;
    // Centring only matters outside relative mode, where deltas are measured from the last
    // recorded position; relative mode reads SDL's own deltas.
    if (EventManager* em = eventManager(); em != nullptr && !relativeMouse_) em->centerMouse();
    recordMouse();
}

void FirstPersonViewComponent::moveForward(float speed) {
    // Forward movement subtracts the forward axis because the view looks down -Z; normalising
    // makes `speed` the distance moved per call.
    entity->position -= tf::forward(entity->transformation).normalized() * speed;
}

void FirstPersonViewComponent::moveBack(float speed) {
    entity->position += tf::forward(entity->transformation).normalized() * speed;
}

void FirstPersonViewComponent::strafeRight(float speed) {
    entity->position += tf::right(entity->transformation).normalized() * speed;
}

void FirstPersonViewComponent::strafeLeft(float speed) {
    entity->position -= tf::right(entity->transformation).normalized() * speed;
}

void FirstPersonViewComponent::update(Time) {
    if (entity == nullptr) return;
    // A handler may delete this component or its entity.
    const ostrel::HolderWatch self(*this);
    processEvents(true);
    if (self.holderGone()) return;
    EventManager* em = eventManager();
    if (em != nullptr && mouseLook_ && windowFocused) {
        // Relative mode takes SDL's relative motion; otherwise the delta is measured from the
        // position recorded after the last centring.
        const int dx = relativeMouse_ ? em->mouseRelX : em->mouseX - lastMouseX;
        const int dy = relativeMouse_ ? em->mouseRelY : em->mouseY - lastMouseY;
        const auto axis = [this, em](const char* name) {
            const float value = em->inputManager().getAxis(name);
            // A dead zone: values whose magnitude is below axisThreshold count as 0; with the
            // default threshold 0 every value passes.
            return std::fabs(value) < axisThreshold ? 0.0f : value;
        };
        const float h = axis("horizontal");
        const float v = axis("vertical");
        // Worked example: dy = 10 with mouseSensitivity 0.2 and no axis input lowers pitch by 2
        // degrees; a full "vertical" axis of 1 at axisSpeed 2 lowers it by 2 more.
        pitch -= axisSpeed * v + static_cast<float>(dy) * mouseSensitivity;
        yaw -= axisSpeed * h + static_cast<float>(dx) * mouseSensitivity;
        // Only pitch is clamped (by default to -60..60 degrees); yaw grows without bound.
        pitch = std::clamp(pitch, minPitch, maxPitch);
        if (!relativeMouse_) em->centerMouse();
        // Recording after the centring makes the next delta start from the centre the pointer was
        // just moved to.
        recordMouse();
    }
    // Rebuilt on every update, even without input, so pitch, yaw, roll or baseRotation set
    // directly take effect.
    yawRotation = axisRotation(1, yaw);
    pitchRotation = axisRotation(0, pitch);
    // The order applies roll first, then pitch, then yaw, then the base rotation.
    const Quaternionf q = baseRotation * yawRotation * pitchRotation * axisRotation(2, roll);
    entity->transformation = translationRotationScale(entity->position, q, entity->scale);
    entity->updateAbsoluteTransformation();
    direction = q.rotate(Vector3f(0.0f, 0.0f, 1.0f));
    // These vectors use the yaw alone, so movement along them stays level whatever the pitch.
    flatDirection = yawRotation.rotate(Vector3f(0.0f, 0.0f, 1.0f));
    right = yawRotation.rotate(Vector3f(1.0f, 0.0f, 0.0f));
    up = yawRotation.rotate(Vector3f(0.0f, 1.0f, 0.0f));
}

// ---------------------------------------------------------------- FreeviewComponent

FreeviewComponent::FreeviewComponent(EventManager* eventManager, Entity* entity)
    : EntityComponent(eventManager, entity) {
    active = true;
    // reset also writes the matrices to the entity when there is one; written_ is set again here
    // so it holds the reset camera matrix even without an entity.
    reset();
    written_ = cameraMatrix;
}

void FreeviewComponent::recordMouse() {
    if (EventManager* em = eventManager()) {
        lastMouseX = em->mouseX;
        lastMouseY = em->mouseY;
    }
}

void FreeviewComponent::reset() {
    panSensitivity = 0.1f;
    rotateSensitivity = 1.0f;
    zoomSensitivity = 0.2f;
    targetEntity = nullptr;
    // Goal and current values are set together so a reset jumps without smoothing.
    target = currentTarget = Vector3f(0.0f, 0.0f, 0.0f);
    distance = currentDistance = 20.0f;
    angles = currentAngles = Vector3f(45.0f, 45.0f, 0.0f);
    targetSmoothing = angleSmoothing = distanceSmoothing = 1.0f;
    enabled = panEnabled = rotateEnabled = zoomEnabled = true;
    recordMouse();
    updateTransformation();
}

void FreeviewComponent::updateTransformation() {
    // The rotation applies z, then y, then x.
    rotation = axisRotation(0, currentAngles.x) * axisRotation(1, currentAngles.y) *
               axisRotation(2, currentAngles.z);
    // A world point at -currentTarget maps to (0, 0, -currentDistance), straight ahead of a camera
    // looking down -Z: translating by currentTarget gives the origin, the rotation keeps it there,
    // and the last translation moves it back.
    viewMatrix = tf::translationMatrix(Vector3f(0.0f, 0.0f, -currentDistance)) * rotation.toMatrix4x4() *
                 tf::translationMatrix(currentTarget);
    // The camera matrix is the camera's world pose; position, direction, right and up read its
    // columns.
    cameraMatrix = viewMatrix.inverse();
    if (entity == nullptr) return;
    // The matrix this component wrote last, not the one the entity's own
    // update has just rebuilt from its fields: motion stays continuous.
    entity->prevTransformation = written_;
    entity->transformation = cameraMatrix;
    entity->invTransformation = viewMatrix;
    makeRoot(*entity);
    written_ = cameraMatrix;
}

void FreeviewComponent::setRotation(float x, float y, float z) {
    // Sets both goal and current angles, so the view jumps; setTargetRotation changes only the
    // goal and lets angleSmoothing move towards it.
    angles = currentAngles = Vector3f(x, y, z);
}

void FreeviewComponent::setDefaultRotation() {
    setRotation(30.0f, 45.0f, 0.0f);
}

void FreeviewComponent::setTargetRotation(float x, float y, float z) {
    angles = Vector3f(x, y, z);
}

void FreeviewComponent::rotate(float dx, float dy, float dz) {
    angles += Vector3f(dx, dy, dz);
}

void FreeviewComponent::setTarget(const Vector3f& t) {
    target = currentTarget = t;
}

void FreeviewComponent::setTargetOnly(const Vector3f& t) {
    target = t;
}

// The camera looks at -target: an entity's position is negated, as in update.
void FreeviewComponent::setTargetEntity(Entity* e) {
    // A null entity leaves the target unchanged.
    if (e != nullptr) setTarget(-e->positionAbsolute());
}

void FreeviewComponent::setTargetEntityOnly(Entity* e) {
    if (e != nullptr) setTargetOnly(-e->positionAbsolute());
}

void FreeviewComponent::translateTarget(const Vector3f& v) {
    target += v;
}

void FreeviewComponent::setDistance(float d) {
    distance = currentDistance = d;
}

void FreeviewComponent::setTargetDistance(float d) {
    distance = d;
}

float FreeviewComponent::zoom(float z) {
    // A positive z moves the camera closer; nothing stops the distance at zero.
    distance -= z;
    return distance;
}

Vector3f FreeviewComponent::position() const {
    return tf::translation(cameraMatrix);
}

Vector3f FreeviewComponent::direction() const {
    return tf::forward(cameraMatrix);
}

Vector3f FreeviewComponent::right() const {
    return tf::right(cameraMatrix);
}

Vector3f FreeviewComponent::up() const {
    return tf::up(cameraMatrix);
}

bool FreeviewComponent::screenToGround(int x, int y, int width, int height, float fov, float& groundX,
                                       float& groundZ, bool snap) {
    // A zero or negative size would divide by zero below.
    if (width <= 0 || height <= 0) return false;
    const float aspect = static_cast<float>(width) / static_cast<float>(height);
    const float tanY = std::tan(ostrel::utils::degToRad(fov) * 0.5f);
    const float tanX = tanY * aspect;
    // Pixel to normalised coordinates: x 600 of a width of 800 gives sx 0.5; y 0 gives sy 1, the
    // top of the view.
    const float sx = 2.0f * static_cast<float>(x) / static_cast<float>(width) - 1.0f;
    const float sy = 1.0f - 2.0f * static_cast<float>(y) / static_cast<float>(height);
    // The camera looks down its -Z axis; window rows grow downwards.
    const Vector3f ray = -direction() + right() * (tanX * sx) + up() * (tanY * sy);
    const Vector3f origin = position();
    // t solves origin.y + t·ray.y = 0: a camera at height 10 with ray.y -0.5 gives t = 20.
    const float t = -origin.y / ray.y;
    // A level ray gives an infinite or NaN t and a ray pointing up gives a negative one; both
    // fail, as does ground behind the camera.
    if (!(t > 0.0f) || !std::isfinite(t)) return false;
    const Vector3f hit = origin + ray * t;
    // Snapping rounds down, so -0.3 becomes -1, not 0.
    groundX = snap ? std::floor(hit.x) : hit.x;
    groundZ = snap ? std::floor(hit.z) : hit.z;
    return true;
}

ostrel::Vector2f FreeviewComponent::screenToGround(int x, int y, int width, int height, float fov,
                                                   bool snap) {
    ostrel::Vector2f result;
    // On failure the result is a default-constructed vector rather than the partly filled one.
    if (!screenToGround(x, y, width, height, fov, result.x, result.y, snap)) return ostrel::Vector2f();
    return result;
}

void FreeviewComponent::forgetListed(ostrel::Listed& object) {
    forgetFollowed(targetEntity, followedTarget_, object);
}

void FreeviewComponent::update(Time) {
    if (entity == nullptr) return;
    // A handler may delete this component or its entity.
    const ostrel::HolderWatch self(*this);
    processEvents(true);
    if (self.holderGone()) return;
    follow(followedTarget_, targetEntity);
    // A target entity overwrites both target and currentTarget on every update, so a pan below
    // lasts only until the next update.
    if (targetEntity != nullptr) target = currentTarget = -targetEntity->positionAbsolute();
    EventManager* em = eventManager();
    if (em != nullptr && enabled) {
        // The delta is measured from the position recorded at the end of the previous enabled
        // update or at a left-button press.
        const float dx = static_cast<float>(em->mouseX - lastMouseX);
        const float dy = static_cast<float>(em->mouseY - lastMouseY);
        if (em->mouseButtonPressed[SDL_BUTTON_RIGHT] && panEnabled) {
            // Right drag pans: dragging down (positive dy) moves the target along -up, dragging
            // right moves it along right, each scaled by panSensitivity.
            target += up() * (-dy * panSensitivity) + right() * (dx * panSensitivity);
        } else if (em->mouseButtonPressed[SDL_BUTTON_LEFT]) {
            // Worked example: dx 5, dy 5 with zoomSensitivity 0.2 calls zoom(2) and moves the goal
            // distance 2 units closer.
            if (em->keyPressed[SDL_SCANCODE_LSHIFT] && zoomEnabled)
                zoom((dx + dy) * zoomSensitivity);
            else if (rotateEnabled) {
                angles.x += dy * rotateSensitivity;
                angles.y += dx * rotateSensitivity;
            }
        }
        recordMouse();
    }
    // Each update closes this fraction of the gap: a target 10 away at smoothing 0.5 gives 5, then
    // 7.5, then 8.75.
    currentTarget += (target - currentTarget) * targetSmoothing;
    currentDistance += (distance - currentDistance) * distanceSmoothing;
    currentAngles += (angles - currentAngles) * angleSmoothing;
    updateTransformation();
}

void FreeviewComponent::onMouseButtonDown(int button) {
    // Recording at the press makes a left drag start from the press point.
    if (button == SDL_BUTTON_LEFT) recordMouse();
}

void FreeviewComponent::onMouseWheel(int, int y) {
    // One wheel step up (y = 1) zooms in by zoomSensitivity, 0.2 by default; down zooms out.
    if (enabled && zoomEnabled) zoom(static_cast<float>(y) * zoomSensitivity);
}

}  // namespace corvale
