/*
 * Tests MappedList, whose set appends every object to `list` and points its name in `index` at the
 * latest one, and Compound, which carries two values as first and second.
 */
#include <ostrel/container/compound.h>
#include <ostrel/container/mappedlist.h>

#include <gtest/gtest.h>

#include <string>

using namespace ostrel;

namespace {

// Passing the owner to Owner lets the shader's ownedObjects count these parameters.
struct Parameter : Owner {
    explicit Parameter(int v, Owner* owner = nullptr) : Owner(owner), value(v) {}
    int value;
};

}  // namespace

TEST(MappedList, KeepsEveryObjectAndMapsANameToItsLast) {
    Owner shader(nullptr);
    auto* a1 = memory::New<Parameter>(1, &shader);
    auto* b = memory::New<Parameter>(2, &shader);
    auto* a2 = memory::New<Parameter>(3, &shader);

    // It has no owner, so the test deletes it by hand.
    auto* list = memory::New<MappedList<Parameter*>>(nullptr);
    EXPECT_EQ(list->list.length(), 0u);
    EXPECT_EQ(list->index->count(), 0u);

    std::string name = "a";
    list->set(name, a1);
    list->set("b", b);
    list->set("a", a2);
    name = "x";  // the index keeps its own name

    ASSERT_EQ(list->list.length(), 3u);
    EXPECT_EQ(list->list[0], a1);
    EXPECT_EQ(list->list[1], b);
    EXPECT_EQ(list->list[2], a2);
    // Both objects set under "a" stay in the list, but get returns a2, the later one.
    EXPECT_EQ(list->get("a"), a2);
    EXPECT_EQ(list->get("b"), b);
    // The count is of distinct names, not of objects.
    EXPECT_EQ(list->index->count(), 2u);
    EXPECT_EQ(list->index->lookup("c"), nullptr);
    EXPECT_EQ(list->get("c"), nullptr);

    // The list never deletes what it holds: the objects are still the shader's.
    memory::Delete(list);
    EXPECT_EQ(a1->value + b->value + a2->value, 6);
    EXPECT_EQ(shader.ownedObjects().size(), 3u);
}

TEST(MappedList, IsDeletedWithItsOwner) {
    Owner owner(nullptr);
    // The list is owned here, so it goes with `owner` at the end of the test, not by hand.
    auto* list = memory::New<MappedList<int>>(&owner);
    list->set("x", 5);
    EXPECT_EQ(list->get("x"), 5);
    EXPECT_EQ(owner.ownedObjects().size(), 1u);  // LeakSanitizer checks the rest
}

TEST(Compound, CarriesBothValues) {
    const Compound<Parameter*, std::string> failure(nullptr, "loadPNG error: signature check failed");
    EXPECT_EQ(failure.first, nullptr);
    EXPECT_EQ(failure.second, "loadPNG error: signature check failed");
    Parameter p(1);
    const Compound<Parameter*, std::string> success(&p, "");
    EXPECT_EQ(success.first, &p);
    EXPECT_TRUE(success.second.empty());
}
