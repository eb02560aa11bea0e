/*
 * Serves ByteSource's bulk reads and skips from its buffer, refilling from the stream whenever the
 * buffer is used up. Each call loops until the requested count is met or a refill brings nothing
 * back.
 */
#include <ostrel/image/io/utils.h>

#include <algorithm>
#include <cstring>

namespace ostrel::utils {

bool ByteSource::refill() {
    if (ended_) return false;
    position_ = 0;
    length_ = input_.readBytes(buffer_.data(), buffer_.size());
    // Once readBytes returns 0, ended_ stays set, so later calls return at once without touching
    // the stream again.
    if (length_ == 0) ended_ = true;
    return length_ > 0;
}

std::size_t ByteSource::read(std::uint8_t* out, std::size_t count) {
    std::size_t done = 0;
    while (done < count) {
        // An empty buffer that cannot be refilled ends the loop early, so the caller sees a short
        // count.
        if (position_ == length_ && !refill()) break;
        const std::size_t n = std::min(count - done, length_ - position_);
        std::memcpy(out + done, buffer_.data() + position_, n);
        position_ += n;
        done += n;
    }
    return done;
}

std::uint64_t ByteSource::skip(std::uint64_t count) {
    std::uint64_t done = 0;
    while (done < count) {
        if (position_ == length_ && !refill()) break;
        // The minimum is never above length_ − position_, so narrowing to size_t keeps its value.
        const std::size_t n =
            static_cast<std::size_t>(std::min<std::uint64_t>(count - done, length_ - position_));
        position_ += n;
        done += n;
    }
    return done;
}

}  // namespace ostrel::utils
