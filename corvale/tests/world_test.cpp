#include <corvale/graphics/world.h>

#include <corvale/graphics/entity.h>
#include <corvale/graphics/light.h>
#include <corvale/graphics/material.h>

#include <ostrel/memory/memory.h>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <string>
#include <vector>

using namespace corvale;

namespace {

std::vector<Entity*> walk(World& world, bool reverse = false) {
    std::vector<Entity*> seen;
    if (reverse)
        world.forEachReverse([&](Entity& e) { seen.push_back(&e); });
    else
        world.forEach([&](Entity& e) { seen.push_back(&e); });
    return seen;
}

std::vector<Entity*> members(EntityGroup* group) {
    std::vector<Entity*> seen;
    group->forEach([&](Entity& e) { seen.push_back(&e); });
    return seen;
}

// The group columns of the membership table, in the world's order.
std::vector<EntityGroup*> groupsOf(World& w) {
    return {w.spatial,
            w.spatialOpaque,
            w.spatialOpaqueFlagged,
            w.spatialTransparent,
            w.background,
            w.foreground,
            w.lights,
            w.sunLights,
            w.areaLights,
            w.decals,
            w.probes};
}

enum MaterialKind { noMaterial, opaqueMaterial, transparentMaterial, additiveMaterial };

struct MembershipCase {
    const char* name;
    int layer = 1;
    bool decal = false, probe = false, transparent = false, opaqueGroup = true;
    float opacity = 1.0f;
    MaterialKind material = noMaterial;
    int lightType = 0;  // 0: a plain entity
    // spatial, opaque, opaqueFlagged, transparent, background, foreground,
    // lights, sun, area, decals, probes
    const char* expected;
};

const MembershipCase membershipCases[] = {
    {.name = "plain spatial", .expected = "10100000000"},
    {.name = "opaque group clear", .opaqueGroup = false, .expected = "11000000000"},
    {.name = "opaque material", .material = opaqueMaterial, .expected = "10100000000"},
    {.name = "half opacity", .opacity = 0.5f, .material = opaqueMaterial, .expected = "10010000000"},
    {.name = "NaN opacity counts as opaque",
     .opacity = std::numeric_limits<float>::quiet_NaN(),
     .expected = "10100000000"},
    {.name = "transparent material", .material = transparentMaterial, .expected = "10010000000"},
    {.name = "additive material", .material = additiveMaterial, .expected = "10010000000"},
    {.name = "transparent flag", .transparent = true, .expected = "10010000000"},
    {.name = "spatial decal", .decal = true, .expected = "00000000010"},
    {.name = "foreground decal", .layer = 2, .decal = true, .expected = "00000100010"},
    {.name = "probe", .probe = true, .expected = "00000000001"},
    {.name = "background", .layer = 0, .expected = "00001000000"},
    {.name = "foreground", .layer = 2, .opacity = 0.5f, .expected = "00000100000"},
    {.name = "other layer", .layer = 7, .expected = "00000000000"},
    {.name = "area light", .lightType = 1, .expected = "10100010100"},
    {.name = "second area light", .lightType = 2, .expected = "10100010100"},
    {.name = "sun light", .lightType = 3, .expected = "10100011000"},
    {.name = "spot light", .lightType = 4, .expected = "10100010100"},
    {.name = "light of unknown type", .lightType = 9, .expected = "10100010000"},
    {.name = "foreground sun", .layer = 2, .lightType = 3, .expected = "00000111000"},
};

}  // namespace

TEST(World, GroupMembershipTable) {
    World world(nullptr);
    Material opaque(nullptr), transparent(nullptr), additive(nullptr);
    transparent.blendMode = BlendMode::Transparent;
    additive.blendMode = BlendMode::Additive;
    const std::vector<EntityGroup*> groups = groupsOf(world);

    for (const MembershipCase& c : membershipCases) {
        Entity* e;
        if (c.lightType != 0) {
            auto* light = ostrel::memory::New<Light>(&world);
            light->type = c.lightType;
            e = light;
        } else {
            e = ostrel::memory::New<Entity>(&world);
        }
        e->layer = c.layer;
        e->decal = c.decal;
        e->probe = c.probe;
        e->transparent = c.transparent;
        e->opaqueGroup = c.opaqueGroup;
        e->opacity = c.opacity;
        e->material = c.material == opaqueMaterial        ? &opaque
                      : c.material == transparentMaterial ? &transparent
                      : c.material == additiveMaterial    ? &additive
                                                          : nullptr;
        // Hidden entities are members all the same.
        e->visible = false;

        std::string got;
        for (EntityGroup* g : groups) {
            const std::vector<Entity*> m = members(g);
            got += (m.size() == 1 && m[0] == e) ? '1' : '0';
        }
        EXPECT_EQ(got, c.expected) << c.name;
        // Within the spatial group, transparent is exactly "in no opaque group".
        if (got[0] == '1') {
            EXPECT_EQ(got[3] == '1', got[1] == '0' && got[2] == '0') << c.name;
        }
        world.deleteOwnedObject(e);
    }
    EXPECT_EQ(world.length(), 0u);
}

TEST(World, MembershipFollowsTheFieldsAtOnce) {
    World world(nullptr);
    auto* e = ostrel::memory::New<Entity>(&world);
    EXPECT_EQ(members(world.spatialOpaqueFlagged).size(), 1u);
    e->opacity = 0.99f;
    EXPECT_EQ(members(world.spatialOpaqueFlagged).size(), 0u);
    EXPECT_EQ(members(world.spatialTransparent).size(), 1u);
    e->layer = Entity::foregroundLayer;
    EXPECT_EQ(members(world.foreground).size(), 1u);
    EXPECT_EQ(members(world.spatialTransparent).size(), 0u);
}

TEST(World, WalksInListOrderAndStopsAtTheFirstNonZeroResult) {
    World world(nullptr);
    std::vector<Entity*> made;
    for (int i = 0; i < 5; ++i) made.push_back(ostrel::memory::New<Entity>(&world));
    EXPECT_EQ(walk(world), made);
    EXPECT_EQ(walk(world, true), std::vector<Entity*>(made.rbegin(), made.rend()));

    std::vector<std::size_t> indices;
    const int r = world.forEach([&](std::size_t i, Entity& e) {
        indices.push_back(i);
        return &e == made[2] ? 7 : 0;
    });
    EXPECT_EQ(r, 7);
    EXPECT_EQ(indices, (std::vector<std::size_t>{0, 1, 2}));
    indices.clear();
    EXPECT_EQ(world.forEachReverse([&](std::size_t i, Entity&) {
        indices.push_back(i);
        return i == 3 ? -1 : 0;
    }),
              -1);
    EXPECT_EQ(indices, (std::vector<std::size_t>{4, 3}));
    EXPECT_EQ(world.foreground->forEach([](Entity&) { return 1; }), 0);
    EXPECT_EQ(world.spatial->forEach([&](Entity& e) { return &e == made[1] ? 5 : 0; }), 5);
}

TEST(World, DisabledWorldYieldsNothingButCounts) {
    World world(nullptr);
    ostrel::memory::New<Entity>(&world);
    world.enabled = false;
    EXPECT_TRUE(walk(world).empty());
    EXPECT_TRUE(walk(world, true).empty());
    EXPECT_TRUE(members(world.spatial).empty());
    EXPECT_EQ(world.length(), 1u);
}

TEST(World, ListOperations) {
    World world(nullptr);
    Entity* a = world.addEntity();
    Entity* b = world.addEntity(a);
    Entity* c = world.addEntity();
    EXPECT_EQ(b->parent, a);
    EXPECT_EQ(b->world, &world);

    world.moveEntityToEnd(a);
    EXPECT_EQ(walk(world), (std::vector<Entity*>{b, c, a}));
    Entity outsider(nullptr);
    world.moveEntityToEnd(&outsider);
    EXPECT_EQ(walk(world), (std::vector<Entity*>{b, c, a}));

    // Removal does not delete; removing an absent entity does nothing.
    world.remove(c);
    world.remove(c);
    EXPECT_EQ(walk(world), (std::vector<Entity*>{b, a}));
    c->update({});
    EXPECT_EQ(world.ownedObjects().back(), c);
}

// removeEntities takes out the first occurrence of each entity it is given, as
// remove one by one would, whatever their order in the list; entities the
// world does not list are passed over. World [a b c d e] (and 'x' outside);
// `during` runs the removal at the visit of c of a walk, which then reaches
// the entities still in the list that it has not visited.
TEST(World, RemovesABatchAsRemoveDoesOneByOne) {
    const struct {
        const char* batch;
        bool during;
        const char* after;
        const char* reached;  // by the walk the removal runs in
    } cases[] = {
        {"bd", false, "ace", ""},
        {"db", false, "ace", ""},
        {"abcde", false, "", ""},
        {"edcba", false, "", ""},
        {"xbx", false, "acde", ""},
        {"", false, "abcde", ""},
        {"bbd", false, "ace", ""},
        {"ae", true, "bcd", "abcd"},
        {"cd", true, "abe", "abce"},
        {"dbe", true, "ac", "abc"},
        {"edc", true, "ab", "abc"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.batch);
        World world(nullptr);
        std::map<char, Entity*> named;
        for (char k : std::string("abcde")) named[k] = world.addEntity();
        Entity outsider(nullptr);
        named['x'] = &outsider;
        std::vector<Entity*> batch;
        for (char k : std::string(c.batch)) batch.push_back(named[k]);
        auto text = [&](const std::vector<Entity*>& list) {
            std::string out;
            for (Entity* e : list)
                for (const auto& [k, v] : named)
                    if (v == e) out += k;
            return out;
        };
        if (c.during) {
            std::vector<Entity*> reached;
            world.forEach([&](Entity& e) {
                reached.push_back(&e);
                if (&e == named['c']) world.removeEntities(batch);
                return 0;
            });
            EXPECT_EQ(text(reached), c.reached);
        } else {
            world.removeEntities(batch);
        }
        EXPECT_EQ(text(walk(world)), c.after);
        EXPECT_EQ(world.length(), std::strlen(c.after));
        // Removed, not deleted, and no longer linked to the world.
        for (Entity* e : batch) {
            EXPECT_FALSE(world.lists(e));
            e->update({});
        }
    }
}

TEST(World, CallbacksMayAddAndRemoveEntitiesDuringAWalk) {
    World world(nullptr);
    std::vector<Entity*> made;
    for (int i = 0; i < 40; ++i) made.push_back(ostrel::memory::New<Entity>(&world));
    int visits = 0;
    world.forEach([&](Entity& e) {
        ++visits;
        // Adding moves the list to a bigger block; deleting shrinks it.
        for (int k = 0; k < 30; ++k) ostrel::memory::New<Entity>(&world);
        if (&e == made[0]) {
            for (int k = 30; k < 40; ++k) world.deleteOwnedObject(made[k]);
        }
        e.update({});
    });
    // The walk covers the 40 entities the list had when it began; the deleted
    // entities are never reached, the added ones wait for the next walk.
    EXPECT_EQ(visits, 30);
    EXPECT_EQ(world.length(), 40u - 10u + 30u * 30u);
}

// Entities moved to the end while a walk is under way, as a window raised from
// an update is: one the walk has not reached yet is reached last (once), one it
// has reached is not reached again. World [a b c d]; at the visit of `at` the
// change runs (once); `reached` names what the walk reaches, `after` the list
// afterwards ('?' an added entity).
TEST(World, AnEntityMovedToTheEndDuringAWalkIsReachedLast) {
    enum class Kind { forward, reverse, group };
    struct Case {
        const char* name;
        Kind kind;
        char at;
        std::function<void(World&, const std::function<Entity*(char)>&)> change;
        std::string reached;
        std::string after;
    };
    const auto move = [](const char* names) {
        return [names](World& w, const std::function<Entity*(char)>& e) {
            for (const char* n = names; *n != 0; ++n) w.moveEntityToEnd(e(*n));
        };
    };
    const Case cases[] = {
        {"a later entity", Kind::forward, 'a', move("c"), "abdc", "abdc"},
        {"the next entity", Kind::forward, 'a', move("b"), "acdb", "acdb"},
        {"the last entity", Kind::forward, 'a', move("d"), "abcd", "abcd"},
        {"the entity itself", Kind::forward, 'b', move("b"), "abcd", "acdb"},
        {"an entity already reached", Kind::forward, 'c', move("a"), "abcd", "bcda"},
        {"two entities, in the order of the moves", Kind::forward, 'a', move("cb"), "adcb", "adcb"},
        {"one entity twice", Kind::forward, 'a', move("bcb"), "adcb", "adcb"},
        {"a reached and a later entity", Kind::forward, 'b', move("ac"), "abdc", "bdac"},
        {"moved, then an entity added", Kind::forward, 'a',
         [](World& w, const std::function<Entity*(char)>& e) {
             w.moveEntityToEnd(e('b'));
             w.addEntity();
             w.moveEntityToEnd(e('c'));
         },
         "adbc", "adb?c"},
        {"an entity added, then moved", Kind::forward, 'a',
         [](World& w, const std::function<Entity*(char)>&) {
             Entity* added = w.addEntity();
             w.moveEntityToEnd(added);
         },
         "abcd", "abcd?"},
        {"moved, then deleted", Kind::forward, 'a',
         [](World& w, const std::function<Entity*(char)>& e) {
             w.moveEntityToEnd(e('b'));
             w.deleteOwnedObject(e('b'));
         },
         "acd", "acd"},
        {"moved, then removed before an entity moved after it", Kind::forward, 'a',
         [](World& w, const std::function<Entity*(char)>& e) {
             w.moveEntityToEnd(e('b'));
             w.moveEntityToEnd(e('c'));
             w.remove(e('b'));
         },
         "adc", "adc"},
        {"a walk inside the walk", Kind::forward, 'a',
         [](World& w, const std::function<Entity*(char)>& e) {
             std::string inner;
             w.forEach([&](Entity& x) {
                 if (&x == e('b')) w.moveEntityToEnd(e('c'));
                 for (char n : std::string("abcd"))
                     if (e(n) == &x) inner += n;
             });
             EXPECT_EQ(inner, "abdc");
         },
         "abdc", "abdc"},
        // Reversed, an entity the walk has not reached yet lies behind it once it
        // is moved to the end: it is reached last all the same.
        {"reversed, an entity not reached yet", Kind::reverse, 'd', move("b"), "dcab", "acdb"},
        {"reversed, two entities", Kind::reverse, 'c', move("ba"), "dcba", "cdba"},
        {"reversed, an entity already reached", Kind::reverse, 'c', move("d"), "dcba", "abcd"},
        {"a group's walk", Kind::group, 'a', move("cb"), "adcb", "adcb"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        World world(nullptr);
        std::map<char, Entity*> byName;
        for (char n : std::string("abcd")) byName[n] = world.addEntity();
        const std::function<Entity*(char)> entity = [&](char n) { return byName.at(n); };
        const auto name = [&](const Entity* e) {
            for (const auto& [n, x] : byName)
                if (x == e) return n;
            return '?';
        };
        std::string reached;
        bool changed = false;
        const auto visit = [&](std::size_t index, Entity& e) {
            // The index handed out is where the entity is now.
            if (c.kind != Kind::group) {
                EXPECT_EQ(world.entities[index], &e);
            }
            reached += name(&e);
            if (!changed && name(&e) == c.at) {
                changed = true;
                c.change(world, entity);
            }
            return 0;
        };
        switch (c.kind) {
            case Kind::forward:
                world.forEach(visit);
                break;
            case Kind::reverse:
                world.forEachReverse(visit);
                break;
            case Kind::group:
                world.spatial->forEach([&](Entity& e) { return visit(0, e); });
                break;
        }
        EXPECT_EQ(reached, c.reached);
        std::string after;
        for (const Entity* e : world.entities) after += name(e);
        EXPECT_EQ(after, c.after);
    }
}

// A walk stops at a non-zero result, also among the entities moved to its end.
TEST(World, AWalkStopsAmongTheEntitiesMovedToItsEnd) {
    World world(nullptr);
    Entity* a = world.addEntity();
    Entity* b = world.addEntity();
    Entity* c = world.addEntity();
    std::vector<Entity*> seen;
    EXPECT_EQ(world.forEach([&](Entity& e) {
        seen.push_back(&e);
        if (&e == a) {
            world.moveEntityToEnd(a);
            world.moveEntityToEnd(b);
        }
        return &e == b ? 9 : 0;
    }),
              9);
    EXPECT_EQ(seen, (std::vector<Entity*>{a, c, b}));
}

TEST(World, TearsDownAHierarchyInAnyOrder) {
    // Children made before and after their parents, across two worlds and a
    // plain owner, all deleted with their owners (the sanitizers watch).
    ostrel::Owner root(nullptr);
    auto* first = ostrel::memory::New<World>(&root);
    auto* second = ostrel::memory::New<World>(&root);
    Entity* early = first->addEntity();
    Entity* parent = first->addEntity();
    early->setParent(parent);
    Entity* late = second->addEntity(parent);
    auto* plain = ostrel::memory::New<Entity>(&root);
    plain->setParent(late);
    root.deleteOwnedObject(first);
    EXPECT_EQ(late->parent, nullptr);
    EXPECT_EQ(second->length(), 1u);
    root.clearOwnedObjects();
}

TEST(MultiWorld, WalksItsOwnListThenEachSubWorld) {
    MultiWorld multi(nullptr);
    Entity* own = multi.addEntity();
    World* a = multi.addWorld(true);
    World* off = multi.addWorld(false);
    World* b = multi.addWorld(true);
    Entity* a1 = a->addEntity();
    Entity* a2 = a->addEntity();
    off->addEntity();
    Entity* b1 = b->addEntity();
    Entity* own2 = multi.addEntity();

    EXPECT_EQ(walk(multi), (std::vector<Entity*>{own, own2, a1, a2, b1}));
    // Reversed within each list; the lists keep their order.
    EXPECT_EQ(walk(multi, true), (std::vector<Entity*>{own2, own, a2, a1, b1}));
    EXPECT_EQ(multi.length(), 6u);
    EXPECT_EQ(members(multi.spatial).size(), 5u);
    EXPECT_EQ(multi.forEach([&](std::size_t, Entity& e) { return &e == a2 ? 3 : 0; }), 3);

    multi.enabled = false;
    EXPECT_TRUE(walk(multi).empty());
    EXPECT_EQ(multi.length(), 6u);
}
