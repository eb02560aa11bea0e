#include <ostrel/coding/zlib.h>

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstring>

namespace ostrel {

namespace {

// zlib counts in uInt: larger pieces are handed over in turns.
constexpr std::size_t maxPiece = UINT_MAX;

uInt piece(std::size_t n) {
    return static_cast<uInt>(std::min(n, maxPiece));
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

bool ZlibDecoder::decode(std::span<const std::uint8_t> bytes) {
    if (failed_ || overflowed_) return false;
    if (ended_) return true;
    z_stream_s& s = *stream_;
    if (!started_) {
        s = z_stream_s{};
        if (inflateInit(&s) != Z_OK) {
            failed_ = true;
            return false;
        }
        started_ = true;
    }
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
