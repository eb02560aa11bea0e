#include <ostrel/coding/zlib.h>

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace ostrel {

namespace {

// zlib counts in uInt: larger pieces are handed over in turns.
constexpr std::size_t maxPiece = UINT_MAX;

uInt piece(std::size_t n) {
    return static_cast<uInt>(std::min(n, maxPiece));
}

// The Adler-32 checksum of zlib streams, continued from `adler` over the bytes.
// zlib's own loop takes a few instructions per byte; this one takes sixteen bytes
// a step.
std::uint32_t adler32Of(std::uint32_t adler, const std::uint8_t* p, std::size_t n) {
    constexpr std::uint32_t base = 65521;
    // The most bytes before the sums must be reduced (zlib's NMAX), whole steps.
    constexpr std::size_t most = 5552 / 16 * 16;
    std::uint32_t a = adler & 0xFFFF, b = adler >> 16;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i weightsHigh = _mm_setr_epi16(16, 15, 14, 13, 12, 11, 10, 9);
    const __m128i weightsLow = _mm_setr_epi16(8, 7, 6, 5, 4, 3, 2, 1);
    while (n >= 16) {
        const std::size_t steps = std::min(n, most) / 16;
        __m128i previous = zero;  // the byte sums of the steps before, added up per step
        __m128i sums = zero;      // the byte sums
        __m128i weighted = zero;  // each byte times its distance from the step's end
        for (std::size_t k = 0; k < steps; ++k, p += 16) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            previous = _mm_add_epi32(previous, sums);
            sums = _mm_add_epi32(sums, _mm_sad_epu8(bytes, zero));
            weighted = _mm_add_epi32(weighted, _mm_madd_epi16(_mm_unpacklo_epi8(bytes, zero), weightsHigh));
            weighted = _mm_add_epi32(weighted, _mm_madd_epi16(_mm_unpackhi_epi8(bytes, zero), weightsLow));
        }
        n -= steps * 16;
        const auto total = [](__m128i v) {
            std::uint32_t lanes[4];
            _mm_storeu_si128(reinterpret_cast<__m128i*>(lanes), v);
            return std::uint64_t(lanes[0]) + lanes[1] + lanes[2] + lanes[3];
        };
        b = std::uint32_t((b + std::uint64_t(a) * 16 * steps + 16 * total(previous) + total(weighted)) %
                          base);
        a = std::uint32_t((a + total(sums)) % base);
    }
#endif
    while (n > 0) {
        const std::size_t run = std::min(n, most);
        for (std::size_t i = 0; i < run; ++i) {
            a += p[i];
            b += a;
        }
        p += run;
        n -= run;
        a %= base;
        b %= base;
    }
    return b << 16 | a;
}

}  // namespace

ZlibDecoder::ZlibDecoder(std::size_t capacity, std::size_t maxOutput)
    : stream_(std::make_unique<z_stream_s>()) {
    restart(capacity, maxOutput);
}

ZlibDecoder::~ZlibDecoder() {
    end();
}

void ZlibDecoder::end() {
    if (started_) inflateEnd(stream_.get());
    started_ = false;
}

void ZlibDecoder::restart(std::size_t capacity, std::size_t maxOutput) {
    end();
    ended_ = overflowed_ = failed_ = false;
    produced_ = 0;
    maxOutput_ = maxOutput;
    capacity = std::min(capacity, maxOutput);
    if (capacity_ < capacity) {
        buffer_.reset();
        buffer_ = std::make_unique_for_overwrite<std::uint8_t[]>(capacity);
        capacity_ = capacity;
    }
}

bool ZlibDecoder::grow() {
    const std::size_t limit = maxOutput_;
    if (capacity_ >= limit) return false;
    std::size_t next = capacity_ < 4096 ? 4096 : (capacity_ > limit / 2 ? limit : capacity_ * 2);
    next = std::min(next, limit);
    auto bigger = std::make_unique_for_overwrite<std::uint8_t[]>(next);
    if (produced_ > 0) std::memcpy(bigger.get(), buffer_.get(), produced_);
    buffer_ = std::move(bigger);
    capacity_ = next;
    return true;
}

bool ZlibDecoder::start() {
    if (started_) return true;
    *stream_ = z_stream_s{};
    if (inflateInit(stream_.get()) != Z_OK) {
        failed_ = true;
        return false;
    }
    started_ = true;
    return true;
}

std::size_t ZlibDecoder::inflateInto(std::span<const std::uint8_t>& input, std::span<std::uint8_t> out) {
    if (failed_ || overflowed_ || ended_) return 0;
    if (!started_) {
        if (!start()) return 0;
        // The check value is compared here, with a faster checksum than zlib's: zlib
        // still reads it, and the last four bytes it takes are kept to compare with.
        inflateValidate(stream_.get(), 0);
        checksum_ = 1;
        lastBytes_ = 0;
    }
    z_stream_s& s = *stream_;
    std::uint8_t none = 0;  // zlib wants an output pointer even for no room
    std::size_t written = 0;
    for (;;) {
        const uInt inGiven = piece(input.size());
        const uInt outGiven = piece(out.size() - written);
        s.next_in = const_cast<Bytef*>(input.data());
        s.avail_in = inGiven;
        s.next_out = outGiven == 0 ? &none : out.data() + written;
        s.avail_out = outGiven;
        const int result = inflate(&s, Z_NO_FLUSH);
        const std::size_t taken = inGiven - s.avail_in;
        const std::size_t made = outGiven - s.avail_out;
        for (std::size_t i = taken > 4 ? taken - 4 : 0; i < taken; ++i)
            lastBytes_ = lastBytes_ << 8 | input[i];
        input = input.subspan(taken);
        checksum_ = adler32Of(checksum_, out.data() + written, made);
        written += made;
        if (result == Z_STREAM_END) {
            end();
            // The stream ends with its check value, high byte first.
            if (lastBytes_ != checksum_) {
                failed_ = true;
                return written;
            }
            ended_ = true;
            return written;
        }
        if (result != Z_OK && result != Z_BUF_ERROR) {
            end();
            failed_ = true;
            return written;
        }
        // Stops when zlib is stuck, or a piece of more than 4 GiB was handed over in part.
        if (s.avail_in != 0 || input.empty() || written == out.size() || inGiven == s.avail_in) {
            return written;
        }
    }
}

bool ZlibDecoder::decode(std::span<const std::uint8_t> bytes) {
    if (failed_ || overflowed_) return false;
    if (ended_) return true;
    if (!start()) return false;
    z_stream_s& s = *stream_;
    std::size_t offset = 0;
    std::uint8_t none = 0;  // zlib wants an output pointer even for no room
    for (;;) {
        if (produced_ == capacity_) grow();
        const bool noRoom = produced_ == capacity_;
        const uInt inGiven = piece(bytes.size() - offset);
        const uInt outGiven = piece(capacity_ - produced_);
        s.next_in = const_cast<Bytef*>(bytes.data() + offset);
        s.avail_in = inGiven;
        s.next_out = noRoom ? &none : buffer_.get() + produced_;
        s.avail_out = outGiven;
        const int result = inflate(&s, Z_NO_FLUSH);
        offset += inGiven - s.avail_in;
        produced_ += outGiven - s.avail_out;
        if (result == Z_STREAM_END) {
            end();
            ended_ = true;
            return true;
        }
        if (result != Z_OK && result != Z_BUF_ERROR) {
            end();
            failed_ = true;
            return false;
        }
        const bool inputLeft = offset < bytes.size();
        if (noRoom && inputLeft) {
            // With no room at all zlib stops only when it has more output to give.
            end();
            overflowed_ = true;
            return false;
        }
        if (!inputLeft && s.avail_out > 0) return true;  // waits for the next piece
        if (!inputLeft && noRoom) return true;
    }
}

ZlibBufferedEncoder::ZlibBufferedEncoder(std::span<const std::uint8_t> input, std::span<std::uint8_t> output,
                                         int level)
    : stream_(std::make_unique<z_stream_s>()), input_(input), output_(output), level_(level) {}

ZlibBufferedEncoder::~ZlibBufferedEncoder() {
    if (started_) deflateEnd(stream_.get());
}

std::size_t ZlibBufferedEncoder::encode() {
    if (ended_ || failed_) return 0;
    if (output_.empty()) {
        failed_ = true;
        return 0;
    }
    z_stream_s& s = *stream_;
    if (!started_) {
        s = z_stream_s{};
        if (deflateInit(&s, level_) != Z_OK) {
            failed_ = true;
            return 0;
        }
        started_ = true;
    }
    std::size_t produced = 0;
    while (produced < output_.size()) {
        const std::size_t remaining = input_.size() - consumed_;
        const uInt inGiven = piece(remaining);
        const uInt outGiven = piece(output_.size() - produced);
        s.next_in = const_cast<Bytef*>(input_.data() + consumed_);
        s.avail_in = inGiven;
        s.next_out = output_.data() + produced;
        s.avail_out = outGiven;
        const int result = deflate(&s, inGiven == remaining ? Z_FINISH : Z_NO_FLUSH);
        const std::size_t in = inGiven - s.avail_in;
        const std::size_t out = outGiven - s.avail_out;
        consumed_ += in;
        produced += out;
        if (result == Z_STREAM_END) {
            deflateEnd(&s);
            started_ = false;
            ended_ = true;
            break;
        }
        if ((result != Z_OK && result != Z_BUF_ERROR) || (in == 0 && out == 0)) {
            deflateEnd(&s);
            started_ = false;
            failed_ = true;
            break;
        }
    }
    return produced;
}

}  // namespace ostrel
