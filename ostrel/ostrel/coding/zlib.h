#pragma once
// The library's two wrappers around zlib streams: ZlibDecoder inflates a zlib stream
// that arrives in pieces into one growing buffer, and ZlibBufferedEncoder deflates a
// whole input into a fixed output buffer, one buffer-full per call.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <span>

struct z_stream_s;

namespace ostrel {

class ZlibDecoder {
public:
    static constexpr std::size_t unlimited = std::numeric_limits<std::size_t>::max();

    // The first output buffer holds `capacity` bytes; whenever it is full it is
    // replaced by one twice the size, but the output never grows beyond `maxOutput`:
    // a stream that inflates to more fails (overflowed()).
    explicit ZlibDecoder(std::size_t capacity = 0, std::size_t maxOutput = unlimited);
    ~ZlibDecoder();
    ZlibDecoder(const ZlibDecoder&) = delete;
    ZlibDecoder& operator=(const ZlibDecoder&) = delete;

    // Starts a new stream; the current output buffer is kept when it holds at least
    // `capacity` bytes.
    void restart(std::size_t capacity, std::size_t maxOutput = unlimited);

    // Inflates the next piece of the stream. False when zlib cannot start, the data is
    // not a valid zlib stream, or the output would pass maxOutput. Bytes after the end
    // of the stream are ignored.
    bool decode(std::span<const std::uint8_t> bytes);

    // The streaming form, for callers that keep the output themselves: inflates from
    // `input` into `out` as far as both go, advances `input` past the bytes taken and
    // returns the bytes written to `out`. The output buffer and maxOutput are not
    // used. With `out` empty zlib still takes input that inflates to nothing (such as
    // the stream's check value). ended() and failed() report as with decode.
    std::size_t inflateInto(std::span<const std::uint8_t>& input, std::span<std::uint8_t> out);

    // The stream's end was reached; output() then holds everything it inflates to.
    bool ended() const noexcept { return ended_; }
    bool overflowed() const noexcept { return overflowed_; }
    bool failed() const noexcept { return failed_; }

    std::span<std::uint8_t> output() noexcept { return {buffer_.get(), produced_}; }
    std::span<const std::uint8_t> output() const noexcept { return {buffer_.get(), produced_}; }

private:
    bool grow();
    bool start();
    void end();

    std::unique_ptr<z_stream_s> stream_;
    bool started_ = false;
    bool ended_ = false;
    bool overflowed_ = false;
    bool failed_ = false;
    std::unique_ptr<std::uint8_t[]> buffer_;
    std::size_t capacity_ = 0;
    std::size_t produced_ = 0;
    std::size_t maxOutput_ = unlimited;
    // The streaming form's own check: the Adler-32 of its output so far, and the
    // last four bytes of input zlib took.
    std::uint32_t checksum_ = 1;
    std::uint32_t lastBytes_ = 0;
};

class ZlibBufferedEncoder {
public:
    // Deflates `input` (which must outlive the encoder) at `level` into `output`.
    ZlibBufferedEncoder(std::span<const std::uint8_t> input, std::span<std::uint8_t> output, int level = 9);
    ~ZlibBufferedEncoder();
    ZlibBufferedEncoder(const ZlibBufferedEncoder&) = delete;
    ZlibBufferedEncoder& operator=(const ZlibBufferedEncoder&) = delete;

    // Fills the output buffer from its start until it is full or the stream ends, and
    // returns the bytes written there by this call. Returns 0 once ended or failed.
    std::size_t encode();

    bool ended() const noexcept { return ended_; }
    // zlib refused to start or reported an error; nothing more is produced.
    bool failed() const noexcept { return failed_; }

private:
    std::unique_ptr<z_stream_s> stream_;
    std::span<const std::uint8_t> input_;
    std::span<std::uint8_t> output_;
    std::size_t consumed_ = 0;
    int level_;
    bool started_ = false;
    bool ended_ = false;
    bool failed_ = false;
};

}  // namespace ostrel
