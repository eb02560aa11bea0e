#pragma once
// In-memory PCM sound: a block of interleaved samples with its format, read and
// written one sample at a time as floats in -1..1, copied and created through
// factories. No file format, no playback.
//
// Frame f, channel c lies at byte f * sampleSize + c * bitDepth / 8, with
// sampleSize = bitDepth / 8 * channels; 16-bit samples are little-endian.
//
// Sounds are made with memory::New (dup, createSameFormat and the factories do so)
// and released with memory::Delete; each frees its own sample bytes. A
// GenericSound takes them from the general heap, an UnmanagedGenericSound from the
// library allocator (memory::NewArray), where memory::allocatedMemory counts them.

#include <cstddef>
#include <cstdint>
#include <span>

namespace ostrel {

// Values outside the four named ones may be stored (fromFields takes any); their
// samples read as NaN and are never written.
enum class SampleFormat : std::uint32_t {
    S8 = 0,   // signed 8-bit
    S16 = 1,  // signed 16-bit
    U8 = 2,   // unsigned 8-bit
    U16 = 3,  // unsigned 16-bit
};

namespace audio {

// Bytes of one sample of the format; 0 for an unknown format.
std::uint32_t bytesPerSample(SampleFormat format) noexcept;
// The sample at the start of `bytes` as a float: S8 s/127, S16 s/32767, U8 u/255*2-1,
// U16 u/65535*2-1. NaN for an unknown format or too few bytes.
float sampleToFloat(std::span<const std::uint8_t> bytes, SampleFormat format) noexcept;
// Stores x at the start of `bytes`: S8 x*127, S16 x*32767, U8 (x+1)/2*255,
// U16 (x+1)/2*65535, truncated toward zero and not clamped (a value beyond the
// format's range wraps around in its bits). Nothing for an unknown format or too
// few bytes.
void floatToSample(std::span<std::uint8_t> bytes, SampleFormat format, float x) noexcept;

}  // namespace audio

class StreamedSound {
public:
    virtual ~StreamedSound() = default;
    virtual std::uint32_t channels() = 0;
    virtual std::uint32_t sampleRate() = 0;
    virtual std::uint32_t bitDepth() = 0;
    // Bytes of one frame (all channels).
    virtual std::uint32_t sampleSize() = 0;
    virtual SampleFormat sampleFormat() = 0;
    // Copies bytes from the read position into the buffer; returns their count.
    virtual std::size_t readBytes(std::span<std::uint8_t> buffer) = 0;
    virtual void reset() = 0;
};

class SeekableSound : public StreamedSound {
public:
    // Length in sample frames.
    virtual std::uint64_t size() = 0;
    // Length in seconds.
    virtual double duration() = 0;
    virtual float getSample(std::uint32_t channel, std::uint64_t frame) = 0;
    virtual float setSample(std::uint32_t channel, std::uint64_t frame, float x) = 0;
};

class Sound : public SeekableSound {
public:
    virtual std::span<std::uint8_t> data() = 0;
    // A new sound of the same class with a copy of the data and the same fields.
    virtual Sound* dup() = 0;
    // A new silent (all-zero) sound of the same class, sample rate and format.
    virtual Sound* createSameFormat(std::uint32_t channels, double duration) = 0;
};

class GenericSound : public Sound {
public:
    // ceil(sampleRate * duration) frames of zeros; a negative or NaN duration gives
    // none. A size that cannot be allocated raises std::bad_alloc.
    // The fields of a sound other than its data and read position.
    struct Fields {
        std::uint64_t size = 0;  // sample frames
        double duration = 0.0;   // seconds
        std::uint32_t channels = 0;
        std::uint32_t sampleRate = 0;
        std::uint32_t bitDepth = 0;
        SampleFormat format = SampleFormat::S8;
    };

    GenericSound(double duration, std::uint32_t sampleRate, std::uint32_t channels, SampleFormat format);
    // dataSize zero bytes; the fields are taken as given.
    GenericSound(std::uint64_t dataSize, const Fields& fields);
    ~GenericSound() override;
    GenericSound(const GenericSound&) = delete;
    GenericSound& operator=(const GenericSound&) = delete;

    // A copy of another sound's bytes, size, duration, channels, sample rate, bit
    // depth and format.
    static GenericSound* fromSound(Sound& other);
    // dataSize zero bytes; the other fields are taken as given.
    static GenericSound* fromFields(std::uint64_t dataSize, std::uint64_t size, double duration,
                                    std::uint32_t channels, std::uint32_t sampleRate, std::uint32_t bitDepth,
                                    SampleFormat format);

    std::uint32_t channels() override { return channels_; }
    std::uint32_t sampleRate() override { return sampleRate_; }
    std::uint32_t bitDepth() override { return bitDepth_; }
    std::uint32_t sampleSize() override { return bitDepth_ / 8 * channels_; }
    SampleFormat sampleFormat() override { return format_; }
    std::size_t readBytes(std::span<std::uint8_t> buffer) override;
    void reset() override { readPosition_ = 0; }

    std::uint64_t size() override { return size_; }
    double duration() override { return duration_; }
    // NaN for a channel or frame outside the sound.
    float getSample(std::uint32_t channel, std::uint64_t frame) override;
    // Returns x; a channel or frame outside the sound is not written.
    float setSample(std::uint32_t channel, std::uint64_t frame, float x) override;

    std::span<std::uint8_t> data() override { return data_; }
    Sound* dup() override;
    Sound* createSameFormat(std::uint32_t channels, double duration) override;

    // Replaces the data with byteCount zero bytes.
    void allocate(std::uint64_t byteCount);

    Fields fields() const;

protected:
    enum class Heap { General, Library };

    GenericSound(Heap heap, double duration, std::uint32_t sampleRate, std::uint32_t channels,
                 SampleFormat format);
    GenericSound(Heap heap, std::uint64_t dataSize, const Fields& fields);

private:
    void release() noexcept;
    // The bytes of the sample of (channel, frame); empty unless they lie wholly in
    // the data.
    std::span<std::uint8_t> sampleAt(std::uint32_t channel, std::uint64_t frame);

    std::span<std::uint8_t> data_;
    std::uint64_t size_ = 0;
    double duration_ = 0.0;
    std::uint32_t channels_ = 0;
    std::uint32_t sampleRate_ = 0;
    std::uint32_t bitDepth_ = 0;
    SampleFormat format_ = SampleFormat::S8;
    std::uint64_t readPosition_ = 0;
    Heap heap_ = Heap::General;
};

class UnmanagedGenericSound : public GenericSound {
public:
    UnmanagedGenericSound(double duration, std::uint32_t sampleRate, std::uint32_t channels,
                          SampleFormat format);
    UnmanagedGenericSound(std::uint64_t dataSize, const Fields& fields);

    static UnmanagedGenericSound* fromSound(Sound& other);
    static UnmanagedGenericSound* fromFields(std::uint64_t dataSize, std::uint64_t size, double duration,
                                             std::uint32_t channels, std::uint32_t sampleRate,
                                             std::uint32_t bitDepth, SampleFormat format);
};

class GenericSoundFactory {
public:
    virtual ~GenericSoundFactory() = default;
    // A new sound as GenericSound::fromFields makes it.
    virtual GenericSound* createSound(std::uint64_t dataSize, std::uint64_t size, double duration,
                                      std::uint32_t channels, std::uint32_t sampleRate,
                                      std::uint32_t bitDepth, SampleFormat format) = 0;
};

class DefaultGenericSoundFactory : public GenericSoundFactory {
public:
    GenericSound* createSound(std::uint64_t dataSize, std::uint64_t size, double duration,
                              std::uint32_t channels, std::uint32_t sampleRate, std::uint32_t bitDepth,
                              SampleFormat format) override;
};

class UnmanagedGenericSoundFactory : public GenericSoundFactory {
public:
    GenericSound* createSound(std::uint64_t dataSize, std::uint64_t size, double duration,
                              std::uint32_t channels, std::uint32_t sampleRate, std::uint32_t bitDepth,
                              SampleFormat format) override;
};

}  // namespace ostrel
