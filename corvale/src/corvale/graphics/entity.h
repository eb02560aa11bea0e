#pragma once
// Entity: the node of the scene graph.
//
// An entity has a position, a rotation and a scale, from which each update
// derives its local matrix (translation × rotation × scale), its world matrix
// (the parent's, else the world's, times the local one) and their inverses; an
// optional drawable and material; a parent and children; components; and the
// tweens that animate it. Everything visible is an entity, and so are cameras
// and lights.
//
// Rules:
// - An entity made with a World as owner is added to that world's list; any
//   other owner puts it in no world. A deleted entity leaves every list that
//   holds it (it is Listed), whether a world owns it or was only given it.
// - Children, components, the drawable and the material are not owned by the
//   entity's hierarchy links: deleting an entity unlinks it from its parent and
//   its children but deletes none of them. Components are owned by the entity
//   they were made for (see EntityComponent). `drawable` and `material` are
//   plain pointers: what they name is deleted after the entities that name it
//   (or once the fields are cleared).
// - update and processEvents call code a game supplies (tween callbacks,
//   components): that code may delete the entity (an effect that removes
//   itself when it ends: its owner's deleteOwnedObject), its components or
//   other entities. A deleted entity is read no more: the call ends there. A
//   component deleted meanwhile is not called again, and the others are each
//   called once, in list order (components added meanwhile wait for the next
//   call). The entity is a ListHolder of its components for this, so that a
//   HolderWatch also tells any caller whether the entity is still there.
// - The world matrices are derived: only updateAbsoluteTransformation writes
//   them (and camera controllers that drive an entity directly). A child
//   updated before its parent in the same update reads the parent's matrices
//   of the previous update.
// - Motion history: the previous matrices are the ones of the previous matrix
//   update, and a renderer draws the motion between the two. An entity that
//   has had no matrix update yet has no history: its first one takes the new
//   matrices as the previous ones too, so an entity made this frame does not
//   move in from the world origin. teleport and savePreviousTransformation
//   cut the history (no motion until the next change), and count the cut in
//   historyCuts(), which a view compares to cut the history of the camera it
//   shows (RenderView).
// - `scale` is the field; addScale, scaleX, scaleY and scaleZ ADD to it
//   (addScale(0.5f) makes an entity of scale 1 one and a half times larger).
// - Rotations from angles take degrees; setRotation(x, y, z) is qX·qY·qZ, so
//   Z acts first; rotate, pitch, turn and roll turn about the entity's own axes.

#include <corvale/core/updateable.h>
#include <corvale/graphics/tween.h>

#include <ostrel/container/array.h>
#include <ostrel/geometry/aabb.h>
#include <ostrel/math/matrix.h>
#include <ostrel/math/quaternion.h>
#include <ostrel/math/vector.h>
#include <ostrel/memory/listed.h>
#include <ostrel/memory/owner.h>

#include <cstdint>

namespace corvale {

class Drawable;
class EntityComponent;
class Material;
struct SkinPose;
class Shader;
class World;

class Entity : public ostrel::Owner, public Updateable, public ostrel::Listed, public ostrel::ListHolder {
public:
    // Layers.
    static constexpr std::int32_t backgroundLayer = 0;
    static constexpr std::int32_t spatialLayer = 1;
    static constexpr std::int32_t foregroundLayer = 2;  // the overlay, drawn in window pixels

    explicit Entity(ostrel::Owner* owner);
    ~Entity() override;

    std::int32_t layer = spatialLayer;
    // 1 flags the entity as terrain for the deferred passes.
    std::int32_t terrain = 0;
    // The simple renderer's spatial passes draw only entities of their own index.
    std::int32_t spatialPassIndex = 0;
    bool visible = true;
    bool castShadow = true;
    // Which of the two opaque groups holds the entity.
    bool opaqueGroup = true;
    bool decal = false;
    bool probe = false;
    // Handed unchanged to the environment-probe pass.
    ostrel::Vector3f probeExtent{1.0f, 1.0f, 1.0f};
    float probeMargin = 0.1f;
    bool probeSwitch = false;
    // Forces the entity into the transparent group whatever its material says.
    bool transparent = false;
    // Multiplies the material's opacity; the opacity tween writes it.
    float opacity = 1.0f;
    // Copied into the graphics state before each draw of the entity.
    float shaderFloatB = 1.0f;
    float shaderFloatA = 1.0f;
    // 1: the pass binds and unbinds the shader's parameters around the draw.
    std::int32_t bindShaderParameters = 1;
    World* world = nullptr;
    Entity* parent = nullptr;
    // Small chunks: most entities have no children, components or tweens.
    ostrel::Array<Entity*, 8> children;
    // Changed through addComponent and removeComponent only (walks are kept on
    // track through them).
    ostrel::Array<EntityComponent*, 8> components;
    // Each record is allocated once and never moves (see Tween).
    ostrel::Array<Tween*, 8> tweens;
    Drawable* drawable = nullptr;
    Material* material = nullptr;
    ostrel::Vector3f position{0.0f, 0.0f, 0.0f};
    ostrel::Quaternionf rotation = ostrel::Quaternionf::identity();
    ostrel::Vector3f scale{1.0f, 1.0f, 1.0f};
    ostrel::Matrix4x4f transformation = ostrel::Matrix4x4f::identity();
    ostrel::Matrix4x4f invTransformation = ostrel::Matrix4x4f::identity();
    ostrel::Matrix4x4f absoluteTransformation = ostrel::Matrix4x4f::identity();
    ostrel::Matrix4x4f invAbsoluteTransformation = ostrel::Matrix4x4f::identity();
    ostrel::Matrix4x4f prevTransformation = ostrel::Matrix4x4f::identity();
    ostrel::Matrix4x4f prevAbsoluteTransformation = ostrel::Matrix4x4f::identity();
    // Half-size of the entity's own bounding box.
    ostrel::Vector3f boxSize{1.0f, 1.0f, 1.0f};
    // When set, updateTransformation leaves `transformation` to the caller.
    bool manualTransformation = false;
    // Copied into the graphics state before each draw and each shadow draw:
    // the pose of a skinned mesh, or none.
    const SkinPose* drawObject = nullptr;
    bool autoUpdateTransformation = true;
    ostrel::AABB worldBoundingBox{position, boxSize};

    // Hierarchy. An entity cannot become its own ancestor: such a request is
    // logged and ignored. setParent(nullptr) detaches.
    void setParent(Entity* newParent);
    void addChild(Entity* child);
    // False when the entity is not a child of this one; its parent link is
    // cleared in either case (and it leaves that other parent's list, so both
    // sides stay in step).
    bool removeChild(Entity* child);
    void addComponent(EntityComponent* component);
    bool removeComponent(EntityComponent* component);

    // Matrices.
    void updateAbsoluteTransformation();
    void updateTransformation();
    // updateTransformation where it changes something: when every matrix and
    // the bounding box would keep their bits, nothing is written, so entities
    // that stay put are only read (threads may share them). Whether it wrote.
    bool updateTransformationIfChanged();
    void updateTransformationTopDown();
    void updateTransformationBottomUp();
    // Moves at once, with no trace of the jump in the previous matrices: the
    // matrices are recomputed and saved as the previous ones, so the motion of
    // the next update starts from the new place.
    void teleport(const ostrel::Vector3f& newPosition);
    // The current matrices become the previous ones (a cut of the history).
    void savePreviousTransformation();
    // How often teleport or savePreviousTransformation cut this entity's
    // history; it only grows (wrapping at 2^32).
    std::uint32_t historyCuts() const noexcept { return historyCuts_; }

    // Tweens, then the matrices (when autoUpdateTransformation), then the
    // components, each in list order.
    void update(Time t) override;
    // Unlinks the parent and the children and frees the lists (the tween
    // records too: not from a tween's own callback).
    void release();

    ostrel::Vector3f positionAbsolute() const;
    ostrel::Quaternionf rotationAbsolute() const;
    ostrel::Vector3f scaleAbsolute() const;

    void translate(const ostrel::Vector3f& v);
    void translate(float x, float y, float z);
    // Along the local Z, X and Y axes of the current local matrix.
    void move(float speed);
    void strafe(float speed);
    void lift(float speed);
    // Moves toward the target by the step, never beyond it.
    void moveToward(const ostrel::Vector3f& target, float step);

    void setRotation(const ostrel::Vector3f& degrees);
    void setRotation(float x, float y, float z);
    void rotate(const ostrel::Vector3f& degrees);
    void rotate(float x, float y, float z);
    void pitch(float degrees);
    void turn(float degrees);
    void roll(float degrees);

    void addScale(float s);
    void addScale(const ostrel::Vector3f& v);
    void scaleX(float s);
    void scaleY(float s);
    void scaleZ(float s);

    // The local Z, X and Y axes (columns 2, 0, 1) of the local and world matrices.
    ostrel::Vector3f direction() const;
    ostrel::Vector3f right() const;
    ostrel::Vector3f up() const;
    ostrel::Vector3f directionAbsolute() const;
    ostrel::Vector3f rightAbsolute() const;
    ostrel::Vector3f upAbsolute() const;

    // The first inactive record, or null.
    Tween* findFreeTween();
    // A free record, or a new blank one.
    Tween* newTween();
    Tween* tweenPosition(const ostrel::Vector3f& from, const ostrel::Vector3f& to, double duration,
                         Easing easing);
    Tween* tweenRotation(const ostrel::Vector3f& from, const ostrel::Vector3f& to, double duration,
                         Easing easing);
    Tween* tweenScale(const ostrel::Vector3f& from, const ostrel::Vector3f& to, double duration,
                      Easing easing);
    Tween* tweenOpacity(float from, float to, double duration, Easing easing);
    void fadeIn(double duration, Easing easing);
    void fadeOut(double duration, Easing easing);

    // The world box of the entity: the box of its mesh (or its terrain's mesh)
    // carried by the world matrix, else worldBoundingBox.
    ostrel::AABB boundingBox() const;

    // Every component, in list order, processes the frame's events (as active).
    void processEvents();

    // The subtree's visibility.
    void hide();
    void show();

    // The material's shader, or null without a material.
    Shader* shader() const;

protected:
    // Components leave the list themselves (EntityComponent's destructor);
    // nothing else is listed.
    void forgetListed(ostrel::Listed&) override {}

private:
    Tween* startTween(TweenType type, std::int32_t valueKind, const float* from, const float* to,
                      std::size_t count, double duration, Easing easing);
    // What a matrix update writes.
    struct Matrices {
        ostrel::Matrix4x4f transformation, invTransformation, absoluteTransformation,
            invAbsoluteTransformation, prevTransformation, prevAbsoluteTransformation;
        ostrel::AABB worldBoundingBox;
    };
    // The matrices that follow from a local matrix and the previous one.
    Matrices derivedMatrices(const ostrel::Matrix4x4f& local, const ostrel::Matrix4x4f& previous) const;
    // The local matrix updateTransformation makes.
    ostrel::Matrix4x4f nextTransformation() const;
    void storeMatrices(const Matrices& m);
    bool isAncestorOrSelf(const Entity* other) const;

    // Set by the first matrix update: until then the previous matrices are
    // not a place the entity has been.
    bool hasHistory_ = false;
    std::uint32_t historyCuts_ = 0;
};

}  // namespace corvale
