/*
 * Tests Array, which holds fewer than one chunk of 32 ints inline and otherwise uses a heap block
 * that grows a chunk at a time. Each edit is checked against the same edit on a std::vector.
 * dynamicInUse and dynamicStorage show when elements move to the heap and when capacity changes,
 * and that removals never shrink it. Further tests cover bit-exact float matching in removeFirst,
 * reserve and resize sizing, free and move, the four iteration forms with callbacks that stop
 * early or edit the array, and array::reallocate.
 */
#include <ostrel/container/array.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

namespace ostrel {
namespace {

using IntArray = Array<int>;  // chunk 32

void fill(IntArray& a, int n) {
    for (int i = 0; i < n; ++i) a.append(i);
}

std::vector<int> contents(const IntArray& a) {
    return std::vector<int>(a.begin(), a.end());
}

std::vector<int> range(int n) {
    std::vector<int> v;
    for (int i = 0; i < n; ++i) v.push_back(i);
    return v;
}

// Capacity as the array sees it: 0 while the elements are inline.
std::size_t capacity(const IntArray& a) {
    // dynamicStorage is empty while the elements sit inline, so capacity reads 0 until the first
    // heap block.
    return a.dynamicStorage().size();
}

TEST(ArrayGrowth, InlineBelowOneChunkThenOneChunkPerReallocation) {
    struct Case {
        int appends;
        bool heap;
        std::size_t capacity;
    };
    // The 32nd append moves to a heap block of 32, and each later overflow adds one chunk: 33
    // gives 64, 65 gives 96, and 1000 rounds up to 1024 = 32 · 32.
    const Case cases[] = {{0, false, 0},  {1, false, 0},  {31, false, 0}, {32, true, 32},
                          {33, true, 64}, {64, true, 64}, {65, true, 96}, {1000, true, 1024}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.appends);
        IntArray a;
        fill(a, c.appends);
        EXPECT_EQ(a.length(), static_cast<std::uint32_t>(c.appends));
        EXPECT_EQ(a.dynamicInUse(), c.heap);
        EXPECT_EQ(capacity(a), c.capacity);
        EXPECT_EQ(contents(a), range(c.appends));
        EXPECT_EQ(a.data().size(), static_cast<std::size_t>(c.appends));
    }
}

TEST(ArrayGrowth, HeapBlocksAreCountedAndReturned) {
    const std::uint64_t before = memory::allocatedMemory;
    {
        IntArray a;
        fill(a, 65);
        // Only the heap block is counted: 65 elements occupy a 96-int block.
        EXPECT_EQ(memory::allocatedMemory - before, 96 * sizeof(int));
        a.free();
        EXPECT_EQ(memory::allocatedMemory, before);
        fill(a, 40);  // usable again after free
        EXPECT_EQ(contents(a), range(40));
    }
    EXPECT_EQ(memory::allocatedMemory, before);  // the destructor frees
}

// Insertions and removals, checked against the same edit on a std::vector.
TEST(ArrayEdit, InsertAndRemoveKeepTheOrderOfTheRest) {
    enum Op { InsertAt, InsertFront, RemoveAt };
    struct Case {
        const char* name;
        int start;
        Op op;
        std::size_t index;
        bool changes;
    };
    // insertAt with an index at or past the length does nothing rather than appending, so even an
    // empty array stays empty, while insertFront always adds. 31 inline elements plus one crosses
    // into the heap, and 64 fills a block, forcing a reallocation.
    const Case cases[] = {
        {"insert at 0", 3, InsertAt, 0, true},
        {"insert in the middle", 5, InsertAt, 2, true},
        {"insert at the length does nothing", 3, InsertAt, 3, false},
        {"insert beyond does nothing", 3, InsertAt, 99, false},
        {"insert into an empty array does nothing", 0, InsertAt, 0, false},
        {"insert into C-1 inline elements", 31, InsertAt, 5, true},
        {"insert into a full heap block", 64, InsertAt, 10, true},
        {"insert front of empty", 0, InsertFront, 0, true},
        {"insert front of C-1", 31, InsertFront, 0, true},
        {"insert front of a full heap block", 64, InsertFront, 0, true},
        {"remove first", 5, RemoveAt, 0, true},
        {"remove last", 40, RemoveAt, 39, true},
        {"remove in heap", 40, RemoveAt, 17, true},
        {"remove at the length does nothing", 5, RemoveAt, 5, false},
        {"remove from empty does nothing", 0, RemoveAt, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        IntArray a;
        fill(a, c.start);
        std::vector<int> expected = range(c.start);
        const bool wasHeap = a.dynamicInUse();
        const std::size_t oldCapacity = capacity(a);
        switch (c.op) {
            case InsertAt:
                a.insertAt(c.index, -1);
                // The vector is edited only where the case expects a change, so a no-op must leave
                // both equal.
                if (c.changes) expected.insert(expected.begin() + static_cast<std::ptrdiff_t>(c.index), -1);
                break;
            case InsertFront:
                a.insertFront(-1);
                expected.insert(expected.begin(), -1);
                break;
            case RemoveAt:
                a.removeAt(c.index);
                if (c.changes) expected.erase(expected.begin() + static_cast<std::ptrdiff_t>(c.index));
                break;
        }
        EXPECT_EQ(contents(a), expected);
        if (c.op == RemoveAt) {  // removal never changes the storage
            EXPECT_EQ(a.dynamicInUse(), wasHeap);
            EXPECT_EQ(capacity(a), oldCapacity);
        }
    }
}

TEST(ArrayEdit, RemoveFirstRemovesOnlyTheFirstEqualElement) {
    // The elements are pointers, so equality is by address: &x at index 0 is removed and the
    // second &x stays.
    int x = 0, y = 0;  // equal values, different objects
    Array<int*> refs;
    refs.append(&x);
    refs.append(&y);
    refs.append(&x);
    EXPECT_TRUE(refs.removeFirst(&x));
    ASSERT_EQ(refs.length(), 2u);
    EXPECT_EQ(refs[0], &y);
    EXPECT_EQ(refs[1], &x);
    int z = 0;
    EXPECT_FALSE(refs.removeFirst(&z));
    EXPECT_EQ(refs.length(), 2u);
}

TEST(ArrayEdit, RemoveFirstComparesFloatsBitForBit) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        float value;
        bool removed;
        std::vector<float> left;  // compared bit for bit
    };
    // The cases show removeFirst matches the exact bit pattern: -0.0 and 0.0 are different
    // elements, and a NaN argument finds the stored NaN, which == never would.
    const Case cases[] = {
        {"negative zero is not zero", -0.0f, true, {0.0f, nan, 1.0f}},
        {"zero is not negative zero", 0.0f, true, {-0.0f, nan, 1.0f}},
        {"a NaN is found", nan, true, {0.0f, -0.0f, 1.0f}},
        {"an absent value", 2.0f, false, {0.0f, -0.0f, nan, 1.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Array<float> a;
        for (float v : {0.0f, -0.0f, nan, 1.0f}) a.append(v);
        EXPECT_EQ(a.removeFirst(c.value), c.removed);
        ASSERT_EQ(a.length(), c.left.size());
        // memcmp compares bits, since EXPECT_EQ on floats would fail on the NaN and treat both
        // zeros as equal.
        EXPECT_EQ(std::memcmp(a.data().data(), c.left.data(), c.left.size() * sizeof(float)), 0);
    }
}

TEST(ArrayEdit, RemoveBackClampsAndKeepsTheStorage) {
    struct Case {
        int start;
        std::uint32_t n;
        std::uint32_t removed;
    };
    // removeBack(n) removes min(n, length) and returns that count, e.g. 20 from 10 elements
    // removes 10; the 40-element cases cover a heap block.
    const Case cases[] = {{0, 5, 0}, {10, 3, 3}, {10, 10, 10}, {10, 20, 10}, {40, 9, 9}, {40, 100, 40}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.start << " - " << c.n);
        IntArray a;
        fill(a, c.start);
        const bool wasHeap = a.dynamicInUse();
        const std::size_t oldCapacity = capacity(a);
        EXPECT_EQ(a.removeBack(c.n), c.removed);
        EXPECT_EQ(contents(a), range(c.start - static_cast<int>(c.removed)));
        EXPECT_EQ(a.dynamicInUse(), wasHeap);
        EXPECT_EQ(capacity(a), oldCapacity);
    }
}

TEST(ArrayEdit, AppendSliceOfItselfCopiesBeforeGrowing) {
    IntArray a;
    fill(a, 20);
    // 20 inline elements plus 20 more pass one chunk, so the storage moves while the span still
    // points at the old elements. The doubled range is expected only if they are read before that
    // move.
    a.appendSlice(a.data());  // crosses into the heap while reading its own elements
    std::vector<int> expected = range(20);
    expected.insert(expected.end(), expected.begin(), expected.end());
    EXPECT_EQ(contents(a), expected);

    const int more[] = {7, 8, 9};
    a.appendSlice(more);
    EXPECT_EQ(a.length(), 43u);
    EXPECT_EQ(a[42], 9);
}

TEST(ArraySize, ReserveMakesExactlyTheRoomAskedAboveOneChunk) {
    struct Case {
        const char* name;
        int appends;
        std::size_t reserveTo;  // after growing to `appends`
        std::size_t firstReserve;
        bool heap;
        std::size_t capacity;
    };
    // Reserving at most one chunk, or not above the length, leaves the storage alone. Otherwise
    // the block becomes exactly n rather than a chunk multiple, and an existing larger block of 96
    // is cut down to 40.
    const Case cases[] = {
        {"at most C does nothing", 5, 32, 0, false, 0},
        {"not above the length does nothing", 35, 35, 0, true, 64},
        {"inline to a block of n", 5, 40, 0, true, 40},
        {"heap block reallocated to exactly n", 35, 40, 96, true, 40},
        {"heap block grows to n", 35, 500, 0, true, 500},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        IntArray a;
        if (c.firstReserve != 0) a.reserve(c.firstReserve);
        fill(a, c.appends);
        a.reserve(c.reserveTo);
        EXPECT_EQ(a.dynamicInUse(), c.heap);
        EXPECT_EQ(capacity(a), c.capacity);
        EXPECT_EQ(contents(a), range(c.appends));
    }
}

TEST(ArraySize, ResizeToOneChunkMovesToTheHeap) {
    IntArray a;
    // Resizing to exactly one chunk goes to the heap with a block of 32, and the next append grows
    // it by one chunk.
    a.resize(32, 5);
    EXPECT_TRUE(a.dynamicInUse());
    EXPECT_EQ(capacity(a), 32u);
    EXPECT_EQ(contents(a), std::vector<int>(32, 5));
    a.append(6);
    EXPECT_EQ(capacity(a), 64u);
    EXPECT_EQ(a[32], 6);
}

TEST(ArraySize, ResizeFillsNewPlacesAndShrinkingOnlyLowersTheLength) {
    IntArray a;
    fill(a, 3);
    a.resize(10, 9);
    EXPECT_FALSE(a.dynamicInUse());
    EXPECT_EQ(contents(a), (std::vector<int>{0, 1, 2, 9, 9, 9, 9, 9, 9, 9}));
    // Resizing past inline storage gives a block of exactly 50, with the new places set to the
    // fill value.
    a.resize(50, 4);
    EXPECT_EQ(capacity(a), 50u);
    EXPECT_EQ(a[49], 4);
    a.resize(2);
    EXPECT_EQ(contents(a), (std::vector<int>{0, 1}));
    EXPECT_EQ(a.dynamicStorage()[2], 2);  // still there, only beyond the length
    EXPECT_EQ(capacity(a), 50u);

    Array<char> chars;
    chars.resize(3);
    EXPECT_EQ(chars[0], static_cast<char>(0xFF));  // the element type's default
}

TEST(ArraySize, LengthsBeyondThirtyTwoBitsAreRefused) {
    Array<std::uint8_t> a;
    // 2^32 elements cannot be counted by the 32-bit length, so both calls throw and leave the
    // array empty.
    const std::size_t tooLong = std::size_t{std::numeric_limits<std::uint32_t>::max()} + 1;
    EXPECT_THROW(a.resize(tooLong), std::length_error);
    EXPECT_THROW(a.reserve(tooLong), std::length_error);
    EXPECT_EQ(a.length(), 0u);
}

TEST(ArrayLifetime, FreeReturnsToAnEmptyInlineArray) {
    IntArray a;
    a.free();  // on an empty array: nothing
    EXPECT_EQ(a.length(), 0u);
    fill(a, 40);
    // free on a heap array returns it to empty inline storage with capacity 0, and a second free
    // changes nothing.
    a.free();
    EXPECT_EQ(a.length(), 0u);
    EXPECT_FALSE(a.dynamicInUse());
    EXPECT_EQ(capacity(a), 0u);
    a.free();
    fill(a, 3);
    EXPECT_EQ(contents(a), range(3));
}

TEST(ArrayLifetime, MovingHandsOverTheElementsAndNeverSharesABlock) {
    // The sizes cover empty, inline, one below a chunk, exactly one chunk and several chunks.
    for (int n : {0, 7, 31, 32, 100}) {
        SCOPED_TRACE(n);
        IntArray a;
        fill(a, n);
        IntArray b(std::move(a));
        EXPECT_EQ(contents(b), range(n));
        // The moved-from array is left empty and inline, so appending to it cannot touch b's
        // block.
        EXPECT_EQ(a.length(), 0u);
        EXPECT_FALSE(a.dynamicInUse());
        a.append(1);  // the source stays usable and independent
        IntArray c;
        fill(c, 50);
        c = std::move(b);  // c's own block is released first
        EXPECT_EQ(contents(c), range(n));
        EXPECT_EQ(contents(a), std::vector<int>{1});
    }
}

TEST(ArrayIteration, AllFourFormsVisitInOrderAndStopAtTheFirstNonZero) {
    struct Visit {
        std::size_t index;
        int value;
        bool operator==(const Visit&) const = default;
    };
    using Form = std::function<int(IntArray&, std::function<int(std::size_t, int&)>)>;
    struct Case {
        const char* name;
        Form form;
        bool reverse;
    };
    const Case forms[] = {
        {"forEach",
         [](IntArray& a, auto f) {
             std::size_t i = 0;
             return a.forEach([&](int& v) { return f(i++, v); });
         },
         false},
        {"forEachWithIndex", [](IntArray& a, auto f) { return a.forEachWithIndex(f); }, false},
        {"forEachReverse",
         [](IntArray& a, auto f) {
             std::size_t i = a.length();
             return a.forEachReverse([&](int& v) { return f(--i, v); });
         },
         true},
        {"forEachReverseWithIndex", [](IntArray& a, auto f) { return a.forEachReverseWithIndex(f); }, true},
    };
    for (const Case& form : forms) {
        for (int n : {0, 3, 40}) {
            SCOPED_TRACE(testing::Message() << form.name << " over " << n);
            IntArray a;
            fill(a, n);
            std::vector<Visit> seen;
            const int all = form.form(a, [&](std::size_t i, int& v) {
                seen.push_back({i, v});
                return 0;
            });
            EXPECT_EQ(all, 0);
            std::vector<Visit> expected;
            for (int i = 0; i < n; ++i) expected.push_back({std::size_t(i), i});
            if (form.reverse) std::reverse(expected.begin(), expected.end());
            EXPECT_EQ(seen, expected);

            int calls = 0;
            const int stopped = form.form(a, [&](std::size_t, int& v) {
                v += 100;  // callbacks may change the element
                // The third call returns 2, which stops the walk and becomes its result. With
                // fewer than 3 elements every element is visited and the result is 0.
                return ++calls == 3 ? 2 : 0;
            });
            EXPECT_EQ(stopped, n >= 3 ? 2 : 0);
            EXPECT_EQ(calls, std::min(n, 3));
            if (n > 0) {
                // The first element visited, index 0 forward or n − 1 in reverse, was raised by
                // 100 through the reference.
                EXPECT_EQ(a[form.reverse ? n - 1 : 0], (form.reverse ? n - 1 : 0) + 100);
            }
        }
    }
}

TEST(ArrayIteration, AReverseWalkMayRemoveTheElementItWasGiven) {
    for (int n : {10, 40}) {
        SCOPED_TRACE(n);
        IntArray a;
        fill(a, n);
        std::vector<int> visited;
        a.forEachReverseWithIndex([&](std::size_t i, int& v) {
            visited.push_back(v);
            // Removing index i shifts down only elements already visited, so a reverse walk still
            // sees each original element once; evens go and odds stay.
            if (v % 2 == 0) a.removeAt(i);
            return 0;
        });
        std::vector<int> expected = range(n);
        std::reverse(expected.begin(), expected.end());
        EXPECT_EQ(visited, expected);
        std::vector<int> odd;
        for (int i = 1; i < n; i += 2) odd.push_back(i);
        EXPECT_EQ(contents(a), odd);
    }
}

TEST(ArrayIteration, AForwardWalkStopsWhenTheCallbackShortensTheArray) {
    IntArray a;
    fill(a, 40);
    int calls = 0;
    // The walk compares its index with the current length at each step. After calls 1 to 4 the
    // length is 30, 20, 10 and 0 against indices 1, 2, 3 and 4, so it stops after the fourth.
    a.forEach([&](int&) {
        ++calls;
        a.removeBack(10);
        return 0;
    });
    EXPECT_EQ(calls, 4);  // 40 → 30 → 20 → 10 → 0 elements left to visit
}

TEST(ArrayReallocate, KeepsThePrefixAndFillsTheRestWithDefaults) {
    std::span<float> block = memory::NewArray<float>(4);
    for (std::size_t i = 0; i < 4; ++i) block[i] = float(i);
    // reallocate resizes the span in place, keeping the first four values and filling the two new
    // places with NaN, the float default the test expects.
    array::reallocate(block, 6);
    ASSERT_EQ(block.size(), 6u);
    EXPECT_EQ(block[3], 3.0f);
    EXPECT_TRUE(std::isnan(block[5]));
    array::reallocate(block, 2);
    ASSERT_EQ(block.size(), 2u);
    EXPECT_EQ(block[1], 1.0f);
    // block now refers to the storage reallocate last produced, which is what DeleteArray must
    // receive.
    memory::DeleteArray(block);
}

}  // namespace
}  // namespace ostrel
