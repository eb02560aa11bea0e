#pragma once
// PNG files built by hand for tests and benchmarks: big-endian values, chunks with
// their CRC, and zlib streams flushed but never ended (image data left part way).

#include <zlib.h>

#include <cstdint>
#include <vector>

namespace testsupport::pngfile {

using Bytes = std::vector<std::uint8_t>;

inline void put32(Bytes& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(std::uint8_t(v >> shift));
}

// One chunk: length, type, data and the CRC (spoilt when goodCrc is false).
inline Bytes chunk(const char* type, const Bytes& data, bool goodCrc = true) {
    Bytes out;
    put32(out, std::uint32_t(data.size()));
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    uLong crc = crc32(0, reinterpret_cast<const Bytef*>(type), 4);
    if (!data.empty()) crc = crc32(crc, data.data(), uInt(data.size()));
    put32(out, goodCrc ? std::uint32_t(crc) : std::uint32_t(crc) ^ 0x5A5A5A5A);
    return out;
}

// The bytes as a zlib stream that is flushed but not ended.
inline Bytes openStream(const Bytes& raw) {
    z_stream z{};
    deflateInit(&z, 9);
    Bytes out(deflateBound(&z, uLong(raw.size())) + 64);
    z.next_in = const_cast<Bytef*>(raw.data());
    z.avail_in = uInt(raw.size());
    z.next_out = out.data();
    z.avail_out = uInt(out.size());
    deflate(&z, Z_SYNC_FLUSH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

}  // namespace testsupport::pngfile
