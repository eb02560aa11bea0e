/*
 * Tests the Owner tree: an object built with an owner is registered in that owner's list, and
 * deleting an owner deletes what it holds. Node logs its name to the shared events list as its
 * destructor starts and can run a hook after that, so each test compares the log with an expected
 * destruction order. The fixture points events at its own log and checks in TearDown that
 * memory::allocatedMemory is back at its starting value. Every test must therefore release all it
 * allocates, whether through memory::New and memory::Delete or plain new and delete.
 */
#include <ostrel/memory/owner.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace ostrel {
namespace {

// Global because destructors have no other way to reach the fixture's log; it is set only between
// SetUp and TearDown, so every Node must be destroyed within that window.
std::vector<std::string>* events = nullptr;

// An owner that logs its destruction, with an optional hook run at the start
// of its destructor.
class Node : public Owner {
public:
    Node(Owner* owner, std::string name) : Owner(owner), name_(std::move(name)) {}
    ~Node() override {
        events->push_back(name_);
        // The hook runs after this node's name is logged, so anything it deletes or creates
        // appears after this node in the log.
        if (onDestroy) onDestroy();
    }
    std::function<void()> onDestroy;

private:
    std::string name_;
};

class Derived : public Node {
public:
    // The Node part logs name plus ".node"; Derived's destructor body runs before Node's, so "C"
    // is logged before "C.node".
    Derived(Owner* owner, std::string name) : Node(owner, name + ".node"), name_(std::move(name)) {}
    ~Derived() override { events->push_back(name_); }

private:
    std::string name_;
};

class Throwing : public Owner {
public:
    // Throws after the Owner base is constructed, so that base is unwound again; the test expects
    // the owner's list to keep no entry for it.
    explicit Throwing(Owner* owner) : Owner(owner) { throw std::runtime_error("no"); }
};

class OwnerTest : public ::testing::Test {
protected:
    void SetUp() override {
        events = &log;
        // Compared in TearDown, so any object a test forgets to delete fails that test.
        memoryBefore = memory::allocatedMemory;
    }
    void TearDown() override {
        EXPECT_EQ(memory::allocatedMemory, memoryBefore) << "every block is released";
        events = nullptr;
    }
    Node* node(Owner* owner, const char* name) { return memory::New<Node>(owner, name); }

    std::vector<std::string> log;
    std::uint64_t memoryBefore = 0;
};

using Names = std::vector<std::string>;

TEST_F(OwnerTest, DeletingAnOwnerDeletesItsTreeDepthFirstInRegistrationOrder) {
    Node* root = node(nullptr, "O");
    Node* a = node(root, "A");
    node(a, "A1");
    node(a, "A2");
    node(root, "B");
    Derived* c = memory::New<Derived>(root, "C");
    node(c, "C1");
    memory::Delete(root);
    // Traced: deleting O logs O, then O's list is walked in registration order. A logs itself,
    // then its children A1 and A2, before B is reached. C logs C and C.node, then its child C1.
    // Each owner's entry precedes its children's.
    EXPECT_EQ(log, (Names{"O", "A", "A1", "A2", "B", "C", "C.node", "C1"}));
}

TEST_F(OwnerTest, ObjectsWithoutAnOwnerAreRegisteredNowhere) {
    Node* root = node(nullptr, "O");
    Node* loose = node(nullptr, "loose");
    // Both nodes were built with a null owner, so root gained no entry for loose.
    EXPECT_TRUE(root->ownedObjects().empty());
    memory::Delete(root);
    EXPECT_EQ(log, (Names{"O"}));
    // Nothing owns loose, so it needs its own Delete for the memory check to balance.
    memory::Delete(loose);
}

TEST_F(OwnerTest, DeleteOwnedObjectTakesOnlyWhatTheOwnerHolds) {
    struct Case {
        const char* name;
        int target;  // 0..2: one of root's objects; 3: another owner's; 4: ownerless; 5: null
        Names deletedAtOnce;
        Names left;
    };
    // Only a pointer in root's own list is deleted at once and removed. Another owner's object, an
    // ownerless one or null deletes nothing and leaves root's three entries.
    const Case cases[] = {
        {"first", 0, {"a"}, {"b", "c"}},
        {"middle", 1, {"b"}, {"a", "c"}},
        {"last", 2, {"c"}, {"a", "b"}},
        {"another owner's object", 3, {}, {"a", "b", "c"}},
        {"an object without an owner", 4, {}, {"a", "b", "c"}},
        {"null", 5, {}, {"a", "b", "c"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        Node* root = node(nullptr, "root");
        Node* other = node(nullptr, "other");
        Node* objects[] = {node(root, "a"),  node(root, "b"),        node(root, "c"),
                           node(other, "x"), node(nullptr, "loose"), nullptr};
        root->deleteOwnedObject(objects[c.target]);
        EXPECT_EQ(log, c.deletedAtOnce);
        EXPECT_EQ(root->ownedObjects().size(), c.left.size());
        log.clear();
        // The entries that were left are destroyed with root, in registration order, after root's
        // own entry.
        memory::Delete(root);
        Names expected{"root"};
        expected.insert(expected.end(), c.left.begin(), c.left.end());
        EXPECT_EQ(log, expected);
        memory::Delete(other);
        // x goes with other, but the ownerless object needs its own Delete.
        memory::Delete(objects[4]);
    }
}

TEST_F(OwnerTest, ClearingTwiceDeletesEachObjectOnceAndTheOwnerCanBeFilledAgain) {
    Node* root = node(nullptr, "O");
    for (int i = 0; i < 40; ++i) node(root, std::to_string(i).c_str());  // beyond the inline list
    root->clearOwnedObjects();
    // The second clear finds the list empty and logs nothing, so each of the 40 names appears
    // once.
    root->clearOwnedObjects();
    Names expected;
    for (int i = 0; i < 40; ++i) expected.push_back(std::to_string(i));
    EXPECT_EQ(log, expected);
    EXPECT_TRUE(root->ownedObjects().empty());
    // A cleared owner takes new entries, and they are deleted with it later.
    node(root, "again");
    memory::Delete(root);
    expected.push_back("O");
    expected.push_back("again");
    EXPECT_EQ(log, expected);
}

// Destructors that change their owner's list while it is being cleared.
TEST_F(OwnerTest, ClearingSurvivesDestructorsThatChangeTheList) {
    struct Case {
        const char* name;
        std::function<void(Node* root, Node* objects[4])> arrange;
        Names expected;
    };
    // Expected orders: the objects go in registration order. When 0 deletes 2, 2 is logged right
    // after 0 and not again later. Deleting an already deleted or the dying object adds nothing.
    // An object registered during the clear is still deleted in the same pass. A nested clear
    // still deletes each object once.
    const Case cases[] = {
        {"an object deletes a later sibling",
         [](Node* root, Node* o[4]) { o[0]->onDestroy = [root, o] { root->deleteOwnedObject(o[2]); }; },
         {"root", "0", "2", "1", "3"}},
        {"an object deletes an earlier, already deleted sibling",
         [](Node* root, Node* o[4]) { o[2]->onDestroy = [root, o] { root->deleteOwnedObject(o[0]); }; },
         {"root", "0", "1", "2", "3"}},
        {"an object deletes itself through the owner",
         [](Node* root, Node* o[4]) { o[1]->onDestroy = [root, o] { root->deleteOwnedObject(o[1]); }; },
         {"root", "0", "1", "2", "3"}},
        {"an object registers a new one",
         [](Node* root, Node* o[4]) { o[1]->onDestroy = [root] { memory::New<Node>(root, "late"); }; },
         {"root", "0", "1", "2", "3", "late"}},
        {"an object clears the owner again",
         [](Node* root, Node* o[4]) { o[1]->onDestroy = [root] { root->clearOwnedObjects(); }; },
         {"root", "0", "1", "2", "3"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        Node* root = node(nullptr, "root");
        // The hooks capture this array by pointer, and it stays alive until memory::Delete returns
        // within the iteration.
        Node* objects[4];
        for (int i = 0; i < 4; ++i) objects[i] = node(root, std::to_string(i).c_str());
        c.arrange(root, objects);
        memory::Delete(root);
        EXPECT_EQ(log, c.expected);
    }
}

TEST_F(OwnerTest, AnObjectDeletedBehindItsOwnersBackLeavesTheList) {
    Node* root = node(nullptr, "O");
    Node* a = node(root, "a");
    node(root, "b");
    // Deleting a directly takes it out of root's list, so root then holds only b and a is not
    // logged a second time.
    memory::Delete(a);
    ASSERT_EQ(root->ownedObjects().size(), 1u);
    memory::Delete(root);
    EXPECT_EQ(log, (Names{"a", "O", "b"}));
}

TEST_F(OwnerTest, AConstructorThatThrowsLeavesNoEntryBehind) {
    Node* root = node(nullptr, "O");
    node(root, "a");
    // Neither memory::New nor plain new leaves an entry from the failed constructor, so root still
    // holds only a.
    EXPECT_THROW(memory::New<Throwing>(root), std::runtime_error);
    EXPECT_THROW(new Throwing(root), std::runtime_error);
    EXPECT_EQ(root->ownedObjects().size(), 1u);
    memory::Delete(root);
    EXPECT_EQ(log, (Names{"O", "a"}));
}

TEST_F(OwnerTest, NewAndDeleteMixWithMemoryNewAndDelete) {
    Node* root = new Node(nullptr, "O");
    Node* a = new Node(root, "a");
    // Plain new is counted by allocatedMemory as well, one Node per call.
    EXPECT_EQ(memory::allocatedMemory - memoryBefore, 2 * sizeof(Node));
    node(root, "b");
    delete a;  // through its class's operator delete
    // Deleting through an Owned pointer still runs Node's destructor, and root's remaining child b
    // follows O in the log.
    memory::Delete(static_cast<Owned*>(root));
    // unique_ptr's default deleter uses plain delete on an object from memory::New, and the memory
    // check still balances.
    std::unique_ptr<Owned> held(memory::New<Node>(nullptr, "held"));
    held.reset();
    EXPECT_EQ(log, (Names{"a", "O", "b", "held"}));
}

}  // namespace
}  // namespace ostrel
