#pragma once
// Components that drive an entity, normally a camera, from another entity or
// from the input: PositionSync follows a target's position, FirstPersonView-
// Component turns a first-person view with the mouse and the "horizontal" and
// "vertical" input axes, FreeviewComponent orbits a target point with the
// mouse (right drag pans, left drag rotates, Shift + left drag and the wheel
// zoom) and smooths every change.
//
// Rules:
// - They run in their entity's update, after its tweens and its own matrices,
//   and then write the entity's matrices themselves. They start active.
// - Without an event manager a component gets no input: the views then change
//   only through their operations.
// - Angles are in degrees, field-of-view angles too.
// - The first-person `direction` is the view's local +Z (the camera looks down
//   -Z, so it points backwards), and moveForward goes along -Z; `up`, `right`
//   and `flatDirection` follow the yaw alone.
// - A freeview camera looks at -currentTarget from currentDistance away;
//   setTargetEntity and the target entity both aim it at the entity itself.
// - The target entities (PositionSync::target, FreeviewComponent::targetEntity)
//   are followed (entities are Listed): a target deleted while a component
//   names it leaves the field null (read from the component's next update on),
//   and the component keeps the entity where it is. A target written into the
//   field must still be there at the next update, which starts following it.

#include <corvale/graphics/entitycomponent.h>

#include <ostrel/math/matrix.h>
#include <ostrel/math/quaternion.h>
#include <ostrel/math/vector.h>

namespace corvale {

class PositionSync : public EntityComponent {
public:
    PositionSync(EventManager* eventManager, Entity* entity, Entity* target = nullptr);

    Entity* target;
    // 1 on an axis follows the target there; 0 keeps only the entity's own position.
    ostrel::Vector3f factor{1.0f, 1.0f, 1.0f};

    // Places the entity at target ⊙ factor + its own position, as a root.
    void update(Time t) override;

protected:
    void forgetListed(ostrel::Listed& object) override;

private:
    Entity* followedTarget_ = nullptr;
};

class FirstPersonViewComponent : public EntityComponent {
public:
    FirstPersonViewComponent(EventManager* eventManager, Entity* entity);

    bool windowFocused = true;
    float mouseSensitivity = 0.2f;
    float axisSpeed = 2.0f;
    float axisThreshold = 0.0f;
    float maxPitch = 60.0f;
    float minPitch = -60.0f;
    int lastMouseX = 0;
    int lastMouseY = 0;
    float pitch = 0.0f;
    float yaw = 0.0f;
    float roll = 0.0f;
    ostrel::Quaternionf pitchRotation = ostrel::Quaternionf::identity();
    ostrel::Quaternionf yawRotation = ostrel::Quaternionf::identity();
    ostrel::Quaternionf baseRotation = ostrel::Quaternionf::identity();
    ostrel::Vector3f direction{0.0f, 0.0f, 1.0f};
    ostrel::Vector3f flatDirection{0.0f, 0.0f, 1.0f};
    ostrel::Vector3f right{1.0f, 0.0f, 0.0f};
    ostrel::Vector3f up{0.0f, 1.0f, 0.0f};

    // Relative mouse mode is on exactly while both mouse look and relative mouse are.
    virtual void setMouseLook(bool mode);
    virtual bool mouseLook() const { return mouseLook_; }
    virtual void setRelativeMouse(bool mode);
    virtual bool relativeMouse() const { return relativeMouse_; }
    virtual void resetView();
    virtual void moveForward(float speed);
    virtual void moveBack(float speed);
    virtual void strafeRight(float speed);
    virtual void strafeLeft(float speed);

    void update(Time t) override;
    void onFocusLoss() override { windowFocused = false; }
    void onFocusGain() override { windowFocused = true; }

private:
    void recordMouse();
    bool mouseLook_ = true;
    bool relativeMouse_ = true;
};

class FreeviewComponent : public EntityComponent {
public:
    // Starts reset (and its matrices written to the entity).
    FreeviewComponent(EventManager* eventManager, Entity* entity);

    int lastMouseX = 0;
    int lastMouseY = 0;
    float panSensitivity = 0.1f;
    float rotateSensitivity = 1.0f;
    float zoomSensitivity = 0.2f;
    Entity* targetEntity = nullptr;
    ostrel::Vector3f target{0.0f, 0.0f, 0.0f};
    ostrel::Vector3f currentTarget{0.0f, 0.0f, 0.0f};
    float distance = 20.0f;
    float currentDistance = 20.0f;
    ostrel::Vector3f angles{45.0f, 45.0f, 0.0f};
    ostrel::Vector3f currentAngles{45.0f, 45.0f, 0.0f};
    // 1: the current values follow at once; 0.5 halves the gap every update.
    float targetSmoothing = 1.0f;
    float angleSmoothing = 1.0f;
    float distanceSmoothing = 1.0f;
    ostrel::Quaternionf rotation = ostrel::Quaternionf::identity();
    ostrel::Matrix4x4f cameraMatrix = ostrel::Matrix4x4f::identity();
    ostrel::Matrix4x4f viewMatrix = ostrel::Matrix4x4f::identity();
    bool enabled = true;
    bool panEnabled = true;
    bool rotateEnabled = true;
    bool zoomEnabled = true;

    virtual void reset();
    virtual void updateTransformation();
    virtual void setRotation(float x, float y, float z);
    virtual void setDefaultRotation();
    virtual void setTargetRotation(float x, float y, float z);
    virtual void rotate(float dx, float dy, float dz);
    virtual void setTarget(const ostrel::Vector3f& t);
    virtual void setTargetOnly(const ostrel::Vector3f& t);
    virtual void setTargetEntity(Entity* e);
    virtual void setTargetEntityOnly(Entity* e);
    virtual void translateTarget(const ostrel::Vector3f& v);
    virtual void setDistance(float d);
    virtual void setTargetDistance(float d);
    // The new distance (it may pass through the target and become negative).
    virtual float zoom(float z);
    virtual ostrel::Vector3f position() const;
    virtual ostrel::Vector3f direction() const;
    virtual ostrel::Vector3f right() const;
    virtual ostrel::Vector3f up() const;
    // The point of the ground plane y = 0 seen at window pixel (x, y) of a
    // width × height view with a vertical field of view fov (degrees), as (x, z),
    // each rounded down when snap is set. False (the outputs untouched) when
    // that line of sight does not reach the ground in front of the camera.
    virtual bool screenToGround(int x, int y, int width, int height, float fov, float& groundX,
                                float& groundZ, bool snap);
    // The same; NaN coordinates when the ground is not in sight.
    virtual ostrel::Vector2f screenToGround(int x, int y, int width, int height, float fov, bool snap);

    void update(Time t) override;
    void onMouseButtonDown(int button) override;
    void onMouseWheel(int x, int y) override;

protected:
    void forgetListed(ostrel::Listed& object) override;

private:
    void recordMouse();
    // The camera matrix written to the entity by the update before.
    ostrel::Matrix4x4f written_ = ostrel::Matrix4x4f::identity();
    Entity* followedTarget_ = nullptr;
};

}  // namespace corvale
