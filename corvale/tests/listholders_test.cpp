// Holders that list objects they do not own: worlds (entities, sub-worlds),
// the collision world (colliders), the particle system (emitters, force
// fields), the open-world manager (chunks), and entities (their components,
// and what their components walk). Each row gives a holder with three listed
// objects, numbered in the order a run of the holder reaches them, and what
// deletes each. The rows delete one object before a run, delete the holder
// first, or delete one object or the holder while the holder walks them; the
// sanitizers watch for a holder that still reads a deleted object, and for a
// walk that reads its deleted holder. The entity rows run the way a scene
// does: a walk of the world that updates every entity.

#include <corvale/collision/collision.h>
#include <corvale/graphics/entity.h>
#include <corvale/graphics/entitycomponent.h>
#include <corvale/graphics/light.h>
#include <corvale/graphics/world.h>
#include <corvale/openworld/openworld.h>
#include <corvale/particles/particles.h>

#include <ostrel/memory/owner.h>

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <vector>

using namespace corvale;
using ostrel::Vector3f;

namespace {

constexpr Time step{1.0 / 60.0, 0.0};

// A listed object: how a run recognises it (the address it reports), and the
// owner that deletes it.
struct Object {
    const void* key = nullptr;
    ostrel::Owner* owner = nullptr;
    ostrel::Owned* owned = nullptr;

    void remove() const { owner->deleteOwnedObject(owned); }
};

// One holder with three listed objects. The holder is registered with the root
// before anything it lists, so the root deletes it first.
struct Listing {
    ostrel::Owner* holderOwner;
    ostrel::Owned* holder;
    std::array<Object, 3> objects;
    // Runs the holder once.
    std::function<void()> run;
};

// The numbers of the objects the current run reached, in order.
const Listing* current = nullptr;
std::vector<int> visits;
// While armed: when the object numbered `at` is reached, the one numbered
// `victim` (or the holder) is deleted, once.
constexpr int theHolder = 3;
struct {
    int at = -1;
    int victim = -1;
} deletion;
// Whether the current run deleted its holder (it reads it no more).
bool holderDeleted = false;

void reach(const void* key) {
    for (int i = 0; i < 3; ++i) {
        if (current->objects[i].key != key) continue;
        visits.push_back(i);
        if (deletion.at == i) {
            deletion.at = -1;
            if (deletion.victim == theHolder) {
                holderDeleted = true;
                current->holderOwner->deleteOwnedObject(current->holder);
            } else {
                current->objects[deletion.victim].remove();
            }
        }
        return;
    }
    ADD_FAILURE() << "an object the row does not list was reached";
}

// The counting objects report last, after their own part: the report may delete them.
class CountingPlane : public PlaneCollider {
public:
    explicit CountingPlane(ostrel::Owner* owner) : PlaneCollider(ostrel::Plane{}, owner) { setActive(true); }
    ostrel::Intersection collideSphere(const ostrel::Sphere&) override { return {}; }
    void update(Time) override { reach(this); }
};

// Reports when a sphere is tested against it, and touches it (without moving it).
class ContactPlane : public PlaneCollider {
public:
    explicit ContactPlane(ostrel::Owner* owner) : PlaneCollider(ostrel::Plane{}, owner) { setActive(true); }
    ostrel::Intersection collideSphere(const ostrel::Sphere& sphere) override {
        ostrel::Intersection hit;
        hit.fact = true;
        hit.point = sphere.center;
        hit.normal = Vector3f(0.0f, 1.0f, 0.0f);
        hit.penetrationDepth = 0.0f;
        reach(this);
        return hit;
    }
};

class CountingComponent : public EntityComponent {
public:
    explicit CountingComponent(Entity* entity) : EntityComponent(nullptr, entity) {}
    void update(Time) override { reach(this); }
};

class CountingBox : public BoxCollider {
public:
    explicit CountingBox(Entity* entity) : BoxCollider(nullptr, entity, Vector3f(1.0f, 1.0f, 1.0f)) {}
    void update(Time t) override {
        BoxCollider::update(t);
        reach(this);
    }
};

// Its particles die at once, so each update emits every one again.
class CountingEmitter : public Emitter {
public:
    explicit CountingEmitter(Entity* entity) : Emitter(nullptr, entity, 1) {
        minLifetime = maxLifetime = 0.0;
    }
    void emit(Particle& p) override {
        Emitter::emit(p);
        reach(this);
    }
};

class CountingField : public ForceField {
public:
    explicit CountingField(Entity* entity) : ForceField(nullptr, entity) {}
    void affect(Particle&) override { reach(this); }
};

class CountingChunk : public WorldChunk {
public:
    CountingChunk(std::int32_t x, ostrel::Owner* owner) : WorldChunk(x, 0, owner) {}
    void shift(const Vector3f&) override { reach(this); }
};

// Reports when it is activated and when it is deactivated.
class SwitchedChunk : public WorldChunk {
public:
    SwitchedChunk(std::int32_t x, ostrel::Owner* owner) : WorldChunk(x, 0, owner) {}
    void load() override { reach(this); }
    void unload() override { reach(this); }
};

// The world rows: a walk of the world (or of one of its groups) reports every
// entity it reaches, and when nothing is deleted meanwhile the world's length
// counts the same.
enum class Walk { forward, reverse, group };

void walkWorld(World& world, Walk walk) {
    const bool deleting = deletion.at >= 0;
    auto tally = [](Entity& e) {
        reach(&e);
        return 0;
    };
    switch (walk) {
        case Walk::forward:
            world.forEach(tally);
            break;
        case Walk::reverse:
            world.forEachReverse(tally);
            break;
        case Walk::group:
            world.spatial->forEach(tally);
            break;
    }
    if (!deleting) {
        EXPECT_EQ(world.length(), visits.size());
    }
}

Listing worldRow(ostrel::Owner& root, World* world, ostrel::Owner* entityOwner, std::array<Entity*, 3> listed,
                 Walk walk) {
    Listing listing{&root, world, {}, [world, walk] { walkWorld(*world, walk); }};
    for (int i = 0; i < 3; ++i)
        listing.objects[i] = {static_cast<const void*>(listed[i]), entityOwner, listed[i]};
    return listing;
}

// The collision rows: a body with a dynamic collider in a collision world of
// three colliders from `make`, which gives a collider and what deletes it (its
// entity, or the collider itself) with the root as owner.
struct MadeCollider {
    StaticCollider* collider;
    const void* key;
    ostrel::Owned* owned;
};

Listing collisionRow(ostrel::Owner& root, MadeCollider (*make)(ostrel::Owner& root)) {
    auto* colliders = new CollisionWorld(&root);
    auto* body = new Entity(&root);
    new DynamicCollider(nullptr, body, colliders);
    Listing listing{&root, colliders, {}, [body] { body->update(step); }};
    for (Object& object : listing.objects) {
        const MadeCollider made = make(root);
        colliders->addCollider(made.collider);
        object = {made.key, &root, made.owned};
    }
    return listing;
}

// What a scene's update does with its entities.
void updateEntities(World& world) {
    world.forEach([](Entity& e) {
        e.update(step);
        return 0;
    });
}

// A body entity of a world (the holder, deleted through the world) with a
// dynamic collider in a collision world of three colliders from `make`.
Listing bodyRow(ostrel::Owner& root, MadeCollider (*make)(ostrel::Owner& root)) {
    auto* world = new World(&root);
    auto* colliders = new CollisionWorld(&root);
    Entity* body = world->addEntity();
    new DynamicCollider(nullptr, body, colliders);
    Listing listing{world, body, {}, [world] { updateEntities(*world); }};
    for (Object& object : listing.objects) {
        const MadeCollider made = make(root);
        colliders->addCollider(made.collider);
        object = {made.key, &root, made.owned};
    }
    return listing;
}

struct ListedCase {
    const char* name;
    Listing (*build)(ostrel::Owner& root);
};

const ListedCase listedCases[] = {
    {"SubWorldsDeletedThroughTheirOwner",
     [](ostrel::Owner& root) {
         auto* multi = new MultiWorld(&root);
         Listing listing{&root, multi, {}, [multi] { walkWorld(*multi, Walk::forward); }};
         for (Object& object : listing.objects) {
             World* world = multi->addWorld(true);
             object = {static_cast<const void*>(world->addEntity()), multi, world};
         }
         return listing;
     }},
    {"EntitiesAddedWithoutOwnership",
     [](ostrel::Owner& root) {
         auto* world = new World(&root);
         // A class below Entity: it is no longer one when the world is told.
         Entity* loose = new Light(&root);
         const std::array<Entity*, 3> listed{loose, new Entity(&root), new Light(&root)};
         for (Entity* e : listed) world->add(e);
         return worldRow(root, world, &root, listed, Walk::group);
     }},
    {"EntitiesOfOneWorldAlsoAddedToAnother",
     [](ostrel::Owner& root) {
         auto* other = new World(&root);
         auto* home = new World(&root);
         const std::array<Entity*, 3> listed{home->addEntity(), home->addEntity(), home->addEntity()};
         for (Entity* e : listed) other->add(e);
         return worldRow(root, other, home, listed, Walk::forward);
     }},
    {"EntitiesWalkedInReverse",
     [](ostrel::Owner& root) {
         auto* world = new World(&root);
         Entity* first = world->addEntity();
         Entity* second = world->addEntity();
         Entity* third = world->addEntity();
         return worldRow(root, world, world, {third, second, first}, Walk::reverse);
     }},
    {"BoxCollidersDeletedWithTheirEntities",
     [](ostrel::Owner& root) {
         return collisionRow(root, [](ostrel::Owner& owner) {
             auto* boxed = new Entity(&owner);
             auto* box = new CountingBox(boxed);
             return MadeCollider{box, box, boxed};
         });
     }},
    {"PlaneCollidersDeletedByTheirOwner",
     [](ostrel::Owner& root) {
         return collisionRow(root, [](ostrel::Owner& owner) {
             auto* plane = new CountingPlane(&owner);
             return MadeCollider{plane, plane, plane};
         });
     }},
    {"EmittersDeletedWithTheirEntities",
     [](ostrel::Owner& root) {
         auto* host = new Entity(&root);
         auto* system = new ParticleSystem(nullptr, host);
         Listing listing{host, system, {}, [system] { system->update(step); }};
         for (Object& object : listing.objects) {
             auto* emitting = new Entity(&root);
             auto* emitter = new CountingEmitter(emitting);
             system->addEmitter(emitter);
             object = {emitter, &root, emitting};
         }
         return listing;
     }},
    {"ForceFieldsDeletedByTheirEntities",
     [](ostrel::Owner& root) {
         auto* host = new Entity(&root);
         auto* system = new ParticleSystem(nullptr, host);
         auto* emitter = new Emitter(nullptr, host, 1);
         emitter->minLifetime = emitter->maxLifetime = 100.0;
         emitter->resetParticles();
         system->addEmitter(emitter);
         Listing listing{host, system, {}, [system] { system->update(step); }};
         for (Object& object : listing.objects) {
             auto* fieldEntity = new Entity(&root);
             auto* field = new CountingField(fieldEntity);
             system->addForceField(field);
             object = {field, fieldEntity, field};
         }
         return listing;
     }},
    {"ComponentsOfAnEntityInItsWorld",
     [](ostrel::Owner& root) {
         auto* world = new World(&root);
         Entity* entity = world->addEntity();
         Listing listing{world, entity, {}, [world] { updateEntities(*world); }};
         for (Object& object : listing.objects) {
             auto* component = new CountingComponent(entity);
             object = {component, entity, component};
         }
         return listing;
     }},
    {"EmittersOfAnEntityInItsWorld",
     [](ostrel::Owner& root) {
         auto* world = new World(&root);
         Entity* entity = world->addEntity();
         auto* system = new ParticleSystem(nullptr, entity);
         Listing listing{world, entity, {}, [world] { updateEntities(*world); }};
         for (Object& object : listing.objects) {
             auto* emitter = new CountingEmitter(entity);
             system->addEmitter(emitter);
             object = {emitter, entity, emitter};
         }
         return listing;
     }},
    {"BodiesOfAWorldUpdatingTheirColliders",
     [](ostrel::Owner& root) {
         return bodyRow(root, [](ostrel::Owner& owner) {
             auto* plane = new CountingPlane(&owner);
             return MadeCollider{plane, plane, plane};
         });
     }},
    {"BodiesOfAWorldTouchingTheirColliders",
     [](ostrel::Owner& root) {
         return bodyRow(root, [](ostrel::Owner& owner) {
             auto* plane = new ContactPlane(&owner);
             return MadeCollider{plane, plane, plane};
         });
     }},
    {"ChunksDeletedByTheirOwner",
     [](ostrel::Owner& root) {
         auto* observer = new Entity(&root);
         auto* manager = new OpenWorldManager(
             3, 1, observer, &root, [](Entity& e, const Vector3f& offset) { e.position += offset; });
         Listing listing{&root, manager, {}, [manager, observer] {
                             // A shift tells every chunk; the neighbourhood changes too.
                             observer->position.x = 6.0f;
                             manager->update(step);
                             if (!holderDeleted) manager->updateActiveChunks();
                         }};
         for (std::int32_t x = 0; x < 3; ++x) {
             auto* chunk = new CountingChunk(x, &root);
             manager->addChunk(chunk);
             listing.objects[x] = {chunk, &root, chunk};
         }
         return listing;
     }},
    {"ChunksLoadedAndUnloaded",
     [](ostrel::Owner& root) {
         auto* observer = new Entity(&root);
         auto* manager = new OpenWorldManager(3, 1, observer, &root);
         manager->activationDelay = 0.0;
         Listing listing{&root, manager, {}, [manager] {
                             // Every chunk is near cell 1 and none near cell 10:
                             // each run's update loads them all or unloads them all.
                             manager->currentX = manager->activeX == 1 ? 10 : 1;
                             manager->update(step);
                         }};
         for (std::int32_t x = 0; x < 3; ++x) {
             auto* chunk = new SwitchedChunk(x, &root);
             manager->addChunk(chunk);
             listing.objects[x] = {chunk, &root, chunk};
         }
         return listing;
     }},
};

// The numbers of the listed objects one run of the holder reaches.
std::vector<int> runOnce(const Listing& listing) {
    visits.clear();
    holderDeleted = false;
    current = &listing;
    listing.run();
    current = nullptr;
    return visits;
}

using Visits = std::vector<int>;

class ListedObjects : public ::testing::TestWithParam<ListedCase> {};

}  // namespace

TEST_P(ListedObjects, ADeletedObjectLeavesItsHolder) {
    ostrel::Owner root(nullptr);
    const Listing listing = GetParam().build(root);
    EXPECT_EQ(runOnce(listing), (Visits{0, 1, 2}));
    listing.objects[1].remove();
    EXPECT_EQ(runOnce(listing), (Visits{0, 2}));
    EXPECT_EQ(runOnce(listing), (Visits{0, 2}));
}

TEST_P(ListedObjects, AHolderDeletedFirstLeavesNothingBehind) {
    ostrel::Owner root(nullptr);
    const Listing listing = GetParam().build(root);
    EXPECT_EQ(runOnce(listing), (Visits{0, 1, 2}));
    listing.holderOwner->deleteOwnedObject(listing.holder);
    // Every listed object still alive is deleted after its holder.
    root.clearOwnedObjects();
}

// An object deleted while the holder walks them, by the call made for the
// object reached before it, for itself or for one after it: every object
// that stays is reached once, the deleted one never after its deletion.
TEST_P(ListedObjects, AnObjectDeletedDuringTheWalkIsNotReachedAgain) {
    for (int at = 0; at < 3; ++at) {
        for (int victim = 0; victim < 3; ++victim) {
            SCOPED_TRACE(testing::Message()
                         << "object " << victim << " deleted when object " << at << " is reached");
            ostrel::Owner root(nullptr);
            const Listing listing = GetParam().build(root);
            Visits expected;
            Visits remaining;
            for (int i = 0; i < 3; ++i) {
                if (i != victim || victim <= at) expected.push_back(i);
                if (i != victim) remaining.push_back(i);
            }
            deletion = {at, victim};
            EXPECT_EQ(runOnce(listing), expected);
            EXPECT_EQ(deletion.at, -1) << "the deletion was made";
            deletion = {};
            EXPECT_EQ(runOnce(listing), remaining);
        }
    }
}

// The holder deleted by the call made for one of its objects: the walk ends
// there, and the frame goes on without reading the holder.
TEST_P(ListedObjects, AHolderDeletedDuringTheWalkEndsIt) {
    for (int at = 0; at < 3; ++at) {
        SCOPED_TRACE(testing::Message() << "the holder deleted when object " << at << " is reached");
        ostrel::Owner root(nullptr);
        const Listing listing = GetParam().build(root);
        Visits expected;
        for (int i = 0; i <= at; ++i) expected.push_back(i);
        deletion = {at, theHolder};
        EXPECT_EQ(runOnce(listing), expected);
        EXPECT_EQ(deletion.at, -1) << "the deletion was made";
        deletion = {};
    }
}

INSTANTIATE_TEST_SUITE_P(Holders, ListedObjects, ::testing::ValuesIn(listedCases),
                         [](const auto& info) { return std::string(info.param.name); });
