/*
 * Tests the zlib wrappers against the system zlib library. ZlibBufferedEncoder output must inflate
 * with uncompress, and ZlibDecoder must inflate compress2 output fed in pieces of any size, either
 * into its own growing output or, through inflateInto, into a buffer the caller supplies. The data
 * comes from a seeded Mersenne Twister, so every case repeats exactly. The decoder's ended, failed
 * and overflowed states are checked under an output limit, a corrupt header or check value, a
 * restart after failure, and a truncated stream.
 */
#include <ostrel/coding/zlib.h>

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <random>
#include <vector>

namespace {

using ostrel::ZlibBufferedEncoder;
using ostrel::ZlibDecoder;

// Each byte is below spread. A small spread such as 4 or 16 gives repetitive data that compresses
// well, while 256 gives data that barely compresses.
std::vector<std::uint8_t> noise(std::size_t n, unsigned seed, int spread = 256) {
    std::mt19937 random(seed);
    std::vector<std::uint8_t> bytes(n);
    for (auto& b : bytes) b = std::uint8_t(random() % spread);
    return bytes;
}

// compressBound is the most compress2 can need; size is then cut to what level 6 actually wrote.
std::vector<std::uint8_t> compressWithZlib(const std::vector<std::uint8_t>& raw) {
    uLongf size = compressBound(raw.size());
    std::vector<std::uint8_t> out(size);
    EXPECT_EQ(compress2(out.data(), &size, raw.data(), raw.size(), 6), Z_OK);
    out.resize(size);
    return out;
}

// Deflates everything through the encoder with an output buffer of `bufferSize`.
std::vector<std::uint8_t> encodeAll(const std::vector<std::uint8_t>& raw, std::size_t bufferSize,
                                    std::vector<std::size_t>* pieces = nullptr) {
    std::vector<std::uint8_t> buffer(bufferSize), out;
    ZlibBufferedEncoder encoder(raw, buffer);
    // Each encode overwrites the buffer and returns how many bytes it wrote, so those bytes are
    // copied out before the next call. Stopping on failed() keeps a failing encoder from spinning
    // forever.
    while (!encoder.ended() && !encoder.failed()) {
        const std::size_t n = encoder.encode();
        out.insert(out.end(), buffer.begin(), buffer.begin() + n);
        if (pieces) pieces->push_back(n);
    }
    EXPECT_FALSE(encoder.failed());
    return out;
}

// Leaves room for one byte more than expected, so output one byte too long still inflates and then
// fails the comparison.
std::vector<std::uint8_t> inflateWithZlib(const std::vector<std::uint8_t>& z, std::size_t size) {
    std::vector<std::uint8_t> out(size + 1);
    uLongf got = out.size();
    EXPECT_EQ(uncompress(out.data(), &got, z.data(), z.size()), Z_OK);
    out.resize(got);
    return out;
}

TEST(ZlibBufferedEncoder, OutputInflatesToTheInputWhateverTheBufferSize) {
    struct Case {
        std::size_t size;
        int spread;
        std::size_t buffer;
    };
    // Cases cover empty and one-byte input, a 7-byte buffer that forces many calls, and low-spread
    // data that compresses well.
    const Case cases[] = {
        {0, 256, 64}, {1, 256, 64}, {100000, 256, 65536}, {100000, 256, 7}, {300000, 4, 65536},
    };
    for (const Case& c : cases) {
        const auto raw = noise(c.size, unsigned(c.size), c.spread);
        std::vector<std::size_t> pieces;
        const auto z = encodeAll(raw, c.buffer, &pieces);
        EXPECT_EQ(inflateWithZlib(z, raw.size()), raw) << c.size << " bytes, buffer " << c.buffer;
        // Every call but the last fills the whole buffer.
        for (std::size_t i = 0; i + 1 < pieces.size(); ++i) EXPECT_EQ(pieces[i], c.buffer);
    }
}

TEST(ZlibBufferedEncoder, EmptyOutputBufferFailsInsteadOfLooping) {
    const std::vector<std::uint8_t> raw(10, 1);
    // With no room for output, encode writes 0 bytes and must report failure; otherwise the loop
    // in encodeAll would never end.
    ZlibBufferedEncoder encoder(raw, {});
    EXPECT_EQ(encoder.encode(), 0u);
    EXPECT_TRUE(encoder.failed());
    EXPECT_FALSE(encoder.ended());
}

TEST(ZlibDecoder, InflatesAStreamFedInPiecesOfAnySize) {
    const auto raw = noise(200000, 7, 16);
    const auto z = compressWithZlib(raw);
    for (std::size_t pieceSize : {std::size_t(1), std::size_t(13), std::size_t(4096), z.size()}) {
        // Capacities 0 and 100 make the decoder grow its output many times, while raw.size() fits
        // from the start.
        for (std::size_t capacity : {std::size_t(0), std::size_t(100), raw.size()}) {
            ZlibDecoder decoder(capacity);
            for (std::size_t at = 0; at < z.size(); at += pieceSize) {
                ASSERT_TRUE(decoder.decode({z.data() + at, std::min(pieceSize, z.size() - at)}));
            }
            ASSERT_TRUE(decoder.ended()) << pieceSize << "/" << capacity;
            EXPECT_EQ(std::vector<std::uint8_t>(decoder.output().begin(), decoder.output().end()), raw);
        }
    }
}

TEST(ZlibDecoder, OutputLimitStopsAStreamThatInflatesTooFar) {
    // 1 MiB of zeros deflates to about a kilobyte.
    const std::vector<std::uint8_t> raw(1 << 20, 0);
    const auto z = compressWithZlib(raw);
    struct Case {
        std::size_t limit;
        bool fits;
    };
    // A limit of exactly raw.size() still fits, one byte less overflows, and a limit of 0 allows
    // no output at all.
    const Case cases[] = {
        {raw.size(), true}, {raw.size() + 1, true}, {raw.size() - 1, false}, {1000, false}, {0, false}};
    for (const Case& c : cases) {
        for (std::size_t pieceSize : {std::size_t(1), z.size()}) {
            // The initial capacity is at most 4096 and never above the limit, so any overflow
            // comes from growing the output.
            ZlibDecoder decoder(std::min<std::size_t>(c.limit, 4096), c.limit);
            bool ok = true;
            for (std::size_t at = 0; ok && at < z.size(); at += pieceSize) {
                ok = decoder.decode({z.data() + at, std::min(pieceSize, z.size() - at)});
            }
            EXPECT_EQ(ok, c.fits) << "limit " << c.limit << ", pieces of " << pieceSize;
            EXPECT_EQ(decoder.ended(), c.fits);
            EXPECT_EQ(decoder.overflowed(), !c.fits);
            // Even on overflow, the output never goes past the limit.
            EXPECT_LE(decoder.output().size(), c.limit);
            if (c.fits) {
                EXPECT_EQ(decoder.output().size(), raw.size());
            }
        }
    }
}

TEST(ZlibDecoder, CorruptStreamFailsAndRestartRecovers) {
    const auto raw = noise(5000, 3);
    auto z = compressWithZlib(raw);
    auto bad = z;
    bad[0] = 0x00;  // not a zlib header
    ZlibDecoder decoder(16);
    EXPECT_FALSE(decoder.decode(bad));
    EXPECT_TRUE(decoder.failed());
    EXPECT_FALSE(decoder.decode(z));  // stays failed until restarted

    // restart clears the failure and the earlier output and takes a new initial capacity, so the
    // output then holds exactly raw.size() bytes.
    decoder.restart(16);
    EXPECT_TRUE(decoder.decode(z));
    EXPECT_TRUE(decoder.ended());
    EXPECT_EQ(decoder.output().size(), raw.size());

    // Bytes after the end of the stream are ignored.
    EXPECT_TRUE(decoder.decode(z));
    EXPECT_EQ(decoder.output().size(), raw.size());
}

TEST(ZlibDecoder, TruncatedStreamNeverEnds) {
    const auto raw = noise(5000, 4);
    const auto z = compressWithZlib(raw);
    ZlibDecoder decoder;
    // The last five bytes, which include the four-byte Adler-32 check value, are withheld; decode
    // accepts what it got but neither ends nor fails.
    EXPECT_TRUE(decoder.decode({z.data(), z.size() - 5}));
    EXPECT_FALSE(decoder.ended());
    EXPECT_FALSE(decoder.failed());
}

}  // namespace

namespace {

// Inflates `z` through inflateInto, fed `pieceSize` bytes and given `room` bytes of
// output at a time; the output so far, with the decoder left as it ended.
std::vector<std::uint8_t> inflateStreaming(ZlibDecoder& decoder, const std::vector<std::uint8_t>& z,
                                           std::size_t pieceSize, std::size_t room) {
    // window stands for the caller's output buffer and is reused on every call, so its bytes are
    // appended to out before the next call.
    std::vector<std::uint8_t> out, window(room);
    for (std::size_t at = 0; at < z.size() && !decoder.ended() && !decoder.failed(); at += pieceSize) {
        std::span<const std::uint8_t> piece(z.data() + at, std::min(pieceSize, z.size() - at));
        while (!piece.empty() && !decoder.ended() && !decoder.failed()) {
            // The loop relies on inflateInto removing the consumed bytes from the front of piece;
            // it returns how many bytes it wrote into window.
            const std::size_t n = decoder.inflateInto(piece, window);
            out.insert(out.end(), window.begin(), window.begin() + n);
            // A call that wrote nothing yet left input unread ends this piece, so a decoder that
            // makes no progress cannot hang the loop.
            if (n == 0 && !piece.empty()) break;
        }
    }
    return out;
}

}  // namespace

TEST(ZlibDecoder, StreamsIntoTheCallersBufferInPiecesOfAnySize) {
    // Lengths around the checksum's sixteen-byte steps and its 5552-byte reduction.
    for (std::size_t size :
         {std::size_t(0), std::size_t(1), std::size_t(15), std::size_t(5553), std::size_t(200000)}) {
        const auto raw = noise(size, unsigned(size) + 3, 256);
        const auto z = compressWithZlib(raw);
        for (std::size_t pieceSize : {std::size_t(1), std::size_t(7), z.size()}) {
            for (std::size_t room : {std::size_t(1), std::size_t(300), std::size_t(1) << 18}) {
                if (size > 5553 && (pieceSize == 1 || room == 1)) continue;  // slow and adds nothing
                ZlibDecoder decoder;
                EXPECT_EQ(inflateStreaming(decoder, z, pieceSize, room), raw)
                    << size << "/" << pieceSize << "/" << room;
                EXPECT_TRUE(decoder.ended());
                EXPECT_FALSE(decoder.failed());
            }
        }
    }
}

TEST(ZlibDecoder, StreamingRefusesAWrongCheckValueAsZlibDoes) {
    const auto raw = noise(70000, 5, 256);
    const auto good = compressWithZlib(raw);
    // A zlib stream ends in its four-byte Adler-32 value. Flipping a bit in its last byte or its
    // first byte (at size − 4) must make both the streaming and the growing forms fail.
    for (std::size_t flip : {good.size() - 1, good.size() - 4}) {
        auto z = good;
        z[flip] ^= 0x10;
        for (std::size_t pieceSize : {std::size_t(3), z.size()}) {
            ZlibDecoder decoder;
            inflateStreaming(decoder, z, pieceSize, 4096);
            EXPECT_TRUE(decoder.failed()) << flip << "/" << pieceSize;
            EXPECT_FALSE(decoder.ended());
            // The growing-buffer form agrees.
            ZlibDecoder whole(0);
            EXPECT_FALSE(whole.decode(z));
            EXPECT_TRUE(whole.failed());
        }
    }
}
