/*
 * Sorts a world's entities into filtered views and walks them, for one world or a world with
 * sub-worlds. Each group keeps no list of its own: it walks the world's entities in order and
 * tests each with contains, so membership follows an entity's fields at the moment of the walk.
 * Every walk stops at the first non-zero callback result and returns it, or 0. A MultiWorld walks
 * its own entities first and then each sub-world's. Removal goes through the listing, so an entity
 * or world that leaves drops out of the list that holds it.
 */
#include <corvale/graphics/world.h>

#include <corvale/graphics/entity.h>
#include <corvale/graphics/light.h>
#include <corvale/graphics/material.h>

namespace corvale {

namespace {

// Decals and probes are kept out even on the spatial layer, so the spatial groups never hand them
// to the callback.
bool isSpatial(const Entity& e) {
    return e.layer == Entity::spatialLayer && !e.decal && !e.probe;
}

// Written as "not below 1" so that a NaN opacity counts as opaque, and the
// opaque and transparent groups stay exact complements.
bool isOpaque(const Entity& e) {
    const bool transparentMaterial = e.material != nullptr && e.material->isTransparent();
    return !transparentMaterial && !e.transparent && !(e.opacity < 1.0f);
}

}  // namespace

int WorldEntityGroup::forEach(EntityCallback callback) {
    // Walks the whole world forward and hands on only the members, so a member's index in the
    // world is not passed to the callback.
    return world->forEach(
        [&](std::size_t, Entity& entity) { return contains(entity) ? callback(entity) : 0; });
}

bool EntityGroupSpatial::contains(const Entity& e) const {
    return isSpatial(e);
}

bool EntityGroupSpatialOpaque::contains(const Entity& e) const {
    // The flag splits the opaque entities in two: spatialOpaque takes those with opaqueGroup
    // false, spatialOpaqueFlagged those with it true.
    return isSpatial(e) && isOpaque(e) && e.opaqueGroup == flag;
}

bool EntityGroupSpatialTransparent::contains(const Entity& e) const {
    // An entity with opacity 0.5 and no transparent material fails isOpaque, so it lands here and
    // in no opaque group.
    return isSpatial(e) && !isOpaque(e);
}

bool EntityGroupBackground::contains(const Entity& e) const {
    return e.layer == Entity::backgroundLayer;
}

bool EntityGroupForeground::contains(const Entity& e) const {
    return e.layer == Entity::foregroundLayer;
}

bool EntityGroupLights::contains(const Entity& e) const {
    return dynamic_cast<const Light*>(&e) != nullptr;
}

bool EntityGroupSunLights::contains(const Entity& e) const {
    const auto* light = dynamic_cast<const Light*>(&e);
    return light != nullptr && light->type == Light::sunType;
}

bool EntityGroupAreaLights::contains(const Entity& e) const {
    const auto* light = dynamic_cast<const Light*>(&e);
    // Spot lights count as area lights here, together with both area types.
    return light != nullptr && (light->type == Light::areaType || light->type == Light::areaType2 ||
                                light->type == Light::spotType);
}

bool EntityGroupDecals::contains(const Entity& e) const {
    return e.decal;
}

bool EntityGroupProbes::contains(const Entity& e) const {
    return e.probe;
}

World::World(ostrel::Owner* owner) : ostrel::Owner(owner) {
    resetTransformation();
    createGroups();
}

World::~World() {
    // Unlinked first, so that the entities deleted now (while the world is
    // whole) do not search the list one by one as they go.
    unlistAll();
    entities.free();
    clearOwnedObjects();
}

void World::resetTransformation() {
    transformation = ostrel::Matrix4x4f::identity();
    invTransformation = ostrel::Matrix4x4f::identity();
    prevTransformation = ostrel::Matrix4x4f::identity();
}

void World::createGroups() {
    // Only missing groups are made, so a second call leaves the existing ones alone; each group is
    // owned by this world.
    if (spatial == nullptr) spatial = ostrel::memory::New<EntityGroupSpatial>(this, this);
    if (spatialOpaque == nullptr)
        spatialOpaque = ostrel::memory::New<EntityGroupSpatialOpaque>(this, false, this);
    if (spatialOpaqueFlagged == nullptr)
        spatialOpaqueFlagged = ostrel::memory::New<EntityGroupSpatialOpaque>(this, true, this);
    if (spatialTransparent == nullptr)
        spatialTransparent = ostrel::memory::New<EntityGroupSpatialTransparent>(this, this);
    if (background == nullptr) background = ostrel::memory::New<EntityGroupBackground>(this, this);
    if (foreground == nullptr) foreground = ostrel::memory::New<EntityGroupForeground>(this, this);
    if (lights == nullptr) lights = ostrel::memory::New<EntityGroupLights>(this, this);
    if (sunLights == nullptr) sunLights = ostrel::memory::New<EntityGroupSunLights>(this, this);
    if (areaLights == nullptr) areaLights = ostrel::memory::New<EntityGroupAreaLights>(this, this);
    if (decals == nullptr) decals = ostrel::memory::New<EntityGroupDecals>(this, this);
    if (probes == nullptr) probes = ostrel::memory::New<EntityGroupProbes>(this, this);
}

void World::add(Entity* entity) {
    entities.append(entity);
    // Listing links the entity to this world, so forgetListed can later drop it from entities.
    list(entity);
}

void World::remove(Entity* entity) {
    dropEntry(entities, entity);
}

void World::removeEntities(std::span<Entity* const> batch) {
    dropEntries(entities, batch);
}

void World::forgetListed(ostrel::Listed& object) {
    dropListed(entities, object);
}

Entity* World::addEntity(Entity* parent) {
    // The entity is owned by this world; with a null parent it keeps no parent.
    auto* entity = ostrel::memory::New<Entity>(this);
    if (parent != nullptr) entity->setParent(parent);
    return entity;
}

int World::walkEntities(bool reverse, IndexedEntityCallback callback) {
    // A disabled world calls nothing and reports 0.
    if (!enabled) return 0;
    ostrel::ListWalk walk(*this, entities, reverse);
    while (Entity* e = walk.next()) {
        if (const int r = callback(walk.index(), *e)) return r;
    }
    return 0;
}

int World::forEach(IndexedEntityCallback callback) {
    return walkEntities(false, callback);
}

int World::forEach(EntityCallback callback) {
    return walkEntities(false, [&](std::size_t, Entity& e) { return callback(e); });
}

int World::forEachReverse(IndexedEntityCallback callback) {
    return walkEntities(true, callback);
}

int World::forEachReverse(EntityCallback callback) {
    return walkEntities(true, [&](std::size_t, Entity& e) { return callback(e); });
}

std::size_t World::length() const {
    return entities.length();
}

void World::moveEntityToEnd(Entity* entity) {
    // Only the first matching slot is moved; an entity not in the list leaves the order unchanged.
    for (std::size_t i = 0; i < entities.length(); ++i) {
        if (entities[i] == entity) {
            moveEntryToEnd(entities, i);
            return;
        }
    }
}

MultiWorld::~MultiWorld() {
    // Sub-worlds are freed here, before the World destructor frees this world's own entities.
    worlds.free();
}

World* MultiWorld::addWorld(bool enabledWorld) {
    auto* world = ostrel::memory::New<World>(this);
    world->enabled = enabledWorld;
    worlds.append(world);
    // The sub-world is owned by this MultiWorld and listed in it, so that deleting it removes it
    // from worlds.
    list(world);
    return world;
}

void MultiWorld::forgetListed(ostrel::Listed& object) {
    // The object may be an entity or a sub-world, so both lists are searched.
    World::forgetListed(object);
    dropListed(worlds, object);
}

// Own entities first, then every sub-world, while the results stay 0.
// (The walk is told which is its own list, so that it does not dispatch back here.)
template <class Walk>
int MultiWorld::walkAll(Walk walk) {
    if (!enabled) return 0;
    // Begun first, so that it sees this world deleted during the walk of its own entities.
    ostrel::ListWalk subWorlds(*this, worlds);
    if (const int r = walk(static_cast<World&>(*this), true)) return r;
    while (World* world = subWorlds.next()) {
        if (const int r = walk(*world, false)) return r;
    }
    return 0;
}

int MultiWorld::forEach(IndexedEntityCallback callback) {
    // The qualified call walks only this world's own list; a plain virtual call would dispatch
    // back into MultiWorld::forEach and repeat without end. Sub-worlds take the virtual call, so
    // nested MultiWorlds walk their own sub-worlds too.
    return walkAll([&](World& w, bool own) { return own ? w.World::forEach(callback) : w.forEach(callback); });
}

int MultiWorld::forEach(EntityCallback callback) {
    return walkAll([&](World& w, bool own) { return own ? w.World::forEach(callback) : w.forEach(callback); });
}

int MultiWorld::forEachReverse(IndexedEntityCallback callback) {
    return walkAll([&](World& w, bool own) {
        return own ? w.World::forEachReverse(callback) : w.forEachReverse(callback);
    });
}

int MultiWorld::forEachReverse(EntityCallback callback) {
    return walkAll([&](World& w, bool own) {
        return own ? w.World::forEachReverse(callback) : w.forEachReverse(callback);
    });
}

std::size_t MultiWorld::length() const {
    // The count takes in every entity, those of disabled worlds too, though the walks skip
    // disabled worlds.
    std::size_t n = World::length();
    for (const World* world : worlds) n += world->length();
    return n;
}

}  // namespace corvale
