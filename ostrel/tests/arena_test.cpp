#include <ostrel/memory/arena.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string_view>
#include <vector>

using namespace ostrel;

namespace {

// Where a piece lies: the index of the buffer holding it and its offset there.
struct Placement {
    std::int64_t buffer = -1;
    std::uint64_t offset = 0;
};

Placement locate(const Arena& arena, const void* piece) {
    const auto* p = static_cast<const std::uint8_t*>(piece);
    for (std::uint32_t i = 0; i < arena.bufferCount(); ++i) {
        const auto data = arena.buffer(i).data;
        if (p >= data.data() && p <= data.data() + data.size())
            return {i, static_cast<std::uint64_t>(p - data.data())};
    }
    return {};
}

enum class Op { Allocate, Reset, Save, Restore, Shrink };

struct Step {
    Op op;
    std::uint64_t size;       // allocation size, or the new size for Shrink
    std::uint64_t alignment;  // for Allocate
    std::int64_t buffer;      // expected buffer of the piece (Allocate)
    std::uint64_t offset;     // expected offset of the piece (Allocate), or the Shrink result as signed
    std::uint32_t buffers;    // expected buffer count afterwards
};

void runScript(Arena& arena, const std::vector<Step>& script) {
    ArenaPosition saved;
    for (std::size_t i = 0; i < script.size(); ++i) {
        const Step& s = script[i];
        SCOPED_TRACE(testing::Message() << "step " << i);
        switch (s.op) {
            case Op::Allocate: {
                const auto piece = arena.allocate(s.size, s.alignment);
                ASSERT_EQ(piece.size(), s.size);
                const Placement where = locate(arena, piece.data());
                EXPECT_EQ(where.buffer, s.buffer);
                EXPECT_EQ(where.offset, s.offset);
                EXPECT_EQ(arena.lastSize(), s.size);
                break;
            }
            case Op::Reset:
                arena.reset();
                break;
            case Op::Save:
                saved = arena.getPosition();
                break;
            case Op::Restore:
                arena.setPosition(saved);
                break;
            case Op::Shrink:
                EXPECT_EQ(arena.shrinkLast(s.size), static_cast<std::int64_t>(s.offset));
                break;
        }
        EXPECT_EQ(arena.bufferCount(), s.buffers);
    }
}

}  // namespace

TEST(Arena, ZeroBufferSizeMeansOneKilobyte) {
    Arena arena(0);
    ASSERT_EQ(arena.bufferCount(), 1u);
    EXPECT_EQ(arena.buffer(0).data.size(), 1024u);
    EXPECT_EQ(arena.buffer(0).used, 0u);
}

TEST(Arena, PlacesPiecesAsScripted) {
    Arena arena(4096);
    runScript(arena, {
                         {Op::Allocate, 100, 16, 0, 0, 1},
                         {Op::Allocate, 10, 16, 0, 112, 1},
                         // Larger than any buffer: a second buffer of exactly that size.
                         {Op::Allocate, 5000, 8, 1, 0, 2},
                         // Back to the first buffer with room, in creation order.
                         {Op::Allocate, 8, 8, 0, 128, 2},
                         // Non-power-of-two alignments never go below the used mark.
                         {Op::Allocate, 4, 3, 0, 136, 2},
                         {Op::Reset, 0, 0, -1, 0, 2},
                         {Op::Allocate, 4096, 1, 0, 0, 2},
                         {Op::Allocate, 1, 1, 1, 0, 2},
                         {Op::Allocate, 5000, 1, 2, 0, 3},
                     });
    EXPECT_EQ(arena.buffer(1).data.size(), 5000u);
    EXPECT_EQ(arena.buffer(2).data.size(), 5000u);
}

TEST(Arena, PositionAndShrink) {
    Arena arena(4096);
    runScript(arena, {
                         {Op::Allocate, 100, 16, 0, 0, 1},
                         {Op::Save, 0, 0, -1, 0, 1},
                         {Op::Allocate, 30, 16, 0, 112, 1},
                         {Op::Allocate, 30, 16, 0, 144, 1},
                         {Op::Restore, 0, 0, -1, 0, 1},
                         {Op::Allocate, 30, 16, 0, 112, 1},
                         // Shrinking the last piece of 30 to 10 gives 20 bytes back...
                         {Op::Shrink, 10, 0, -1, static_cast<std::uint64_t>(-20), 1},
                         {Op::Allocate, 1, 1, 0, 122, 1},
                         // ...growing it changes nothing.
                         {Op::Shrink, 51, 0, -1, 50, 1},
                         {Op::Allocate, 1, 1, 0, 123, 1},
                     });
    const ArenaPosition p = arena.getPosition();
    EXPECT_EQ(p.buffer, 0u);
    EXPECT_EQ(p.used, 124u);
    EXPECT_EQ(p.lastSize, 1u);
}

TEST(Arena, PositionReportsUsedAndLastSize) {
    Arena arena(4096);
    arena.allocate(100, 16);
    arena.allocate(10, 16);
    const ArenaPosition p = arena.getPosition();
    EXPECT_EQ(p.used, 122u);
    EXPECT_EQ(p.lastSize, 10u);
    arena.reset();
    EXPECT_EQ(arena.getPosition().buffer, ArenaPosition::none);
}

TEST(Arena, RefusesWhatWouldOverlapOrOverflow) {
    Arena arena(1024);
    arena.allocate(100, 8);
    // Alignment 0 would place the piece at offset 0, over the live one.
    EXPECT_TRUE(arena.allocate(16, 0).empty());
    EXPECT_EQ(arena.buffer(0).used, 100u);
    EXPECT_EQ(arena.lastSize(), 100u);
    // A size whose fit test would wrap around fits no buffer; the request then
    // asks the heap, which refuses it, and the arena stays as it was.
    EXPECT_THROW(arena.allocate(UINT64_MAX - 50, 8), std::bad_alloc);
    EXPECT_EQ(arena.bufferCount(), 1u);
    EXPECT_EQ(arena.buffer(0).used, 100u);
    // An alignment whose rounding would wrap around to offset 0 fits no existing
    // buffer either: the piece goes to the start of a new one.
    const auto piece = arena.allocate(64, UINT64_MAX);
    ASSERT_EQ(piece.size(), 64u);
    EXPECT_EQ(locate(arena, piece.data()).buffer, 1);
    EXPECT_EQ(arena.buffer(0).used, 100u);
}

TEST(Arena, Characters) {
    Arena arena(64);
    std::span<char> chars = arena.allocateChars(5);
    EXPECT_EQ(chars.size(), 5u);
    EXPECT_EQ(chars.data()[5], '\0');
    EXPECT_EQ(arena.buffer(0).used, 6u);

    const std::string_view empty = arena.copyChars({});
    EXPECT_TRUE(empty.empty());
    EXPECT_EQ(empty.data()[0], '\0');
    EXPECT_EQ(arena.buffer(0).used, 7u);

    const std::string_view copy = arena.copyChars("hello");
    EXPECT_EQ(copy, "hello");
    EXPECT_EQ(copy.data()[5], '\0');
}

TEST(Arena, ReleaseThenAllocateStartsAFreshBuffer) {
    Arena arena(256);
    arena.allocate(10, 1);
    arena.release();
    EXPECT_EQ(arena.bufferCount(), 0u);
    const auto piece = arena.allocate(40, 8);
    ASSERT_EQ(piece.size(), 40u);
    EXPECT_EQ(arena.bufferCount(), 1u);
    EXPECT_EQ(arena.buffer(0).data.size(), 40u);
}

TEST(Arena, IsDeletedWithItsOwner) {
    auto* owner = memory::New<Owner>(nullptr);
    auto* arena = memory::New<Arena>(128, owner);
    arena->allocate(64, 8);
    memory::Delete(owner);  // LeakSanitizer reports the buffers if this leaks
}
