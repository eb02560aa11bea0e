// Drives an ArrayStream with operations, counts, positions and sizes taken from the
// input (huge values included) and checks each result against a model of position
// and size. Reads go into buffers of exactly the size the model allows, so a read
// past the bytes given or into too small a buffer is caught by AddressSanitizer.
#include <ostrel/core/stream.h>

#include "fuzz_check.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Expected state of the stream. Each step updates it alongside the stream, and the checks that
// close the loop compare the two, so every branch must move position by exactly what the stream is
// expected to consume.
struct Model {
    std::vector<std::uint8_t> bytes;  // what the stream reads, in a buffer of its own size
    // Readable length: the bytes given, or fewer when the sized constructor asked for less; 0
    // after close.
    std::uint64_t size = 0;
    // Kept within 0..size by every step: seeks beyond size are rejected and reads advance by at
    // most left().
    std::uint64_t position = 0;

    // Never wraps, since position never exceeds size.
    std::uint64_t left() const { return size - position; }
};

// A position or count: mostly near the stream's size, sometimes anything at all.
std::uint64_t pickAmount(FuzzedDataProvider& in, std::uint64_t size) {
    // Half the time any 64-bit value, to reach overflowing and far out-of-range paths; size + 8
    // cannot overflow because size is at most 256 here.
    if (in.ConsumeBool()) return in.ConsumeIntegral<std::uint64_t>();
    return in.ConsumeIntegralInRange<std::uint64_t>(0, size + 8);
}

// Reads one T in native byte order. The target is prefilled with 0xA5 bytes so a failed read can
// be shown to leave it untouched. Even a failed read is expected to consume what was left: with 3
// bytes remaining and a 4-byte T, ok is false and position still moves by 3.
template <class T>
void checkReadValue(ostrel::ArrayStream& stream, Model& m) {
    T target;
    std::memset(&target, 0xA5, sizeof target);
    const T before = target;
    const bool ok = ostrel::stream::readValue(stream, target);
    const std::uint64_t n = std::min<std::uint64_t>(sizeof(T), m.left());
    FUZZ_CHECK(ok == (n == sizeof(T)));
    if (ok) {
        T expected;
        std::memcpy(&expected, m.bytes.data() + m.position, sizeof(T));
        FUZZ_CHECK(target == expected);
    } else {
        FUZZ_CHECK(target == before);
    }
    m.position += n;
}

// target is the absolute position the seek should reach; for seekBy the caller computes it with
// unsigned wrap. A seek is accepted exactly when target is at most size; otherwise the
// SeekException must name that target and the model keeps its position.
void checkSeek(ostrel::ArrayStream& stream, Model& m, std::uint64_t target, bool by, std::int64_t offset) {
    const bool accepted = target <= m.size;
    try {
        const std::uint64_t result = by ? stream.seekBy(offset) : stream.seekTo(target);
        // Reaching here for a rejected target fails the check, as does any returned position other
        // than target.
        FUZZ_CHECK(accepted && result == target);
        m.position = target;
    } catch (const ostrel::SeekException& e) {
        FUZZ_CHECK(!accepted);
        FUZZ_CHECK(std::string(e.what()) == "Cannot set Seekable position to " + std::to_string(target));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    Model m;
    // Up to 256 bytes; fewer when the input runs out first.
    m.bytes = in.ConsumeBytes<std::uint8_t>(in.ConsumeIntegralInRange<std::size_t>(0, 256));
    const bool sized = in.ConsumeBool();
    // The requested size may be far beyond the bytes given, even near 2^64, and the stream is
    // expected to clamp it.
    const std::uint64_t requested = pickAmount(in, m.bytes.size());
    ostrel::ArrayStream stream =
        sized ? ostrel::ArrayStream(m.bytes, requested) : ostrel::ArrayStream(m.bytes);
    // Example: 10 bytes given and 4 requested gives size 4; 2^63 requested gives size 10.
    m.size = sized ? std::min<std::uint64_t>(requested, m.bytes.size()) : m.bytes.size();
    FUZZ_CHECK(stream.seekable());

    // At most 64 operations, each drawing its parameters from the input.
    for (int step = 0; step < 64 && in.remaining_bytes() > 0; ++step) {
        switch (in.ConsumeIntegralInRange(0, 9)) {
            case 0: {
                const std::uint64_t count = pickAmount(in, m.size);
                const std::uint64_t n = std::min(count, m.left());
                // Exactly n bytes, so the stream may write no more than the model allows even when
                // count asks for more.
                std::vector<std::uint8_t> buffer(n);
                const std::size_t got = stream.readBytes(buffer.data(), static_cast<std::size_t>(count));
                FUZZ_CHECK(got == n);
                // memcmp is skipped for n == 0, where buffer.data() may be null.
                FUZZ_CHECK(n == 0 || std::memcmp(buffer.data(), m.bytes.data() + m.position, n) == 0);
                m.position += n;
                break;
            }
            case 1: {
                const std::uint64_t target = pickAmount(in, m.size);
                const bool accepted = target <= m.size;
                // setPosition reports a rejection through its result rather than by throwing.
                FUZZ_CHECK(stream.setPosition(target) == accepted);
                if (accepted) m.position = target;
                break;
            }
            case 2:
                checkSeek(stream, m, pickAmount(in, m.size), false, 0);
                break;
            case 3: {
                // Mostly small steps around the position, sometimes any 64-bit offset.
                const auto offset = in.ConsumeBool() ? in.ConsumeIntegral<std::int64_t>()
                                                     : in.ConsumeIntegralInRange<std::int64_t>(-8, 8);
                // Unsigned wrap turns a step before the start into a huge target: position 3 with
                // offset -5 gives 2^64 - 2, which is rejected and must appear as
                // 18446744073709551614 in the message.
                checkSeek(stream, m, m.position + static_cast<std::uint64_t>(offset), true, offset);
                break;
            }
            case 4:
                switch (in.ConsumeIntegralInRange(0, 3)) {
                    case 0:
                        checkReadValue<std::uint8_t>(stream, m);
                        break;
                    case 1:
                        checkReadValue<std::uint16_t>(stream, m);
                        break;
                    case 2:
                        checkReadValue<std::uint32_t>(stream, m);
                        break;
                    default:
                        checkReadValue<std::uint64_t>(stream, m);
                        break;
                }
                break;
            case 5: {
                // Prefilled so a failed read can be shown to leave it untouched.
                std::uint32_t target = 0xA5A5A5A5;
                const bool ok = ostrel::stream::readValueBigEndian(stream, target);
                const std::uint64_t n = std::min<std::uint64_t>(4, m.left());
                FUZZ_CHECK(ok == (n == 4));
                if (ok) {
                    const std::uint8_t* b = m.bytes.data() + m.position;
                    // Most significant byte first: bytes 01 02 03 04 must read as 0x01020304.
                    FUZZ_CHECK(target == (std::uint32_t{b[0]} << 24 | std::uint32_t{b[1]} << 16 |
                                          std::uint32_t{b[2]} << 8 | b[3]));
                } else {
                    FUZZ_CHECK(target == 0xA5A5A5A5);
                }
                m.position += n;
                break;
            }
            case 6: {
                // Up to two words more than the stream holds, so short reads occur; n counts
                // bytes, not words.
                std::vector<std::uint32_t> words(in.ConsumeIntegralInRange<std::size_t>(0, m.size / 4 + 2));
                const std::uint64_t n = std::min<std::uint64_t>(words.size() * 4, m.left());
                const bool ok = ostrel::stream::readArray(stream, std::span<std::uint32_t>(words));
                FUZZ_CHECK(ok == (n == words.size() * 4));
                // A short readArray is still expected to fill and consume the readable prefix.
                FUZZ_CHECK(n == 0 || std::memcmp(words.data(), m.bytes.data() + m.position, n) == 0);
                m.position += n;
                break;
            }
            case 7:
                // readable means at least one byte remains.
                FUZZ_CHECK(stream.readable() == (m.position < m.size));
                break;
            case 8: {
                std::vector<std::uint8_t> bytes(in.ConsumeIntegralInRange<std::size_t>(0, m.size + 2));
                const std::uint64_t n = std::min<std::uint64_t>(bytes.size(), m.left());
                const bool ok = ostrel::stream::readArray(stream, std::span<std::uint8_t>(bytes));
                FUZZ_CHECK(ok == (n == bytes.size()));
                FUZZ_CHECK(n == 0 || std::memcmp(bytes.data(), m.bytes.data() + m.position, n) == 0);
                m.position += n;
                break;
            }
            // Operation 9: after close the stream is expected to report size 0 and position 0.
            default:
                stream.close();
                m.bytes.clear();
                m.size = m.position = 0;
                break;
        }
        // Both position getters must agree with the model after every step.
        FUZZ_CHECK(stream.getPosition() == m.position && stream.position() == m.position);
        FUZZ_CHECK(stream.size() == m.size);
    }
    return 0;
}
