/*
 * Checks how a ListHolder keeps links to Listed objects and hears of their deletion. Each holder
 * still linked when an object is deleted is told once through forgetListed, however often it
 * listed the object. Shelf is the test holder: it keeps an Array of Item pointers beside its
 * links, counts in `told` how often it was told, and drops the dead item's entries itself. The
 * fixture compares memory::allocatedMemory before and after each test, so every item and shelf
 * made must be deleted. The walk tests change the list from inside a visit and check which entries
 * are still reached, against fixed lists and against a random model.
 */
#include <ostrel/memory/listed.h>

#include <ostrel/memory/freeable.h>
#include <ostrel/memory/memory.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace ostrel {
namespace {

// Listed behind another base, so that its address is not the object's.
class Item : public Freeable, public Listed {
public:
    explicit Item(std::string name) : name(std::move(name)) {}
    void free() override {}
    std::string name;
};

// A holder of items, with the record of what it was told.
class Shelf final : public ListHolder {
public:
    // Frees only the pointer array, because the tests delete the items themselves; the fixture's
    // counter check fails if the array is left allocated.
    virtual ~Shelf() { items.free(); }
    // Each call makes both an array entry and a link, so adding one item twice gives two entries
    // and two listings, which the listing-count cases rely on.
    void add(Item* item) {
        items.append(item);
        list(item);
    }
    // The listing-count cases expect each take to drop one listing. Takes beyond the listings, or
    // of an item never listed, leave the shelf unlinked rather than counting below zero.
    bool take(Item* item) { return dropEntry(items, item); }
    // Only the first entry equal to the item is moved; if the item is not in the array, nothing
    // happens.
    void moveToEnd(Item* item) {
        for (std::size_t i = 0; i < items.length(); ++i) {
            if (items[i] == item) {
                moveEntryToEnd(items, i);
                return;
            }
        }
    }
    // The names a walk reaches; `visit` runs for each entry once its name is noted.
    std::vector<std::string> walk(bool reverse, const std::function<void(Item&)>& visit) {
        std::vector<std::string> reached;
        // The walk is built over this holder and its array together, so moves, removals and
        // deletions made by `visit` reach it before its next step.
        ListWalk w(*this, items, reverse);
        // next yields null once no entry is left to reach, and also after the holder itself is
        // deleted mid-walk.
        while (Item* item = w.next()) {
            // The name is copied before `visit` runs, since `visit` may delete the very item it is
            // given.
            reached.push_back(item->name);
            visit(*item);
        }
        return reached;
    }
    std::vector<std::string> names() const {
        std::vector<std::string> result;
        for (const Item* item : items) result.push_back(item->name);
        return result;
    }
    using ListHolder::list;
    using ListHolder::unlist;
    using ListHolder::unlistAll;

    // Public so that tests can read, free and index it; forgetListed and the walks work on this
    // same array.
    Array<Item*> items;
    int told = 0;

private:
    // Runs when a linked object is deleted. dropListed takes every entry of that object out of
    // items: in the first test, x added twice leaves only "y".
    void forgetListed(Listed& object) override {
        ++told;
        dropListed(items, object);
        unlist(&object);  // the link is already cut: nothing happens
    }
};

using Names = std::vector<std::string>;

// TearDown fails a test that still holds anything it allocated, links included, as its message
// states.
class ListedTest : public ::testing::Test {
protected:
    void SetUp() override { memoryBefore = memory::allocatedMemory; }
    void TearDown() override { EXPECT_EQ(memory::allocatedMemory, memoryBefore) << "every link is released"; }
    Item* item(const char* name) { return memory::New<Item>(name); }
    Shelf* shelf() { return memory::New<Shelf>(); }

    std::uint64_t memoryBefore = 0;
};

}  // namespace

// x is in a twice and in b once. Its deletion must clear both of a's entries, yet tell a only
// once, and tell b once too.
TEST_F(ListedTest, ADestroyedObjectLeavesEveryHolderThatListsIt) {
    Shelf* a = shelf();
    Shelf* b = shelf();
    Item* x = item("x");
    Item* y = item("y");
    a->add(x);
    a->add(y);
    a->add(x);
    b->add(x);
    memory::Delete(x);
    EXPECT_EQ(a->names(), Names{"y"});
    EXPECT_TRUE(b->names().empty());
    EXPECT_EQ(a->told, 1);  // once, however often it was listed
    EXPECT_EQ(b->told, 1);
    memory::Delete(y);
    EXPECT_TRUE(a->items.data().empty());
    EXPECT_EQ(a->told, 2);
    memory::Delete(a);
    memory::Delete(b);
}

// gone is deleted while still linked to x, so deleting x must reach only kept. No expectation can
// see a call into freed memory, hence the sanitizers.
TEST_F(ListedTest, AHolderDestroyedFirstIsNeverCalled) {
    Shelf* gone = shelf();
    Shelf* kept = shelf();
    Item* x = item("x");
    gone->add(x);
    kept->add(x);
    memory::Delete(gone);
    memory::Delete(x);  // the sanitizers watch for a call into the deleted holder
    EXPECT_EQ(kept->told, 1);
    memory::Delete(kept);
}

// Each case lists an item some number of times, takes it some number of times, and says whether
// the shelf stays linked. For example, 2 lists and 1 take leave one listing, so lists is true and
// deleting x tells the shelf once.
TEST_F(ListedTest, ListingsAreCountedPerHolder) {
    struct Case {
        const char* name;
        int lists;
        int unlists;
        bool linked;
    };
    const Case cases[] = {
        {"listed once", 1, 0, true},
        {"listed and unlisted", 1, 1, false},
        {"listed twice, unlisted once", 2, 1, true},
        {"unlisted more than listed", 1, 3, false},
        {"never listed, unlisted", 0, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Shelf* s = shelf();
        Item* x = item("x");
        for (int i = 0; i < c.lists; ++i) s->add(x);
        for (int i = 0; i < c.unlists; ++i) s->take(x);
        EXPECT_EQ(s->lists(x), c.linked);
        // A linked holder is told even when its own list no longer holds the object.
        s->items.free();
        memory::Delete(x);
        EXPECT_EQ(s->told, c.linked ? 1 : 0);
        memory::Delete(s);
    }
}

// list, unlist and lists all accept null and ignore it. unlistAll then cuts both links at once, so
// deleting the items afterwards tells the shelf nothing.
TEST_F(ListedTest, NullIsIgnoredAndUnlistAllCutsEveryLink) {
    Shelf* s = shelf();
    s->list(nullptr);
    s->unlist(nullptr);
    EXPECT_FALSE(s->lists(nullptr));
    Item* x = item("x");
    Item* y = item("y");
    s->add(x);
    s->add(y);
    s->unlistAll();
    EXPECT_FALSE(s->lists(x));
    EXPECT_FALSE(s->lists(y));
    // With the links cut, the shelf is not told of the deletions, so its array is freed rather
    // than left pointing at deleted items.
    s->items.free();
    memory::Delete(x);
    memory::Delete(y);
    EXPECT_EQ(s->told, 0);
    memory::Delete(s);
}

// What the calls made for one entry do to the list while a walk is under way:
// every entry that stays is reached once, none after it has left, none added;
// one moved to the end before its turn comes is reached last.
TEST_F(ListedTest, AWalkReachesEveryEntryThatStaysOnce) {
    using Items = std::map<std::string, Item*>;
    // Each case starts from a, b, c, d and runs `change` once, inside the visit of `at`. `reached`
    // is what the walk must return, and `after` is the array at the end.
    struct Case {
        const char* name;
        bool reverse;
        const char* at;  // the entry whose visit changes the list
        std::function<void(Shelf&, Items&)> change;
        Names reached;
        Names after;  // the list afterwards
    };
    // Dropping the item from the map keeps the cleanup loop from deleting it a second time.
    const auto remove = [](Items& items, const char* name) {
        memory::Delete(items.at(name));
        items.erase(name);
    };
    const Case cases[] = {
        {"an earlier and a later entry deleted", false, "b",
         [&](Shelf&, Items& items) {
             // Walking forward, a is already reached and c is not yet, so the walk yields a, b, d.
             remove(items, "a");
             remove(items, "c");
         },
         {"a", "b", "d"}, {"b", "d"}},
        {"the entry itself deleted", false, "b", [&](Shelf&, Items& items) { remove(items, "b"); },
         {"a", "b", "c", "d"}, {"a", "c", "d"}},
        {"a later entry taken out, one added", false, "b",
         [&](Shelf& s, Items& items) {
             s.take(items.at("c"));
             items["e"] = memory::New<Item>("e");
             s.add(items.at("e"));
         },
         {"a", "b", "d"}, {"a", "b", "d", "e"}},
        {"reversed, a visited and a later entry deleted", true, "c",
         [&](Shelf&, Items& items) {
             // Walking backwards, d is already reached and a is not yet, so the walk yields d, c,
             // b, and b, c remain.
             remove(items, "d");
             remove(items, "a");
         },
         {"d", "c", "b"}, {"b", "c"}},
        {"a walk inside the walk", false, "a",
         [&](Shelf& s, Items& items) {
             // The inner walk reaches b before deleting it, so it yields all four; the outer walk,
             // still on a, then skips b.
             EXPECT_EQ(s.walk(false, [&](Item& i) {
                 if (i.name == "c") remove(items, "b");
             }),
                       (Names{"a", "b", "c", "d"}));
         },
         {"a", "c", "d"}, {"a", "c", "d"}},
        {"later entries moved to the end, one added between", false, "a",
         [&](Shelf& s, Items& items) {
             // Moving c gives a, b, d, c; adding e gives a, b, d, c, e; moving b gives a, d, c, e,
             // b. The walk reaches d, c, b and never e, which was added during the walk.
             s.moveToEnd(items.at("c"));
             items["e"] = memory::New<Item>("e");
             s.add(items.at("e"));
             s.moveToEnd(items.at("b"));
         },
         {"a", "d", "c", "b"}, {"a", "d", "c", "e", "b"}},
        {"the entry itself and an earlier one moved to the end", false, "b",
         [&](Shelf& s, Items& items) {
             // Both entries were reached already, so moving them does not bring them round again.
             s.moveToEnd(items.at("b"));
             s.moveToEnd(items.at("a"));
         },
         {"a", "b", "c", "d"}, {"c", "d", "b", "a"}},
        {"moved to the end, then deleted", false, "a",
         [&](Shelf& s, Items& items) {
             s.moveToEnd(items.at("b"));
             s.moveToEnd(items.at("c"));
             remove(items, "b");
         },
         {"a", "d", "c"}, {"a", "d", "c"}},
        {"reversed, an entry not reached yet moved to the end", true, "c",
         [&](Shelf& s, Items& items) {
             // In reverse, the unreached a that was moved to the end is reached last, while d,
             // already reached, is not reached again after its move.
             s.moveToEnd(items.at("a"));
             s.moveToEnd(items.at("d"));
         },
         {"d", "c", "b", "a"}, {"b", "c", "a", "d"}},
        {"moved to the end inside a walk inside the walk", false, "a",
         [&](Shelf& s, Items& items) {
             EXPECT_EQ(s.walk(false, [&](Item& i) {
                 // For the inner walk, c moves after d before c's turn comes. The outer walk,
                 // still on a, sees the same order for the same reason.
                 if (i.name == "b") s.moveToEnd(items.at("c"));
             }),
                       (Names{"a", "b", "d", "c"}));
         },
         {"a", "b", "d", "c"}, {"a", "b", "d", "c"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Shelf* s = shelf();
        Items items;
        for (const char* name : {"a", "b", "c", "d"}) {
            items[name] = item(name);
            s->add(items[name]);
        }
        EXPECT_EQ(s->walk(c.reverse,
                          [&](Item& i) {
                              if (i.name == c.at) c.change(*s, items);
                          }),
                  c.reached);
        EXPECT_EQ(s->names(), c.after);
        // Items still alive are deleted before the shelf, which is told of each.
        for (auto& [name, i] : items) memory::Delete(i);
        memory::Delete(s);
    }
}

// Thousands of changes during one walk, against a model of the rule: moves of
// entries not reached yet, of entries already moved, of reached ones and of
// added ones, removals, deletions and additions, forward and reversed. Each
// entry is reached when the rule says, at the index it has then.
TEST_F(ListedTest, AWalkKeepsItsRuleThroughManyMoves) {
    constexpr int moveCount = 10000;
    for (const bool reverse : {false, true}) {
        SCOPED_TRACE(reverse ? "reversed" : "forward");
        Shelf* s = shelf();
        std::vector<Item*> live;  // every item not deleted yet, listed or taken out
        const auto made = [&] {
            live.push_back(item(("i" + std::to_string(live.size())).c_str()));
            return live.back();
        };
        // 2000 entries are meant to give the walk enough visits, at up to 30 changes each, for all
        // 10000 moves.
        for (int i = 0; i < 2000; ++i) s->add(made());
        // The model: the entries of the walk's range not reached yet, in list
        // order, then those moved to the end before their turn, in move order.
        std::deque<Item*> range(s->items.begin(), s->items.end());
        std::deque<Item*> moved;
        // Removes x from whichever model part holds it and reports whether x was still waiting to
        // be reached. An entry already reached, or added during the walk, is in neither part.
        const auto leaves = [&](Item* x) {
            for (std::deque<Item*>* part : {&range, &moved}) {
                if (auto at = std::find(part->begin(), part->end(), x); at != part->end()) {
                    part->erase(at);
                    return true;
                }
            }
            return false;
        };
        // A fixed seed per direction makes each run repeat the same changes.
        std::mt19937 random(reverse ? 2 : 1);
        const auto anyListed = [&] { return s->items[random() % s->items.length()]; };
        int moves = 0;
        ListWalk walk(*s, s->items, reverse);
        while (Item* x = walk.next()) {
            Item* expected = nullptr;
            // Entries still in the range come first; only once it is empty does the walk reach the
            // moved entries.
            std::deque<Item*>& part = range.empty() ? moved : range;
            if (!part.empty()) {
                // A reverse walk takes its range from the back, but moved entries always come in
                // move order, from the front.
                const bool back = reverse && &part == &range;
                expected = back ? part.back() : part.front();
                back ? part.pop_back() : part.pop_front();
            }
            ASSERT_EQ(x->name, expected != nullptr ? expected->name : "(none)")
                << "after " << moves << " moves";
            // index() must give the entry's position in the array as it is now, after every
            // earlier change.
            ASSERT_EQ(s->items[walk.index()], x);
            for (int change = 0; change < 30 && moves < moveCount && s->items.length() > 0; ++change) {
                const unsigned kind = random() % 100;
                // Draws 0–59 move an entry, and 60–84 move one already moved (a plain move while
                // none has been moved). Draws 85–89 take an entry out, 90–94 delete one and 95–99
                // add one.
                if (kind < 60 || (kind < 85 && moved.empty())) {
                    // Draws of 35 and up pick an entry not yet reached, while one is left; the
                    // others pick any entry, reached or not.
                    Item* y = kind >= 35 && !range.empty() ? range[random() % range.size()] : anyListed();
                    // Only an entry still waiting joins the moved part. A reached or added entry
                    // that is moved to the end is not reached again.
                    if (leaves(y)) moved.push_back(y);
                    s->moveToEnd(y);
                    ++moves;
                } else if (kind < 85) {
                    // Moving a moved entry again puts it last in move order.
                    Item* y = moved[random() % moved.size()];
                    leaves(y);
                    moved.push_back(y);
                    s->moveToEnd(y);
                    ++moves;
                } else if (kind < 90) {
                    Item* y = anyListed();
                    leaves(y);
                    s->take(y);
                } else if (kind < 95) {
                    Item* y = anyListed();
                    leaves(y);
                    // Dropped from `live` so that the final cleanup does not delete it again.
                    live.erase(std::find(live.begin(), live.end(), y));
                    memory::Delete(y);
                } else {
                    // The new item joins neither model part, since a walk never reaches entries
                    // added during it.
                    s->add(made());
                }
            }
        }
        EXPECT_EQ(moves, moveCount);
        EXPECT_TRUE(range.empty() && moved.empty()) << "entries the walk did not reach";
        for (Item* x : live) memory::Delete(x);
        memory::Delete(s);
    }
}

// The visit deletes the shelf while standing on x. The walk must stop there instead of going on to
// y, and the later deletions have no holder to tell.
TEST_F(ListedTest, AWalkEndsWhenItsHolderIsDestroyed) {
    Shelf* s = shelf();
    Item* x = item("x");
    Item* y = item("y");
    s->add(x);
    s->add(y);
    EXPECT_EQ(s->walk(false, [&](Item&) { memory::Delete(s); }), Names{"x"});
    memory::Delete(x);
    memory::Delete(y);
}

// A HolderWatch reports whether its holder has been deleted since the watch was made; deleting one
// holder leaves watches of another untouched.
TEST_F(ListedTest, AWatchTellsWhetherItsHolderWasDestroyed) {
    Shelf* s = shelf();
    Shelf* other = shelf();
    Item* x = item("x");
    s->add(x);
    {
        HolderWatch watch(*s);
        HolderWatch outer(*other);
        memory::Delete(other);
        EXPECT_TRUE(outer.holderGone());
        EXPECT_FALSE(watch.holderGone());
        // Watches and walks of one holder in any nesting.
        EXPECT_EQ(s->walk(false, [&](Item&) {
            // Both this watch, made inside the walk, and the outer watch see the deletion, and the
            // walk stops after x.
            HolderWatch inner(*s);
            memory::Delete(s);
            EXPECT_TRUE(inner.holderGone());
        }),
                  Names{"x"});
        EXPECT_TRUE(watch.holderGone());
    }
    memory::Delete(x);
}

// Neither a copy-constructed nor a copy-assigned Item takes over x's listing. Deleting the copy
// tells the shelf nothing, and x stays listed until its own deletion.
TEST_F(ListedTest, ACopyIsListedNowhere) {
    Shelf* s = shelf();
    Item* x = item("x");
    s->add(x);
    Item* copy = memory::New<Item>(*x);
    EXPECT_FALSE(s->lists(copy));
    *copy = *x;
    EXPECT_FALSE(s->lists(copy));
    memory::Delete(copy);
    EXPECT_EQ(s->told, 0);
    EXPECT_EQ(s->names(), Names{"x"});
    memory::Delete(x);
    EXPECT_EQ(s->told, 1);
    memory::Delete(s);
}

}  // namespace ostrel
