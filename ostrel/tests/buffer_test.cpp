#include <ostrel/container/buffer.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <string_view>

using namespace ostrel;

namespace {

std::string text(std::span<const std::uint8_t> bytes) {
    return std::string(bytes.begin(), bytes.end());
}

std::span<const std::uint8_t> bytesOf(std::string_view s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// Writes `s` at the start of the buffer's next region and records it.
void fill(ReadBuffer& buffer, std::string_view s) {
    const std::span<std::uint8_t> room = buffer.region();
    ASSERT_GE(room.size(), s.size());
    std::memcpy(room.data(), s.data(), s.size());
    buffer.markFilled(s.size());
}

}  // namespace

TEST(Buffer, NewBuffersAreEmpty) {
    ReadBuffer read;
    WriteBuffer write;
    for (Buffer* b : {static_cast<Buffer*>(&read), static_cast<Buffer*>(&write)}) {
        EXPECT_EQ(b->capacity(), 0u);
        EXPECT_EQ(b->length(), 0u);
        EXPECT_EQ(b->end(), 0u);
        EXPECT_EQ(b->space(), 0u);
        EXPECT_TRUE(b->region().empty());
        EXPECT_TRUE(b->slice(0, 10).empty());
    }
}

TEST(ReadBuffer, RegionGrowsTheStorageOnlyWhenLessThanTheMinimumIsFree) {
    struct Case {
        std::uint64_t capacity, minFree, growStep, filled;
        std::uint64_t expectCapacity, expectRegion;
    };
    const Case cases[] = {
        {64, 8, 32, 60, 96, 36},  // 4 free < 8: grows by one step
        {64, 8, 32, 56, 64, 8},   // exactly the minimum free: no growth
        {64, 8, 0, 60, 64, 4},    // a zero step never grows
        {0, 1, 16, 0, 16, 16},    // no storage yet
        {64, 0, 32, 64, 64, 0},   // full, but no minimum asked for
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "capacity " << c.capacity << " filled " << c.filled);
        ReadBuffer buffer(c.capacity, c.minFree, c.growStep);
        if (c.filled) fill(buffer, std::string(c.filled, 'x'));
        const std::span<std::uint8_t> room = buffer.region();
        EXPECT_EQ(buffer.capacity(), c.expectCapacity);
        EXPECT_EQ(room.size(), c.expectRegion);
        EXPECT_EQ(buffer.fillPosition(), c.filled);
        EXPECT_EQ(buffer.length(), c.filled);
        // The region starts right after the bytes held, which survive growth.
        EXPECT_EQ(text(buffer.slice(0, buffer.end())), std::string(c.filled, 'x'));
        if (c.filled) {
            EXPECT_EQ(room.data(), buffer.slice(0, 1).data() + c.filled);
        }
    }
}

TEST(ReadBuffer, AfterConsumingItOffersTheFrontAndResetToFillEmptiesIt) {
    ReadBuffer buffer(32, 1000, 64);
    fill(buffer, "0123456789abcdefghij");
    buffer.consume(10);
    EXPECT_EQ(text(buffer.slice(0, buffer.end())), "abcdefghij");
    const std::uint64_t capacity = buffer.capacity();

    const std::span<std::uint8_t> front = buffer.region();
    EXPECT_EQ(front.size(), 10u);
    EXPECT_EQ(front.data() + 10, buffer.slice(0, 1).data());
    EXPECT_EQ(buffer.fillPosition(), 0u);
    EXPECT_EQ(buffer.capacity(), capacity);     // no growth, although far less than 1000 is free
    EXPECT_EQ(buffer.space(), capacity - 10u);  // capacity - max(length 10, fill position 0)

    buffer.resetToFill();
    EXPECT_EQ(buffer.length(), 0u);
    EXPECT_EQ(buffer.dataStart(), 0u);
    EXPECT_EQ(buffer.dataEnd(), 0u);
}

TEST(ReadBuffer, BytesFilledBeforeTheHeldOnesFollowThem) {
    ReadBuffer buffer(16, 4, 16);
    fill(buffer, "ABCDEFGHIJ");
    buffer.consume(4);
    ASSERT_EQ(buffer.region().size(), 4u);  // the consumed front
    std::memcpy(buffer.region().data(), "klmnXX", 4);
    buffer.markFilled(100);  // more than the region: only its 4 bytes count
    EXPECT_EQ(text(buffer.slice(0, buffer.end())), "EFGHIJklmn");
    EXPECT_EQ(buffer.dataStart(), 0u);

    // Filling goes on after them.
    fill(buffer, "op");
    EXPECT_EQ(text(buffer.slice(0, buffer.end())), "EFGHIJklmnop");

    // With nothing held, the front region simply becomes the data.
    buffer.consume(3);
    buffer.consume(100);
    EXPECT_EQ(buffer.length(), 0u);
    std::memcpy(buffer.region().data(), "qr", 2);
    buffer.markFilled(2);
    EXPECT_EQ(text(buffer.slice(0, buffer.end())), "qr");
}

TEST(ReadBuffer, SliceNeverReachesBeyondTheBytesHeld) {
    ReadBuffer buffer(32, 0, 0);
    fill(buffer, "0123456789");
    buffer.consume(2);
    struct Case {
        std::uint64_t from, to;
        const char* expect;
    };
    const Case cases[] = {
        {0, 8, "23456789"}, {2, 5, "456"}, {0, 100, "23456789"},
        {6, 3, ""},         {50, 60, ""},  {0, UINT64_MAX, "23456789"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(text(buffer.slice(c.from, c.to)), c.expect) << c.from << ".." << c.to;
}

TEST(WriteBuffer, LengthEndsAtTheBoundaryOrAfterTheLimit) {
    WriteBuffer buffer(20);
    EXPECT_EQ(buffer.limit(), 19u);
    ASSERT_TRUE(buffer.add(bytesOf("0123456789ab")));
    buffer.consume(4);
    EXPECT_EQ(buffer.begin(), 4u);
    EXPECT_EQ(buffer.boundary(), 12u);
    EXPECT_EQ(buffer.length(), 8u);
    EXPECT_EQ(buffer.space(), 12u);
    EXPECT_EQ(text(buffer.region()), "456789ab");
    EXPECT_EQ(text(buffer.slice(2, 5)), "678");
    EXPECT_EQ(text(buffer.slice(5, 99)), "9ab");

    // Filled to the last byte: the boundary lies beyond the limit.
    ASSERT_TRUE(buffer.add(bytesOf("cdefghij")));
    EXPECT_GT(buffer.boundary(), buffer.limit());
    EXPECT_EQ(buffer.capacity(), 20u);
    EXPECT_EQ(buffer.length(), 16u);
    EXPECT_EQ(text(buffer.region()), "456789abcdefghij");
}

TEST(WriteBuffer, KeepsTheBytesInOrderThroughCompactionAndGrowth) {
    // Random adds and consumes against a plain string holding what should be queued.
    std::mt19937 random(12345);
    WriteBuffer buffer(8);
    std::string model;
    char next = 'a';
    for (int step = 0; step < 2000; ++step) {
        if (random() % 3 != 0) {
            std::string piece(random() % 12, '\0');
            for (char& ch : piece) ch = next = next == 'z' ? 'a' : static_cast<char>(next + 1);
            const std::uint64_t before = buffer.capacity();
            ASSERT_TRUE(buffer.add(bytesOf(piece)));
            // Moving the held bytes to the front is tried before growing.
            if (buffer.capacity() != before) {
                ASSERT_GT(model.size() + piece.size(), before);
            }
            model += piece;
        } else {
            const std::size_t n = random() % 16;
            buffer.consume(n);
            model.erase(0, std::min(n, model.size()));
        }
        ASSERT_EQ(buffer.length(), model.size()) << "step " << step;
        ASSERT_EQ(text(buffer.region()), model) << "step " << step;
        ASSERT_EQ(buffer.space(), buffer.capacity() - model.size());
    }
}

TEST(WriteBuffer, AddsAViewOfItsOwnBytes) {
    // The bytes added may lie in the buffer itself, and the add may move the
    // held bytes to the front or grow the storage before it copies them.
    struct Case {
        const char* name;
        std::uint64_t capacity;
        std::uint64_t filled, consumed;  // the held bytes are [consumed, filled) of the source
        std::uint64_t from, to;          // the slice of them added
    };
    const Case cases[] = {
        {"room after the held bytes", 64, 8, 0, 0, 8},
        {"moved to the front", 20, 16, 8, 0, 8},
        {"moved to the front, overlapping", 20, 16, 6, 0, 10},
        {"moved to the front, a tail", 20, 16, 8, 4, 8},
        {"grown", 12, 12, 0, 0, 12},
        {"moved and grown", 16, 16, 4, 0, 12},
    };
    const std::string_view source = "0123456789abcdefghijklmnopqrstuvwxyz";
    for (const Case& c : cases) {
        WriteBuffer buffer(c.capacity);
        ASSERT_TRUE(buffer.add(bytesOf(source.substr(0, c.filled))));
        buffer.consume(c.consumed);
        std::string model(source.substr(c.consumed, c.filled - c.consumed));
        model += model.substr(c.from, c.to - c.from);
        ASSERT_TRUE(buffer.add(buffer.slice(c.from, c.to))) << c.name;
        EXPECT_EQ(text(buffer.region()), model) << c.name;
    }
}
