/*
 * Checks ArrayStream, a seekable stream over a byte array, along with the throwing seekTo and
 * seekBy and the helpers that read and write whole values and arrays. SinkStream is a write-only
 * stream with a fixed capacity, used to force short writes. Values are little-endian unless a
 * BigEndian helper is used. A partial read or write answers false, but the bytes it moved stay
 * moved.
 */
#include <ostrel/core/stream.h>

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

using ostrel::ArrayStream;
using ostrel::SeekException;

namespace {

// Byte i holds i, so each read can be checked against its position.
const std::array<std::uint8_t, 10> kTen = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};

// An in-memory read/write stream that accepts at most `capacity` bytes in total,
// so that short writes can be provoked.
class SinkStream : public ostrel::IOStream {
public:
    explicit SinkStream(std::size_t capacity) : capacity_(capacity) {}
    std::vector<std::uint8_t> bytes;

    void close() override { bytes.clear(); }
    bool seekable() override { return false; }
    // The position is the number of bytes written, since writes only append.
    std::uint64_t getPosition() override { return bytes.size(); }
    bool setPosition(std::uint64_t) override { return false; }
    std::uint64_t size() override { return bytes.size(); }
    bool readable() override { return false; }
    std::size_t readBytes(void*, std::size_t) override { return 0; }
    void flush() override {}
    // Writable while any capacity is left.
    bool writable() override { return bytes.size() < capacity_; }
    std::size_t writeBytes(const void* buffer, std::size_t count) override {
        const auto* p = static_cast<const std::uint8_t*>(buffer);
        std::size_t n = 0;
        // Takes bytes one at a time until count or the capacity is reached and returns how many it
        // took, so a write past the capacity is short.
        for (; n < count && bytes.size() < capacity_; ++n) bytes.push_back(p[n]);
        return n;
    }

private:
    std::size_t capacity_;
};

TEST(ArrayStream, ReadsInPiecesUpToTheEnd) {
    ArrayStream s(kTen);
    std::uint8_t buf[4];
    // 10 bytes read 4 at a time give 4, then 4, then the remaining 2, then nothing.
    const std::size_t expected[] = {4, 4, 2, 0, 0};
    std::uint64_t position = 0;
    for (std::size_t want : expected) {
        EXPECT_EQ(s.readable(), want != 0);
        ASSERT_EQ(s.readBytes(buf, sizeof buf), want);
        for (std::size_t i = 0; i < want; ++i) EXPECT_EQ(buf[i], position + i);
        position += want;
        EXPECT_EQ(s.getPosition(), position);
    }
    EXPECT_FALSE(s.readable());
}

TEST(ArrayStream, DeclaredSizeNeverReachesBeyondTheArray) {
    struct Case {
        std::uint64_t declared;
        std::uint64_t size;
    } cases[] = {{4, 4}, {10, 10}, {11, 10}, {std::numeric_limits<std::uint64_t>::max(), 10}};
    for (const Case& c : cases) {
        // The declared size is capped at the array's length: 11 and the largest uint64 both give
        // 10, while 4 limits reads to 4 bytes.
        ArrayStream s(std::span<const std::uint8_t>(kTen.data(), kTen.size()), c.declared);
        EXPECT_EQ(s.size(), c.size) << c.declared;
        std::uint8_t buf[64] = {};
        EXPECT_EQ(s.readBytes(buf, sizeof buf), c.size) << c.declared;
        // Any position past the size is refused.
        EXPECT_FALSE(s.setPosition(c.size + 1));
    }
}

TEST(ArrayStream, SetPositionAcceptsUpToTheSize) {
    struct Case {
        std::uint64_t target;
        bool accepted;
    } cases[] = {
        {0, true}, {5, true}, {10, true}, {11, false}, {std::numeric_limits<std::uint64_t>::max(), false}};
    for (const Case& c : cases) {
        ArrayStream s(kTen);
        ASSERT_TRUE(s.setPosition(3));
        EXPECT_EQ(s.setPosition(c.target), c.accepted) << c.target;
        EXPECT_EQ(s.getPosition(), c.accepted ? c.target : 3) << c.target;
        EXPECT_TRUE(s.seekable());
    }
}

TEST(ArrayStream, CloseForgetsTheBytes) {
    ArrayStream s(kTen);
    ASSERT_TRUE(s.setPosition(4));
    // After close the stream holds no bytes: size and position are 0, and nothing can be read or
    // sought.
    s.close();
    std::uint8_t buf[4];
    EXPECT_EQ(s.size(), 0u);
    EXPECT_EQ(s.getPosition(), 0u);
    EXPECT_FALSE(s.readable());
    EXPECT_EQ(s.readBytes(buf, sizeof buf), 0u);
    EXPECT_FALSE(s.setPosition(1));
}

// seekTo and seekBy throw SeekException with the refused target in its message and leave the
// position unchanged. seekBy adds its signed argument in unsigned arithmetic: 4 + 7 = 11 is past
// the end, and 4 - 5 wraps to 2^64 - 1.
TEST(Seekable, SeekToAndSeekByThrowOnRefusedPositions) {
    struct Case {
        bool relative;
        std::int64_t argument;
        std::uint64_t start;
        std::string error;  // empty: accepted
    } cases[] = {
        {false, 10, 0, ""},
        {false, 11, 0, "Cannot set Seekable position to 11"},
        {true, 3, 4, ""},
        {true, -4, 4, ""},
        {true, 7, 4, "Cannot set Seekable position to 11"},
        {true, -5, 4, "Cannot set Seekable position to 18446744073709551615"},
    };
    for (const Case& c : cases) {
        ArrayStream s(kTen);
        ASSERT_TRUE(s.setPosition(c.start));
        // Computed with the same unsigned wraparound, so -4 from 4 gives 0.
        const std::uint64_t expected = c.relative ? c.start + static_cast<std::uint64_t>(c.argument)
                                                  : static_cast<std::uint64_t>(c.argument);
        try {
            const std::uint64_t got =
                c.relative ? s.seekBy(c.argument) : s.seekTo(static_cast<std::uint64_t>(c.argument));
            EXPECT_TRUE(c.error.empty()) << "no exception for " << c.argument;
            EXPECT_EQ(got, expected);
            EXPECT_EQ(s.position(), expected);
        } catch (const SeekException& e) {
            EXPECT_EQ(e.what(), c.error);
            EXPECT_EQ(s.position(), c.start);
            // The exception records a source file name that contains "stream".
            EXPECT_NE(std::string(e.file()).find("stream"), std::string::npos);
        }
    }
}

TEST(StreamHelpers, ReadValueWritesTheTargetOnlyWhenComplete) {
    ArrayStream s(kTen);
    // Only two bytes remain at position 8, fewer than a uint32 needs.
    ASSERT_TRUE(s.setPosition(8));
    std::uint32_t target = 0xDEADBEEF;
    EXPECT_FALSE(ostrel::stream::readValue(s, target));
    EXPECT_EQ(target, 0xDEADBEEFu);
    EXPECT_EQ(s.getPosition(), 10u);  // the two bytes are consumed

    ASSERT_TRUE(s.setPosition(1));
    std::uint16_t u16 = 0;
    EXPECT_TRUE(ostrel::stream::readValue(s, u16));
    // Little-endian: bytes 1 and 2 give 0x0201.
    EXPECT_EQ(u16, 0x0201);
    ASSERT_TRUE(s.setPosition(2));
    std::uint64_t u64 = 0;
    EXPECT_TRUE(ostrel::stream::readValue(s, u64));
    EXPECT_EQ(u64, 0x0908070605040302u);
    std::int8_t i8 = 0;
    // At the end, not even one byte can be read.
    EXPECT_FALSE(ostrel::stream::readValue(s, i8));
}

TEST(StreamHelpers, BigEndianValues) {
    const std::uint8_t bytes[] = {0x00, 0x00, 0x01, 0x02, 0xAB};
    ArrayStream s(bytes);
    std::uint32_t v = 7;
    EXPECT_TRUE(ostrel::stream::readValueBigEndian(s, v));
    // Big-endian: 00 00 01 02 is 0x0102 = 258.
    EXPECT_EQ(v, 258u);
    // Only 0xAB remains, so the read fails and v keeps 258.
    EXPECT_FALSE(ostrel::stream::readValueBigEndian(s, v));
    EXPECT_EQ(v, 258u);

    SinkStream out(6);
    EXPECT_TRUE(ostrel::stream::writeValueBigEndian(out, 0x01020304u));
    EXPECT_EQ(out.bytes, (std::vector<std::uint8_t>{1, 2, 3, 4}));
    EXPECT_FALSE(ostrel::stream::writeValueBigEndian(out, 0x05060708u));  // room for 2 only
    // The short write still leaves the two bytes that fit.
    EXPECT_EQ(out.bytes, (std::vector<std::uint8_t>{1, 2, 3, 4, 5, 6}));
}

TEST(StreamHelpers, WholeArrays) {
    ArrayStream s(kTen);
    std::array<std::uint32_t, 2> words{};
    // The first eight bytes fill two little-endian uint32 words.
    EXPECT_TRUE(ostrel::stream::readArray(s, std::span<std::uint32_t>(words)));
    EXPECT_EQ(words[0], 0x03020100u);
    EXPECT_EQ(words[1], 0x07060504u);
    std::array<std::uint8_t, 3> rest{};
    // Only bytes 8 and 9 remain. readArray answers false but keeps the two bytes it got.
    EXPECT_FALSE(ostrel::stream::readArray(s, std::span<std::uint8_t>(rest)));
    EXPECT_EQ(rest[0], 8);
    EXPECT_EQ(rest[1], 9);

    SinkStream out(3);
    const std::uint8_t two[] = {1, 2};
    EXPECT_TRUE(ostrel::stream::writeArray(out, two));
    // Capacity 3 leaves room for only one of the two bytes, so the write is short and answers
    // false.
    EXPECT_FALSE(ostrel::stream::writeArray(out, two));
    // An empty array succeeds even though the sink is full.
    EXPECT_TRUE(ostrel::stream::writeArray(out, {}));
}

TEST(IOStream, OneSeekableWhicheverSideItIsReachedThrough) {
    SinkStream io(8);
    ostrel::InputStream& in = io;
    ostrel::OutputStream& out = io;
    ostrel::Seekable& a = in;
    ostrel::Seekable& b = out;
    // IOStream holds one Seekable, so both paths reach the same object. A write through the output
    // side therefore shows in the size read through the input side.
    EXPECT_EQ(&a, &b);
    const std::uint8_t one[] = {42};
    ostrel::stream::writeArray(out, one);
    EXPECT_EQ(a.size(), 1u);
}

}  // namespace
