#pragma once
// libpng as the independent peer of the PNG codec: it writes the test files in the
// exact variants wanted and reads files into plain pixel bytes to compare with.
// Header only: the tests and the benchmark both use it.

#include <png.h>

#include <csetjmp>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace pngpeer {

struct WriteOptions {
    std::uint32_t width = 1;
    std::uint32_t height = 1;
    int colorType = PNG_COLOR_TYPE_RGB;
    int bitDepth = 8;
    int paletteSize = 0;   // entries written to PLTE (palette images)
    int transparency = 0;  // tRNS entries (palette images)
    int filters = PNG_ALL_FILTERS;
    int compressionLevel = 6;
    std::size_t idatSize = 8192;  // largest IDAT chunk
    bool interlaced = false;
};

// Writes a PNG of `rows` (height rows of libpng's packed row bytes: sub-byte samples
// packed from the high bit, 16-bit samples high byte first). The palette and its
// alphas are derived from the entry index.
inline std::vector<std::uint8_t> write(const WriteOptions& o, const std::vector<std::uint8_t>& rows) {
    std::vector<std::uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        throw std::runtime_error("libpng could not write the file");
    }
    png_set_write_fn(
        png, &out,
        [](png_structp p, png_bytep data, png_size_t n) {
            auto* v = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(p));
            v->insert(v->end(), data, data + n);
        },
        nullptr);
    png_set_IHDR(png, info, o.width, o.height, o.bitDepth, o.colorType,
                 o.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    std::vector<png_color> palette(o.paletteSize);
    for (int i = 0; i < o.paletteSize; ++i) {
        palette[i] = {png_byte(i * 37 + 11), png_byte(255 - i * 13), png_byte(i * 7)};
    }
    if (o.paletteSize > 0) png_set_PLTE(png, info, palette.data(), o.paletteSize);
    std::vector<png_byte> alphas(o.transparency);
    for (int i = 0; i < o.transparency; ++i) alphas[i] = png_byte(i * 29 + 3);
    if (o.transparency > 0) png_set_tRNS(png, info, alphas.data(), o.transparency, nullptr);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, o.filters);
    png_set_compression_level(png, o.compressionLevel);
    png_set_compression_buffer_size(png, o.idatSize);
    png_write_info(png, info);
    const std::size_t rowBytes = png_get_rowbytes(png, info);
    std::vector<png_bytep> pointers(o.height);
    for (std::uint32_t y = 0; y < o.height; ++y) {
        pointers[y] = const_cast<png_bytep>(rows.data() + y * rowBytes);
    }
    png_write_image(png, pointers.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

struct Decoded {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    unsigned channels = 0;
    unsigned bitDepth = 0;
    std::vector<std::uint8_t> pixels;  // rows without padding, 16-bit samples high byte first
};

// Reads a file the way the codec reports it: palettes expanded to RGB, with alpha
// when the file has tRNS, and every other kind left as it is.
inline Decoded read(const std::uint8_t* bytes, std::size_t size) {
    struct Source {
        const std::uint8_t* bytes;
        std::size_t size;
        std::size_t at;
    } source{bytes, size, 0};
    Decoded d;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        throw std::runtime_error("libpng could not read the file");
    }
    png_set_read_fn(png, &source, [](png_structp p, png_bytep data, png_size_t n) {
        auto* s = static_cast<Source*>(png_get_io_ptr(p));
        if (n > s->size - s->at) png_error(p, "read past the end");
        std::memcpy(data, s->bytes + s->at, n);
        s->at += n;
    });
    png_read_info(png, info);
    if (png_get_color_type(png, info) == PNG_COLOR_TYPE_PALETTE) {
        png_set_palette_to_rgb(png);
        if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
    }
    png_read_update_info(png, info);
    d.width = png_get_image_width(png, info);
    d.height = png_get_image_height(png, info);
    d.channels = png_get_channels(png, info);
    d.bitDepth = png_get_bit_depth(png, info);
    const std::size_t rowBytes = png_get_rowbytes(png, info);
    d.pixels.resize(rowBytes * d.height);
    std::vector<png_bytep> pointers(d.height);
    for (std::uint32_t y = 0; y < d.height; ++y) pointers[y] = d.pixels.data() + y * rowBytes;
    png_read_image(png, pointers.data());
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return d;
}

inline Decoded read(const std::vector<std::uint8_t>& file) {
    return read(file.data(), file.size());
}

}  // namespace pngpeer
