// libjpeg-turbo as the JPEG peer of the tests and the benchmark: it encodes the
// generated fixtures and decodes them for comparison. Header-only so that the
// benchmark program can use it too.
#pragma once

#include <cstdio>
#include <csetjmp>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <jpeglib.h>

namespace ostrel::testing {

struct JpegEncodeOptions {
    int quality = 90;
    // Horizontal and vertical sampling factors of Y, Cb and Cr.
    int factors[3][2] = {{1, 1}, {1, 1}, {1, 1}};
    bool optimizeCoding = false;
    bool progressive = false;
    bool grey = false;
    int restartInterval = 0;
};

inline JpegEncodeOptions withSampling(int yh, int yv, int ch = 1, int cv = 1) {
    JpegEncodeOptions o;
    o.factors[0][0] = yh;
    o.factors[0][1] = yv;
    o.factors[1][0] = o.factors[2][0] = ch;
    o.factors[1][1] = o.factors[2][1] = cv;
    return o;
}

namespace detail {

struct JpegError {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

[[noreturn]] inline void jpegErrorExit(j_common_ptr info) {
    std::longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1);
}

inline void jpegSilence(j_common_ptr, int) {}

}  // namespace detail

// Encodes width × height RGB pixels (or grey pixels, the red channel, with
// options.grey); empty on failure.
inline std::vector<std::uint8_t> encodeJpeg(const std::vector<std::uint8_t>& rgb, int width, int height,
                                            const JpegEncodeOptions& options) {
    const int channels = options.grey ? 1 : 3;
    std::vector<std::uint8_t> input(static_cast<std::size_t>(width) * height * channels);
    for (std::size_t i = 0; i < static_cast<std::size_t>(width) * height; ++i) {
        for (int c = 0; c < channels; ++c) input[i * channels + c] = rgb[i * 3 + c];
    }
    std::vector<std::uint8_t> result;
    unsigned char* out = nullptr;
    unsigned long outSize = 0;
    jpeg_compress_struct info{};
    detail::JpegError error{};
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = detail::jpegErrorExit;
    if (setjmp(error.jump)) {
        jpeg_destroy_compress(&info);
        std::free(out);
        return result;
    }
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, &out, &outSize);
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    info.input_components = channels;
    info.in_color_space = options.grey ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, options.quality, TRUE);
    info.optimize_coding = options.optimizeCoding ? TRUE : FALSE;
    info.restart_interval = static_cast<unsigned>(options.restartInterval);
    if (!options.grey) {
        for (int c = 0; c < 3; ++c) {
            info.comp_info[c].h_samp_factor = options.factors[c][0];
            info.comp_info[c].v_samp_factor = options.factors[c][1];
        }
    }
    if (options.progressive) jpeg_simple_progression(&info);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = input.data() + static_cast<std::size_t>(info.next_scanline) * width * channels;
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    result.assign(out, out + outSize);
    std::free(out);
    return result;
}

struct JpegDecoded {
    bool ok = false;
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;
};

// Decodes to RGB with the accurate integer IDCT and chroma repeated (not
// interpolated), the choices closest to the reader under test.
inline JpegDecoded decodeJpeg(const std::uint8_t* data, std::size_t size) {
    JpegDecoded result;
    jpeg_decompress_struct info{};
    detail::JpegError error{};
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = detail::jpegErrorExit;
    error.manager.emit_message = detail::jpegSilence;
    if (setjmp(error.jump)) {
        jpeg_destroy_decompress(&info);
        result.ok = false;
        return result;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
    jpeg_read_header(&info, TRUE);
    info.out_color_space = JCS_RGB;
    info.dct_method = JDCT_ISLOW;
    info.do_fancy_upsampling = FALSE;
    jpeg_start_decompress(&info);
    result.width = static_cast<int>(info.output_width);
    result.height = static_cast<int>(info.output_height);
    result.rgb.resize(static_cast<std::size_t>(result.width) * result.height * 3);
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = result.rgb.data() + static_cast<std::size_t>(info.output_scanline) * result.width * 3;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    result.ok = true;
    return result;
}

// A deterministic test picture: smooth gradients, a fine stripe pattern and hard
// edges, so that both low and high frequencies carry energy.
inline std::vector<std::uint8_t> testPicture(int width, int height) {
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width) * height * 3);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = rgb.data() + (static_cast<std::size_t>(y) * width + x) * 3;
            p[0] = static_cast<std::uint8_t>(x * 255 / (width > 1 ? width - 1 : 1));
            p[1] = static_cast<std::uint8_t>((x * 7 + y * 3) & 255);
            p[2] = ((x / 5 + y / 3) % 2) ? 220 : 30;
            if ((x ^ y) & 16) p[1] = static_cast<std::uint8_t>(255 - p[1]);
        }
    }
    return rgb;
}

}  // namespace ostrel::testing
