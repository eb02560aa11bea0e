/*
 * Converts single PCM samples between little-endian bytes and floats, and implements GenericSound,
 * which keeps its frames in one byte block next to the fields that describe them. getSample and
 * setSample go through sampleAt, which works out a sample's byte span with overflow-checked
 * arithmetic and returns an empty span unless the span lies wholly in the data, so the converters
 * then read NaN or write nothing. Each sound records in heap_ which allocator its bytes came from,
 * and allocate and release use calloc/free or memory::NewArray/DeleteArray to match. dup and
 * createSameFormat pick the subclass from heap_, so new sounds keep the allocator.
 */
#include <ostrel/audio/sound.h>

#include <ostrel/core/checked.h>
#include <ostrel/core/numeric.h>
#include <ostrel/memory/memory.h>

#include <algorithm>
#include <cstddef>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

namespace ostrel {

namespace audio {

// Widths for the four named formats; any other stored value falls through to 0, which callers
// treat as unknown.
std::uint32_t bytesPerSample(SampleFormat format) noexcept {
    switch (format) {
        case SampleFormat::S8:
        case SampleFormat::U8:
            return 1;
        case SampleFormat::S16:
        case SampleFormat::U16:
            return 2;
    }
    return 0;
}

float sampleToFloat(std::span<const std::uint8_t> bytes, SampleFormat format) noexcept {
    const std::uint32_t n = bytesPerSample(format);
    if (n == 0 || bytes.size() < n) return std::numeric_limits<float>::quiet_NaN();
    // Little-endian: low byte first, with the second byte used only for 2-byte formats. S16 bytes
    // FF 7F make 0x7FFF, read as 32767 / 32767 = 1.0.
    const std::uint16_t word = static_cast<std::uint16_t>(bytes[0] | (n == 2 ? bytes[1] << 8 : 0));
    switch (format) {
        case SampleFormat::S8:
            // The int8_t cast reads the low byte as two's complement: 0xFF becomes -1, giving
            // -1/127.
            return static_cast<float>(static_cast<std::int8_t>(word)) / 127.0f;
        case SampleFormat::S16:
            return static_cast<float>(static_cast<std::int16_t>(word)) / 32767.0f;
        case SampleFormat::U8:
            // Unsigned formats map 0 to -1 and the maximum to 1: U8 255 gives 1.0, and 128 gives
            // about 0.0039.
            return static_cast<float>(word) / 255.0f * 2.0f - 1.0f;
        case SampleFormat::U16:
            return static_cast<float>(word) / 65535.0f * 2.0f - 1.0f;
    }
    return std::numeric_limits<float>::quiet_NaN();
}

void floatToSample(std::span<std::uint8_t> bytes, SampleFormat format, float x) noexcept {
    const std::uint32_t n = bytesPerSample(format);
    if (n == 0 || bytes.size() < n) return;
    std::int32_t value = 0;
    switch (format) {
        case SampleFormat::S8:
            value = saturatingCast<std::int32_t>(x * 127.0f);
            break;
        case SampleFormat::S16:
            value = saturatingCast<std::int32_t>(x * 32767.0f);
            break;
        case SampleFormat::U8:
            value = saturatingCast<std::int32_t>((x + 1.0f) / 2.0f * 255.0f);
            break;
        case SampleFormat::U16:
            value = saturatingCast<std::int32_t>((x + 1.0f) / 2.0f * 65535.0f);
            break;
    }
    // The low bits only: a value beyond the format's range wraps around.
    const auto bits = static_cast<std::uint32_t>(value);
    // Low byte first, in the order sampleToFloat reads.
    bytes[0] = static_cast<std::uint8_t>(bits);
    if (n == 2) bytes[1] = static_cast<std::uint8_t>(bits >> 8);
}

}  // namespace audio

namespace {

// Reads through Sound's virtual getters, so a sound of any class can be copied.
GenericSound::Fields fieldsOf(Sound& other) {
    return {other.size(),       other.duration(), other.channels(),
            other.sampleRate(), other.bitDepth(), other.sampleFormat()};
}

// T's constructor picks the heap and allocates source.size() bytes, while the fields come from
// fieldsOf. memcpy is skipped when the source is empty, since data() may then be null.
template <class T>
T* copyOf(Sound& other) {
    const std::span<std::uint8_t> source = other.data();
    T* copy = memory::New<T>(source.size(), fieldsOf(other));
    if (!source.empty()) std::memcpy(copy->data().data(), source.data(), source.size());
    return copy;
}

}  // namespace

// ---------------------------------------------------------------------------------
// GenericSound

GenericSound::GenericSound(double duration, std::uint32_t sampleRate, std::uint32_t channels,
                           SampleFormat format)
    : GenericSound(Heap::General, duration, sampleRate, channels, format) {}

GenericSound::GenericSound(std::uint64_t dataSize, const Fields& fields)
    : GenericSound(Heap::General, dataSize, fields) {}

GenericSound::GenericSound(Heap heap, double duration, std::uint32_t sampleRate, std::uint32_t channels,
                           SampleFormat format)
    : duration_(duration),
      channels_(channels),
      sampleRate_(sampleRate),
      bitDepth_(audio::bytesPerSample(format) * 8),
      format_(format),
      heap_(heap) {
    // A negative or NaN duration gives no frames, an endless one more than fit.
    size_ = saturatingCast<std::uint64_t>(std::ceil(static_cast<double>(sampleRate) * duration));
    // Bytes are frames × channels × bytes per sample, and an overflow raises bad_alloc: 44100 Hz
    // for 2.5 s gives 110250 frames, which stereo S16 makes 441000 bytes.
    std::uint64_t bytes = 0;
    if (!checkedMul(size_, std::uint64_t{channels} * audio::bytesPerSample(format), bytes))
        throw std::bad_alloc();
    // allocate reads heap_, which the initializer list has already set.
    allocate(bytes);
}

GenericSound::GenericSound(Heap heap, std::uint64_t dataSize, const Fields& fields)
    : size_(fields.size),
      duration_(fields.duration),
      channels_(fields.channels),
      sampleRate_(fields.sampleRate),
      bitDepth_(fields.bitDepth),
      format_(fields.format),
      heap_(heap) {
    // dataSize is not checked against size × sampleSize; sampleAt and readBytes bound their
    // accesses by data_.size() instead.
    allocate(dataSize);
}

GenericSound::~GenericSound() {
    release();
}

// Always on the general heap, whatever the class of other.
GenericSound* GenericSound::fromSound(Sound& other) {
    return copyOf<GenericSound>(other);
}

GenericSound* GenericSound::fromFields(std::uint64_t dataSize, std::uint64_t size, double duration,
                                       std::uint32_t channels, std::uint32_t sampleRate,
                                       std::uint32_t bitDepth, SampleFormat format) {
    return memory::New<GenericSound>(dataSize,
                                     Fields{size, duration, channels, sampleRate, bitDepth, format});
}

GenericSound::Fields GenericSound::fields() const {
    return {size_, duration_, channels_, sampleRate_, bitDepth_, format_};
}

// Releasing first frees the old bytes with the allocator they came from; a byteCount of 0 leaves
// the data empty.
void GenericSound::allocate(std::uint64_t byteCount) {
    release();
    if (byteCount == 0) return;
    // No heap hands out more than the largest object size; asking it to is refused here.
    if (byteCount > static_cast<std::uint64_t>(std::numeric_limits<std::ptrdiff_t>::max()))
        throw std::bad_alloc();
    const auto n = static_cast<std::size_t>(byteCount);
    // Library-heap bytes come from memory::NewArray, matching the memory::DeleteArray in release.
    if (heap_ == Heap::Library) {
        data_ = memory::NewArray<std::uint8_t>(n);
        return;
    }
    // calloc supplies zeroed bytes; a null return becomes bad_alloc.
    auto* bytes = static_cast<std::uint8_t*>(std::calloc(n, 1));
    if (bytes == nullptr) throw std::bad_alloc();
    data_ = {bytes, n};
}

void GenericSound::release() noexcept {
    // An empty span owns nothing, so nothing is freed.
    if (data_.empty()) return;
    if (heap_ == Heap::Library)
        memory::DeleteArray(data_);
    else
        std::free(data_.data());
    // Cleared so that a later release or allocate does not free the same bytes again.
    data_ = {};
}

// Frame stride is sampleSize and channel stride is bitDepth / 8, while the span's width comes from
// the format; each step is overflow-checked. Stereo S16, channel 1, frame 10: offset 10 × 4 + 2 =
// 42, span 42..43.
std::span<std::uint8_t> GenericSound::sampleAt(std::uint32_t channel, std::uint64_t frame) {
    const std::uint32_t n = audio::bytesPerSample(format_);
    std::uint64_t offset = 0;
    std::uint64_t end = 0;
    if (n == 0 || channel >= channels_ || frame >= size_ || !checkedMul(frame, sampleSize(), offset) ||
        !checkedAdd(offset, std::uint64_t{channel} * (bitDepth_ / 8), offset) ||
        !checkedAdd(offset, n, end) || end > data_.size()) {
        // An unknown format, an index out of range, an overflow or bytes beyond the data all give
        // an empty span.
        return {};
    }
    return data_.subspan(static_cast<std::size_t>(offset), n);
}

float GenericSound::getSample(std::uint32_t channel, std::uint64_t frame) {
    return audio::sampleToFloat(sampleAt(channel, frame), format_);
}

float GenericSound::setSample(std::uint32_t channel, std::uint64_t frame, float x) {
    audio::floatToSample(sampleAt(channel, frame), format_, x);
    return x;
}

std::size_t GenericSound::readBytes(std::span<std::uint8_t> buffer) {
    std::uint64_t start = 0;
    // The read starts readPosition_ frames in; a start at or beyond the data, or one that
    // overflows, gives 0 bytes.
    if (!checkedMul(readPosition_, sampleSize(), start) || start >= data_.size()) return 0;
    const std::size_t n =
        std::min<std::size_t>(buffer.size(), data_.size() - static_cast<std::size_t>(start));
    if (n != 0) std::memcpy(buffer.data(), data_.data() + start, n);
    return n;
}

// The copy keeps the original's heap, so it is freed the same way as the original.
Sound* GenericSound::dup() {
    if (heap_ == Heap::Library) return copyOf<UnmanagedGenericSound>(*this);
    return copyOf<GenericSound>(*this);
}

// Only sample rate and format carry over; the channel count and duration are the new ones, and the
// heap follows this sound's.
Sound* GenericSound::createSameFormat(std::uint32_t channels, double duration) {
    if (heap_ == Heap::Library)
        return memory::New<UnmanagedGenericSound>(duration, sampleRate_, channels, format_);
    return memory::New<GenericSound>(duration, sampleRate_, channels, format_);
}

// ---------------------------------------------------------------------------------
// UnmanagedGenericSound

UnmanagedGenericSound::UnmanagedGenericSound(double duration, std::uint32_t sampleRate,
                                             std::uint32_t channels, SampleFormat format)
    : GenericSound(Heap::Library, duration, sampleRate, channels, format) {}

UnmanagedGenericSound::UnmanagedGenericSound(std::uint64_t dataSize, const Fields& fields)
    : GenericSound(Heap::Library, dataSize, fields) {}

// Copies onto the library heap, whatever the class of other.
UnmanagedGenericSound* UnmanagedGenericSound::fromSound(Sound& other) {
    return copyOf<UnmanagedGenericSound>(other);
}

UnmanagedGenericSound* UnmanagedGenericSound::fromFields(std::uint64_t dataSize, std::uint64_t size,
                                                         double duration, std::uint32_t channels,
                                                         std::uint32_t sampleRate, std::uint32_t bitDepth,
                                                         SampleFormat format) {
    // As GenericSound::fromFields, but on the library heap.
    return memory::New<UnmanagedGenericSound>(dataSize,
                                              Fields{size, duration, channels, sampleRate, bitDepth, format});
}

// ---------------------------------------------------------------------------------
// Factories

GenericSound* DefaultGenericSoundFactory::createSound(std::uint64_t dataSize, std::uint64_t size,
                                                      double duration, std::uint32_t channels,
                                                      std::uint32_t sampleRate, std::uint32_t bitDepth,
                                                      SampleFormat format) {
    // Sounds on the general heap.
    return GenericSound::fromFields(dataSize, size, duration, channels, sampleRate, bitDepth, format);
}

GenericSound* UnmanagedGenericSoundFactory::createSound(std::uint64_t dataSize, std::uint64_t size,
                                                        double duration, std::uint32_t channels,
                                                        std::uint32_t sampleRate, std::uint32_t bitDepth,
                                                        SampleFormat format) {
    // Sounds on the library heap.
    return UnmanagedGenericSound::fromFields(dataSize, size, duration, channels, sampleRate, bitDepth,
                                             format);
}

}  // namespace ostrel
