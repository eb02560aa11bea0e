// Holders that list objects they do not own: worlds (entities, sub-worlds),
// the collision world (colliders), the particle system (emitters, force
// fields) and the open-world manager (chunks). Each row deletes one listed
// object first and then runs its holder, which must reach only the one left;
// the sanitizers watch for a holder that still reads the deleted object.

#include <corvale/collision/collision.h>
#include <corvale/graphics/entity.h>
#include <corvale/graphics/light.h>
#include <corvale/graphics/world.h>
#include <corvale/openworld/openworld.h>
#include <corvale/particles/particles.h>

#include <ostrel/memory/owner.h>

#include <gtest/gtest.h>

#include <functional>
#include <utility>

using namespace corvale;
using ostrel::Vector3f;

namespace {

// How many listed objects the holder reached in its last run.
int reached = 0;

constexpr Time step{1.0 / 60.0, 0.0};

class CountingPlane : public PlaneCollider {
public:
    explicit CountingPlane(ostrel::Owner* owner) : PlaneCollider(ostrel::Plane{}, owner) { setActive(true); }
    ostrel::Intersection collideSphere(const ostrel::Sphere&) override { return {}; }
    void update(Time) override { ++reached; }
};

class CountingBox : public BoxCollider {
public:
    explicit CountingBox(Entity* entity) : BoxCollider(nullptr, entity, Vector3f(1.0f, 1.0f, 1.0f)) {}
    void update(Time t) override {
        ++reached;
        BoxCollider::update(t);
    }
};

// Its particles die at once, so each update emits every one again.
class CountingEmitter : public Emitter {
public:
    explicit CountingEmitter(Entity* entity) : Emitter(nullptr, entity, 1) {
        minLifetime = maxLifetime = 0.0;
    }
    void emit(Particle& p) override {
        ++reached;
        Emitter::emit(p);
    }
};

class CountingField : public ForceField {
public:
    explicit CountingField(Entity* entity) : ForceField(nullptr, entity) {}
    void affect(Particle&) override { ++reached; }
};

class CountingChunk : public WorldChunk {
public:
    CountingChunk(std::int32_t x, ostrel::Owner* owner) : WorldChunk(x, 0, owner) {}
    void shift(const Vector3f&) override { ++reached; }
};

// One holder with two listed objects. The holder is registered with the root
// before anything it lists, so the root deletes it first.
struct Listing {
    ostrel::Owner* holderOwner;
    ostrel::Owned* holder;
    // One of the listed objects, and the owner that deletes it.
    ostrel::Owner* victimOwner;
    ostrel::Owned* victim;
    // Runs the holder once.
    std::function<void()> run;
};

// The world rows: every entity a walk of the world (or of one of its groups)
// reaches, and the world's length counts the same.
void walkAndCount(World& world, EntityGroup* group = nullptr) {
    auto tally = [](Entity&) {
        ++reached;
        return 0;
    };
    if (group != nullptr)
        group->forEach(tally);
    else
        world.forEach(tally);
    EXPECT_EQ(world.length(), static_cast<std::size_t>(reached));
}

// The collision rows: a body with a dynamic collider in a collision world of
// two colliders from `make`, which gives a collider and what deletes it (its
// entity, or the collider itself) with the root as owner.
using MadeCollider = std::pair<StaticCollider*, ostrel::Owned*>;

Listing collisionRow(ostrel::Owner& root, MadeCollider (*make)(ostrel::Owner& root)) {
    auto* colliders = new CollisionWorld(&root);
    auto* body = new Entity(&root);
    new DynamicCollider(nullptr, body, colliders);
    const MadeCollider first = make(root);
    colliders->addCollider(first.first);
    colliders->addCollider(make(root).first);
    return Listing{&root, colliders, &root, first.second, [body] { body->update(step); }};
}

struct ListedCase {
    const char* name;
    Listing (*build)(ostrel::Owner& root);
};

const ListedCase listedCases[] = {
    {"SubWorldDeletedThroughItsOwner",
     [](ostrel::Owner& root) {
         auto* multi = new MultiWorld(&root);
         World* first = multi->addWorld(true);
         multi->addWorld(true)->addEntity();
         first->addEntity();
         return Listing{&root, multi, multi, first, [multi] { walkAndCount(*multi); }};
     }},
    {"EntityAddedWithoutOwnership",
     [](ostrel::Owner& root) {
         auto* world = new World(&root);
         // A class below Entity: it is no longer one when the world is told.
         auto* loose = new Light(&root);
         world->add(loose);
         world->add(new Entity(&root));
         return Listing{&root, world, &root, loose, [world] { walkAndCount(*world, world->spatial); }};
     }},
    {"EntityOfOneWorldAlsoAddedToAnother",
     [](ostrel::Owner& root) {
         auto* other = new World(&root);
         auto* home = new World(&root);
         Entity* listed = home->addEntity();
         other->add(listed);
         other->add(home->addEntity());
         return Listing{&root, other, home, listed, [other] { walkAndCount(*other); }};
     }},
    {"BoxColliderDeletedWithItsEntity",
     [](ostrel::Owner& root) {
         return collisionRow(root, [](ostrel::Owner& owner) {
             auto* boxed = new Entity(&owner);
             return MadeCollider(new CountingBox(boxed), boxed);
         });
     }},
    {"PlaneColliderDeletedByItsOwner",
     [](ostrel::Owner& root) {
         return collisionRow(root, [](ostrel::Owner& owner) {
             auto* plane = new CountingPlane(&owner);
             return MadeCollider(plane, plane);
         });
     }},
    {"EmitterDeletedWithItsEntity",
     [](ostrel::Owner& root) {
         auto* host = new Entity(&root);
         auto* system = new ParticleSystem(nullptr, host);
         auto* emitting = new Entity(&root);
         system->addEmitter(new CountingEmitter(emitting));
         system->addEmitter(new CountingEmitter(new Entity(&root)));
         return Listing{host, system, &root, emitting, [system] { system->update(step); }};
     }},
    {"ForceFieldDeletedByItsEntity",
     [](ostrel::Owner& root) {
         auto* host = new Entity(&root);
         auto* system = new ParticleSystem(nullptr, host);
         auto* emitter = new Emitter(nullptr, host, 1);
         emitter->minLifetime = emitter->maxLifetime = 100.0;
         emitter->resetParticles();
         system->addEmitter(emitter);
         auto* fieldEntity = new Entity(&root);
         auto* field = new CountingField(fieldEntity);
         system->addForceField(field);
         system->addForceField(new CountingField(new Entity(&root)));
         return Listing{host, system, fieldEntity, field, [system] { system->update(step); }};
     }},
    {"ChunkDeletedByItsOwner",
     [](ostrel::Owner& root) {
         auto* observer = new Entity(&root);
         auto* manager = new OpenWorldManager(
             2, 1, observer, &root, [](Entity& e, const Vector3f& offset) { e.position += offset; });
         auto* chunk = new CountingChunk(0, &root);
         manager->addChunk(chunk);
         manager->addChunk(new CountingChunk(1, &root));
         return Listing{&root, manager, &root, chunk, [manager, observer] {
                            // A shift tells every chunk; the neighbourhood changes too.
                            observer->position.x = 6.0f;
                            manager->update(step);
                            manager->updateActiveChunks();
                        }};
     }},
};

// How many listed objects one run of the holder reaches.
int runOnce(const Listing& listing) {
    reached = 0;
    listing.run();
    return reached;
}

class ListedObjects : public ::testing::TestWithParam<ListedCase> {};

}  // namespace

TEST_P(ListedObjects, ADeletedObjectLeavesItsHolder) {
    ostrel::Owner root(nullptr);
    const Listing listing = GetParam().build(root);
    EXPECT_EQ(runOnce(listing), 2);
    listing.victimOwner->deleteOwnedObject(listing.victim);
    EXPECT_EQ(runOnce(listing), 1);
    EXPECT_EQ(runOnce(listing), 1);
}

TEST_P(ListedObjects, AHolderDeletedFirstLeavesNothingBehind) {
    ostrel::Owner root(nullptr);
    const Listing listing = GetParam().build(root);
    EXPECT_EQ(runOnce(listing), 2);
    listing.holderOwner->deleteOwnedObject(listing.holder);
    // Every listed object still alive is deleted after its holder.
    root.clearOwnedObjects();
}

INSTANTIATE_TEST_SUITE_P(Holders, ListedObjects, ::testing::ValuesIn(listedCases),
                         [](const auto& info) { return std::string(info.param.name); });
