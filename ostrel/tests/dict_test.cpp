/*
 * Tests Dict, a trie that maps byte-string keys, or char32_t keys taken as four bytes, to values,
 * with one node per distinct prefix. The cases cover find, lookup and operator[], count versus
 * nodeCount, and the order of forEach. They also check that remove keeps nodes for reuse, that
 * clear works, that keys are copied, that owned memory is released as tracked by
 * memory::allocatedMemory, and that the trie recovers when a value constructor throws. Two
 * randomized tests replay edits on a std::map model and compare contents, walk order and node
 * count.
 */
#include <ostrel/container/dict.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace ostrel {
namespace {

using TextDict = Dict<int>;
using Entries = std::vector<std::pair<std::string, int>>;

// Records the walk in visiting order. The callback returns 0 so the walk goes on, since a non-zero
// result would stop it.
Entries entriesOf(TextDict& d) {
    Entries seen;
    d.forEach([&](std::string_view k, int& v) {
        seen.emplace_back(std::string(k), v);
        return 0;
    });
    return seen;
}

// One random edit, made to the dictionary and to a model alike: a set of value
// `value`, or one time in `removeOdds` a remove. Returns the key and whether it was set.
std::pair<std::string, bool> randomEdit(std::mt19937& rng, int maxLength, char lastLetter, int removeOdds,
                                        int value, TextDict& d, std::map<std::string, int>& model) {
    // The key is 1 to maxLength letters drawn from 'a' to lastLetter. A small alphabet makes keys
    // share prefixes and repeat, so sets overwrite existing entries and removes hit existing keys.
    std::string key;
    for (int n = std::uniform_int_distribution<int>(1, maxLength)(rng); n > 0; --n)
        key += static_cast<char>(std::uniform_int_distribution<int>('a', lastLetter)(rng));
    // This happens with a chance of 1 in removeOdds. The key may be absent, which both the Dict
    // and the std::map accept without change.
    if (std::uniform_int_distribution<int>(0, removeOdds - 1)(rng) == 0) {
        d.remove(key);
        model.erase(key);
        return {key, false};
    }
    d.set(key, value);
    model[key] = value;
    return {key, true};
}

// A script of edits, then what find and count say.
TEST(Dict, FindSeesExactlyTheKeysThatHoldAnEntry) {
    struct Op {
        char kind;  // 's' set, 'r' remove
        std::string_view key;
        int value;
    };
    struct Probe {
        std::string_view key;
        const int* expected;  // null: no entry
    };
    static const int one = 1, two = 2, three = 3;
    struct Case {
        const char* name;
        std::vector<Op> ops;
        std::vector<Probe> probes;
        std::uint64_t count;
    };
    // In the first case, neither setting nor removing the empty key creates an entry, so count
    // stays 0.
    const Case cases[] = {
        {"the empty key is refused", {{'s', "", 1}, {'r', "", 0}}, {{"", nullptr}}, 0},
        {"prefixes and extensions of a key miss",
         {{'s', "abc", 1}},
         {{"abc", &one}, {"ab", nullptr}, {"a", nullptr}, {"abcd", nullptr}, {"b", nullptr}},
         1},
        {"setting twice keeps one entry with the second value",
         {{'s', "k", 1}, {'s', "k", 2}},
         {{"k", &two}},
         1},
        {"remove, then set again",
         {{'s', "x", 1}, {'s', "xy", 3}, {'r', "x", 0}, {'s', "x", 2}},
         {{"x", &two}, {"xy", &three}},
         2},
        {"removed keys miss",
         {{'s', "x", 1}, {'s', "xy", 3}, {'r', "x", 0}},
         {{"x", nullptr}, {"xy", &three}},
         1},
        {"removing an absent key changes nothing",
         {{'s', "abc", 1}, {'r', "ab", 0}, {'r', "abcd", 0}, {'r', "q", 0}},
         {{"abc", &one}},
         1},
        {"bytes beyond ASCII are bytes like any other",
         {{'s', "\xC3\xA9t\xC3\xA9", 1}, {'s', std::string_view("a\0b", 3), 2}},
         {{"\xC3\xA9t\xC3\xA9", &one},
          {"\xC3\xA9t", nullptr},
          {std::string_view("a\0b", 3), &two},
          {"a", nullptr}},
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TextDict d;
        for (const Op& op : c.ops) {
            if (op.kind == 's')
                d.set(op.key, op.value);
            else
                d.remove(op.key);
        }
        for (const Probe& p : c.probes) {
            SCOPED_TRACE(p.key);
            const int* found = d.find(p.key);
            // lookup and find must return the same pointer. operator[] is only read when an entry
            // exists.
            EXPECT_EQ(d.lookup(p.key), found);
            if (p.expected == nullptr) {
                EXPECT_EQ(found, nullptr);
            } else {
                ASSERT_NE(found, nullptr);
                EXPECT_EQ(*found, *p.expected);
                EXPECT_EQ(d[p.key], *p.expected);
            }
        }
        EXPECT_EQ(d.count(), c.count);
    }
}

TEST(Dict, RemoveKeepsTheNodesAndSettingAgainReusesThem) {
    TextDict d;
    d.set("abc", 1);
    // Setting "abc" makes one node per byte of the key: a, ab and abc.
    EXPECT_EQ(d.nodeCount(), 3u);
    int* const first = d.find("abc");
    d.remove("abc");
    EXPECT_EQ(d.nodeCount(), 3u);
    EXPECT_EQ(d.count(), 0u);
    // assign takes the value first and returns it. The entry lands in the same storage the removed
    // entry used.
    EXPECT_EQ(d.assign(5, "abc"), 5);
    EXPECT_EQ(d.find("abc"), first);
    EXPECT_EQ(d.nodeCount(), 3u);
    EXPECT_EQ(d.count(), 1u);
}

TEST(Dict, ForEachIsDepthFirstInNodeCreationOrder) {
    struct Case {
        std::vector<const char*> keys;  // set in this order, values 0, 1, 2...
        Entries expected;
    };
    // With keys b, ab, a the nodes are made in the order b, a, ab. The walk takes root children in
    // creation order and visits a node's entry before its children, giving b, a, ab with values 0,
    // 2, 1.
    const Case cases[] = {
        {{}, {}},
        {{"b", "ab", "a"}, {{"b", 0}, {"a", 2}, {"ab", 1}}},
        {{"car", "cat", "a", "ca"}, {{"ca", 3}, {"car", 0}, {"cat", 1}, {"a", 2}}},
        {{"zeta", "alpha", "zebra"}, {{"zeta", 0}, {"zebra", 2}, {"alpha", 1}}},
    };
    for (const Case& c : cases) {
        TextDict d;
        for (std::size_t i = 0; i < c.keys.size(); ++i) d.set(c.keys[i], static_cast<int>(i));
        EXPECT_EQ(entriesOf(d), c.expected);
    }
}

TEST(Dict, ForEachStopsAtTheFirstNonZeroResult) {
    TextDict d;
    for (const char* k : {"a", "b", "c", "d"}) d.set(k, 0);
    int calls = 0;
    // The second call returns 7, so forEach returns 7 and stops. a and b were set to 9, while c
    // and d were never visited.
    EXPECT_EQ(d.forEach([&](std::string_view, int& v) {
        v = 9;  // the callback may change the value
        return ++calls == 2 ? 7 : 0;
    }),
              7);
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(d["b"], 9);
    EXPECT_EQ(d["c"], 0);
}

TEST(Dict, KeepsItsOwnCopyOfEveryKey) {
    TextDict d;
    {
        std::string key = "transient";
        d.set(key, 1);
        // Overwriting and then destroying the caller's string must leave the stored key intact.
        key.assign("overwrite");
    }  // the caller's text is gone
    std::string probe = "transient";
    ASSERT_NE(d.find(probe), nullptr);
    EXPECT_EQ(entriesOf(d), (Entries{{"transient", 1}}));
}

TEST(Dict, CharacterKeysAreFourBytesLowestFirst) {
    struct Case {
        std::vector<char32_t> keys;
        std::uint32_t nodes;
        std::vector<char32_t> order;
    };
    // Keys that differ in their lowest byte share no node, so 4 + 4 = 8 nodes. 0x201 and 0x101
    // share the node for byte 01, so 1 + 3 + 3 = 7. Walk order follows the creation of first-level
    // nodes, which is why 0x100 precedes 0x1.
    const Case cases[] = {
        {{0, 0x41}, 8, {0, 0x41}},
        {{0x100, 0x1}, 8, {0x100, 0x1}},                 // first level: bytes 00, 01
        {{0x201, 0x101}, 7, {0x201, 0x101}},             // share the lowest byte
        {{0x1F600, 0x41, 0x1F600}, 8, {0x1F600, 0x41}},  // set twice: one entry
    };
    for (const Case& c : cases) {
        Dict<int, char32_t> d;
        for (char32_t k : c.keys) d.set(k, static_cast<int>(k));
        EXPECT_EQ(d.nodeCount(), c.nodes);
        std::vector<char32_t> seen;
        d.forEach([&](char32_t k, int& v) {
            EXPECT_EQ(v, static_cast<int>(k));
            seen.push_back(k);
            return 0;
        });
        EXPECT_EQ(seen, c.order);
        EXPECT_EQ(d.count(), c.order.size());
        EXPECT_EQ(d.find(0x42), nullptr);
    }
}

TEST(Dict, ClearLeavesTheValuesObjectsAliveAndTheDictionaryReusable) {
    int objects[3] = {10, 20, 30};
    Dict<int*> d;
    d.set("a", &objects[0]);
    d.set("ab", &objects[1]);
    d.set("b", &objects[2]);
    // clear drops the nodes but not what the stored pointers point at, so the objects keep their
    // values.
    d.clear();
    EXPECT_EQ(d.count(), 0u);
    EXPECT_EQ(d.nodeCount(), 0u);
    EXPECT_EQ(d.find("a"), nullptr);
    EXPECT_EQ(objects[1], 20);
    d.set("c", &objects[1]);
    EXPECT_EQ(*d["c"], 20);
}

// Short keys share many prefixes; long ones take every path of the key hash.
TEST(Dict, AgreesWithAnOrderedMapOverManyRandomKeys) {
    for (const int maxLength : {12, 40}) {
        SCOPED_TRACE(maxLength);
        // A fixed seed makes a failure replay the same sequence of edits.
        std::mt19937 rng(12345);
        TextDict d;
        std::map<std::string, int> model;
        std::vector<std::string> removed;
        for (int i = 0; i < 6000; ++i) {
            auto [key, set] = randomEdit(rng, maxLength, 'f', 4, i, d, model);
            if (!set) removed.push_back(key);
        }
        EXPECT_EQ(d.count(), model.size());
        for (const auto& [key, value] : model) {
            const int* found = d.find(key);
            ASSERT_NE(found, nullptr) << key;
            EXPECT_EQ(*found, value);
        }
        for (const std::string& key : removed)
            if (!model.contains(key)) EXPECT_EQ(d.find(key), nullptr) << key;
        Entries all = entriesOf(d);
        std::map<std::string, int> walked(all.begin(), all.end());
        // A map built from the walk would merge duplicates, so equal sizes show each entry is
        // visited once.
        EXPECT_EQ(all.size(), model.size());  // no entry visited twice
        EXPECT_EQ(walked, model);
    }
}

// The walk order and node count against a model trie, for dictionaries small
// enough to be scanned and large enough to be indexed, with the order and count
// asked for between edits so the trie is brought up to date piecewise.
TEST(Dict, WalkOrderAndNodeCountFollowTheTrieAtEverySize) {
    for (const int keyCount : {3, 8, 9, 17, 300}) {
        SCOPED_TRACE(keyCount);
        std::mt19937 rng(static_cast<unsigned>(keyCount));
        TextDict d;
        // emplace never overwrites, so each prefix keeps the index from its first set. Because
        // removal keeps nodes, that index is the node's creation order.
        std::map<std::string, std::size_t> prefixMade;  // prefix -> order in which its node was made
        std::map<std::string, int> model;
        const int* firstValue = nullptr;
        std::string firstKey;
        for (int i = 0; i < keyCount * 2; ++i) {
            const auto [key, wasSet] = randomEdit(rng, 6, 'd', 5, i, d, model);
            if (wasSet) {
                for (std::size_t n = 1; n <= key.size(); ++n)
                    prefixMade.emplace(key.substr(0, n), prefixMade.size());
                if (firstValue == nullptr) {
                    firstValue = d.find(key);
                    firstKey = key;
                }
            }
            // Checks run after every seventh edit and after the last, so the Dict is queried
            // between batches of edits.
            if (i % 7 != 0 && i + 1 != keyCount * 2) continue;
            // Depth first with siblings in creation order: compare the creation
            // orders of the nodes along the two paths.
            auto path = [&](const std::string& k) {
                // Builds the path of creation indices from the root, e.g. b -> {0}, a -> {1}, ab
                // -> {1, 2}. Comparing such vectors lexicographically puts a node before its
                // extensions and siblings in creation order, giving b, a, ab.
                std::vector<std::size_t> p;
                for (std::size_t n = 1; n <= k.size(); ++n) p.push_back(prefixMade.at(k.substr(0, n)));
                return p;
            };
            Entries expected(model.begin(), model.end());
            std::sort(expected.begin(), expected.end(),
                      [&](const auto& a, const auto& b) { return path(a.first) < path(b.first); });
            ASSERT_EQ(entriesOf(d), expected) << "after edit " << i;
            // remove never drops nodes, so the node count equals the number of distinct prefixes
            // of every key ever set.
            ASSERT_EQ(d.nodeCount(), prefixMade.size()) << "after edit " << i;
        }
        // Values never move while the dictionary grows.
        EXPECT_EQ(d.find(firstKey) == nullptr || d.find(firstKey) == firstValue, true);
    }
}

TEST(Dict, AKeyOfAMillionBytesNeedsNoDeepStack) {
    const std::string deep(1'000'000, 'x');
    TextDict d;
    // The key is a chain of a million nodes. Setting "x" reuses its first node, so nodeCount stays
    // at a million.
    d.set(deep, 1);
    d.set("x", 2);
    EXPECT_EQ(d.nodeCount(), 1'000'000u);
    ASSERT_NE(d.find(deep), nullptr);
    EXPECT_EQ(*d.find(deep), 1);
    // A 999999-byte prefix has a node but no entry.
    EXPECT_EQ(d.find(deep.substr(1)), nullptr);
    std::vector<std::size_t> lengths;
    d.forEach([&](std::string_view k, int&) {
        lengths.push_back(k.size());
        return 0;
    });
    // "x" is the ancestor of the long key, so it is visited first.
    EXPECT_EQ(lengths, (std::vector<std::size_t>{1, 1'000'000}));
    d.clear();
    EXPECT_EQ(d.nodeCount(), 0u);
}

TEST(Dict, ValuesThatOwnMemoryAreMovedInAndReleasedWithTheNodes) {
    const std::uint64_t before = memory::allocatedMemory;
    {
        Dict<Array<int>> d;
        Array<int> bindings;
        for (int i = 0; i < 40; ++i) bindings.append(i);  // on the heap
        d.set("jump", std::move(bindings));
        Array<int>* stored = d.find("jump");
        ASSERT_NE(stored, nullptr);
        EXPECT_EQ(stored->length(), 40u);
        stored->append(40);
        EXPECT_EQ((*d.find("jump"))[40], 40);
        // Both replacing the value and destroying the Dict must release the array's heap block for
        // the counter to return to its start.
        d.set("jump", Array<int>());  // the replaced value's block is released
    }
    EXPECT_EQ(memory::allocatedMemory, before);
}

// A value type whose default construction can be made to fail, as a node's
// value is default-made with the node.
struct Flaky {
    // This is static so the test can make only the node's default construction throw, while
    // Flaky(int) still succeeds.
    static inline bool fail = false;
    Flaky() {
        if (fail) throw std::runtime_error("no value");
    }
    Flaky(int x) : v(x) {}
    int v = 0;
};

TEST(Dict, ANodeWhoseValueCannotBeMadeLeavesTheTrieSound) {
    struct Case {
        const char* name;
        std::vector<const char*> before;  // set normally, value = index
        const char* failing;              // set while values cannot be made
        std::vector<const char*> after;   // set normally, value = 10 + index
        Entries expected;                 // walk order
    };
    // If the failed set had left a node, keys set later would walk after it. Below an existing
    // node, ac (10) comes before ab (11) because ab's node is made only by the second set. In the
    // deep case, abc is set again to 12 and keeps its first place.
    const Case cases[] = {
        {"the root", {}, "ab", {"ab", "x"}, {{"ab", 10}, {"x", 11}}},
        {"below an existing node", {"a"}, "ab", {"ac", "ab"}, {{"a", 0}, {"ac", 10}, {"ab", 11}}},
        {"deep below", {"abc"}, "abd", {"abe", "abd", "abc"}, {{"abc", 12}, {"abe", 10}, {"abd", 11}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::uint64_t memoryBefore = memory::allocatedMemory;
        {
            Dict<Flaky> d;
            for (std::size_t i = 0; i < c.before.size(); ++i) d.set(c.before[i], Flaky(static_cast<int>(i)));
            Flaky::fail = true;
            EXPECT_THROW(d.set(c.failing, Flaky(99)), std::runtime_error);
            Flaky::fail = false;
            EXPECT_EQ(d.find(c.failing), nullptr);
            for (std::size_t i = 0; i < c.after.size(); ++i)
                d.set(c.after[i], Flaky(10 + static_cast<int>(i)));
            Entries seen;
            d.forEach([&](std::string_view k, Flaky& v) {
                seen.emplace_back(std::string(k), v.v);
                return 0;
            });
            EXPECT_EQ(seen, c.expected);
            EXPECT_EQ(d.count(), c.expected.size());
            for (const auto& [key, value] : c.expected) {
                const Flaky* found = d.find(key);
                ASSERT_NE(found, nullptr) << key;
                EXPECT_EQ(found->v, value) << key;
            }
        }
        // Equal counters show that nothing made during the failed set stays unreleased once the
        // Dict is gone.
        EXPECT_EQ(memory::allocatedMemory, memoryBefore);
    }
}

TEST(Dict, NewDictAndFreeBalanceTheCounterAndMovingKeepsTheEntries) {
    const std::uint64_t before = memory::allocatedMemory;
    auto* d = dict::newDict<int>();
    d->set("key", 3);
    // Moving leaves the source empty but still usable: count is 0, find misses, and it can be
    // freed afterwards.
    TextDict moved(std::move(*d));
    EXPECT_EQ(d->count(), 0u);
    EXPECT_EQ(d->find("key"), nullptr);
    EXPECT_EQ(moved["key"], 3);
    d->free();
    moved.clear();
    // The counter balances because free releases newDict's allocation and clear releases the moved
    // nodes.
    EXPECT_EQ(memory::allocatedMemory, before);
}

}  // namespace
}  // namespace ostrel
