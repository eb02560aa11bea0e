#pragma once
// World: the list of a scene's entities and its filtered views, the entity
// groups, one per kind of drawing work (spatial, opaque, transparent,
// background, foreground, lights, decals, probes). Renderers keep no lists of
// their own: each pass walks one group every frame.
//
// Rules:
// - The list is in insertion order, which is the painter's order of the
//   overlay (later entities on top); moveEntityToEnd brings one to the top.
// - The list does not own the entities; entities made with the world as owner
//   are owned (and deleted) by it through the ownership tree. A deleted entity
//   leaves the list, whoever owned it (the world is its ListHolder).
// - While `enabled` is clear every walk, of the world or of a group, visits
//   nothing; length still counts.
// - Group membership is computed from the entity's fields during each walk;
//   nothing is cached. Hidden entities are members (visibility is the pass's
//   test, not the group's).
// - A walk visits the entities that were in the list when it began and are
//   still in it when their turn comes, each once. A callback may add entities
//   (visited from the next walk on), remove or delete them (never visited
//   afterwards), move them to the end (one the walk has not visited yet it
//   visits after all the others, reversed walks too), or delete the world (the
//   walk ends there).
//
// MultiWorld is a world that also walks further worlds, after its own list; a
// sub-world deleted early (through deleteOwnedObject), during a walk too,
// leaves it.

#include <ostrel/container/array.h>
#include <ostrel/core/delegate.h>
#include <ostrel/math/matrix.h>
#include <ostrel/memory/listed.h>
#include <ostrel/memory/owner.h>

#include <cstddef>
#include <span>

namespace corvale {

class Entity;
class World;

using EntityCallback = ostrel::FunctionRef<int(Entity& entity)>;
using IndexedEntityCallback = ostrel::FunctionRef<int(std::size_t index, Entity& entity)>;

// A filtered walk: the callback runs for every member in the world's order; the
// first non-zero result ends the walk and is returned (0 when it completes).
class EntityGroup {
public:
    virtual int forEach(EntityCallback callback) = 0;

protected:
    ~EntityGroup() = default;
};

// The groups of a world: a membership test over the world's indexed walk.
class WorldEntityGroup : public ostrel::Owner, public EntityGroup {
public:
    WorldEntityGroup(World* world, ostrel::Owner* owner) : ostrel::Owner(owner), world(world) {}

    World* world;

    int forEach(EntityCallback callback) override;
    virtual bool contains(const Entity& entity) const = 0;
};

// Layer 1, neither decal nor probe.
class EntityGroupSpatial : public WorldEntityGroup {
public:
    using WorldEntityGroup::WorldEntityGroup;
    bool contains(const Entity& entity) const override;
};

// Spatial, opaque (no transparent material, `transparent` clear, opacity not
// below 1) and with `opaqueGroup` equal to the group's flag.
class EntityGroupSpatialOpaque : public WorldEntityGroup {
public:
    EntityGroupSpatialOpaque(World* world, bool flag, ostrel::Owner* owner)
        : WorldEntityGroup(world, owner), flag(flag) {}

    bool flag;
    bool contains(const Entity& entity) const override;
};

// Spatial and not opaque: exactly the spatial entities in neither opaque group.
class EntityGroupSpatialTransparent : public WorldEntityGroup {
public:
    using WorldEntityGroup::WorldEntityGroup;
    bool contains(const Entity& entity) const override;
};

// Layer 0.
class EntityGroupBackground : public WorldEntityGroup {
public:
    using WorldEntityGroup::WorldEntityGroup;
    bool contains(const Entity& entity) const override;
};

// Layer 2: the overlay entities.
class EntityGroupForeground : public WorldEntityGroup {
public:
    using WorldEntityGroup::WorldEntityGroup;
    bool contains(const Entity& entity) const override;
};

// Every Light.
class EntityGroupLights : public WorldEntityGroup {
public:
    using WorldEntityGroup::WorldEntityGroup;
    bool contains(const Entity& entity) const override;
};

// Lights of the sun type.
class EntityGroupSunLights : public WorldEntityGroup {
public:
    using WorldEntityGroup::WorldEntityGroup;
    bool contains(const Entity& entity) const override;
};

// Lights of the area and spot types.
class EntityGroupAreaLights : public WorldEntityGroup {
public:
    using WorldEntityGroup::WorldEntityGroup;
    bool contains(const Entity& entity) const override;
};

// `decal` set, on any layer.
class EntityGroupDecals : public WorldEntityGroup {
public:
    using WorldEntityGroup::WorldEntityGroup;
    bool contains(const Entity& entity) const override;
};

// `probe` set, on any layer.
class EntityGroupProbes : public WorldEntityGroup {
public:
    using WorldEntityGroup::WorldEntityGroup;
    bool contains(const Entity& entity) const override;
};

class World : public ostrel::Owner, public ostrel::ListHolder, public ostrel::Listed {
public:
    explicit World(ostrel::Owner* owner);
    ~World() override;

    bool enabled = true;
    // Stand in for the parent matrices of every root entity.
    ostrel::Matrix4x4f transformation = ostrel::Matrix4x4f::identity();
    ostrel::Matrix4x4f invTransformation = ostrel::Matrix4x4f::identity();
    ostrel::Matrix4x4f prevTransformation = ostrel::Matrix4x4f::identity();
    ostrel::Array<Entity*> entities;

    EntityGroupSpatial* spatial = nullptr;
    EntityGroupSpatialOpaque* spatialOpaque = nullptr;         // flag false
    EntityGroupSpatialOpaque* spatialOpaqueFlagged = nullptr;  // flag true
    EntityGroupSpatialTransparent* spatialTransparent = nullptr;
    EntityGroupBackground* background = nullptr;
    EntityGroupForeground* foreground = nullptr;
    EntityGroupLights* lights = nullptr;
    EntityGroupSunLights* sunLights = nullptr;
    EntityGroupAreaLights* areaLights = nullptr;
    EntityGroupDecals* decals = nullptr;
    EntityGroupProbes* probes = nullptr;

    virtual void resetTransformation();
    // Creates each group that is still missing, owned by the world.
    virtual void createGroups();
    // Appends (no duplicate check); the Entity constructor calls it.
    virtual void add(Entity* entity);
    // Removes the first occurrence, if any; the entity is not deleted.
    virtual void remove(Entity* entity);
    // Removes the first occurrence of each entity, as remove does one by one.
    // Entities that stand in the list in the order given (a model added in one
    // go) are found in one pass over the list, not one search each.
    void removeEntities(std::span<Entity* const> batch);
    // A new entity owned by the world, under the parent when one is given.
    virtual Entity* addEntity(Entity* parent = nullptr);
    virtual int forEach(IndexedEntityCallback callback);
    virtual int forEach(EntityCallback callback);
    virtual int forEachReverse(IndexedEntityCallback callback);
    virtual int forEachReverse(EntityCallback callback);
    virtual std::size_t length() const;
    // Moves a listed entity to the end (drawn last, on top); nothing when absent.
    // A walk in progress that has not reached it yet reaches it last.
    virtual void moveEntityToEnd(Entity* entity);

protected:
    void forgetListed(ostrel::Listed& object) override;

private:
    int walkEntities(bool reverse, IndexedEntityCallback callback);
};

// A world that also holds further worlds. Every walk visits its own entities
// first, then each sub-world in the order they were added (each in its own
// order, reversed by the reverse walks); length counts them all.
class MultiWorld : public World {
public:
    explicit MultiWorld(ostrel::Owner* owner) : World(owner) {}
    ~MultiWorld() override;

    // The sub-worlds, owned by this world.
    ostrel::Array<World*> worlds;

    virtual World* addWorld(bool enabled);
    int forEach(IndexedEntityCallback callback) override;
    int forEach(EntityCallback callback) override;
    int forEachReverse(IndexedEntityCallback callback) override;
    int forEachReverse(EntityCallback callback) override;
    std::size_t length() const override;

protected:
    void forgetListed(ostrel::Listed& object) override;

private:
    template <class Walk>
    int walkAll(Walk walk);
};

}  // namespace corvale
