#pragma once
// Reading drawn text back: the whole default framebuffer of the test context,
// the box of its ink (pixels that differ from the background) in window
// coordinates (origin top left, rows downwards), and the matrices of a pixel
// overlay of the test window.

#include <corvale/core/gl_loader.h>

#include <ostrel/math/matrix.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "support/gl_context.h"

namespace corvale::testsupport {

// Rows from the top, inclusive bounds; empty when left > right.
struct InkBox {
    int left = 1 << 20;
    int top = 1 << 20;
    int right = -1;
    int bottom = -1;
    bool empty() const { return right < left; }
};

class FramePixels {
public:
    static constexpr int width = GlContext::width;
    static constexpr int height = GlContext::height;

    static FramePixels read() {
        FramePixels frame;
        gl.glPixelStorei(GL_PACK_ALIGNMENT, 1);
        gl.glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, frame.rgba_.data());
        return frame;
    }

    // The pixel at column x, row y from the top.
    std::array<std::uint8_t, 4> at(int x, int y) const {
        const std::size_t i = (static_cast<std::size_t>(height - 1 - y) * width + x) * 4;
        return {rgba_[i], rgba_[i + 1], rgba_[i + 2], rgba_[i + 3]};
    }

    bool isInk(int x, int y, std::array<std::uint8_t, 3> background) const {
        const auto p = at(x, y);
        return p[0] != background[0] || p[1] != background[1] || p[2] != background[2];
    }

    InkBox inkBox(std::array<std::uint8_t, 3> background = {0, 0, 0}) const {
        InkBox box;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if (isInk(x, y, background)) {
                    box.left = std::min(box.left, x);
                    box.right = std::max(box.right, x);
                    box.top = std::min(box.top, y);
                    box.bottom = std::max(box.bottom, y);
                }
        return box;
    }

    // Over a black background: every pixel is black or a shade of the colour
    // (channels that are 0 in it stay 0).
    bool inkIsOnly(std::uint8_t r, std::uint8_t g, std::uint8_t b) const {
        const std::uint8_t colour[3] = {r, g, b};
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                for (int c = 0; c < 3; ++c)
                    if (colour[c] == 0 && at(x, y)[c] != 0) return false;
        return true;
    }

    int maxChannel(int channel) const {
        int best = 0;
        for (std::size_t i = 0; i < rgba_.size(); i += 4) best = std::max<int>(best, rgba_[i + channel]);
        return best;
    }

private:
    std::vector<std::uint8_t> rgba_ = std::vector<std::uint8_t>(width * height * 4);
};

// Window pixels to clip space: origin top left, y downwards.
inline ostrel::Matrix4x4f pixelProjection() {
    const float w = FramePixels::width, h = FramePixels::height;
    return ostrel::Matrix4x4f(2 / w, 0.0f, 0.0f, -1.0f,  //
                              0.0f, -2 / h, 0.0f, 1.0f,  //
                              0.0f, 0.0f, -1.0f, 0.0f,   //
                              0.0f, 0.0f, 0.0f, 1.0f);
}

inline ostrel::Matrix4x4f translation(float x, float y) {
    return ostrel::Matrix4x4f(1.0f, 0.0f, 0.0f, x,     //
                              0.0f, 1.0f, 0.0f, y,     //
                              0.0f, 0.0f, 1.0f, 0.0f,  //
                              0.0f, 0.0f, 0.0f, 1.0f);
}

}  // namespace corvale::testsupport
