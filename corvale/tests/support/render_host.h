#pragma once
// A render host of a fixed size for renderer tests: no window, no event
// manager, a pixel ratio of 1.

#include <corvale/render/pipeline.h>

#include <cstdint>

namespace corvale::testsupport {

struct SizedHost final : RenderHost {
    SizedHost(std::uint32_t w, std::uint32_t h) : width(w), height(h) {}

    std::uint32_t width;
    std::uint32_t height;

    std::uint32_t windowWidth() const override { return width; }
    std::uint32_t windowHeight() const override { return height; }
    float pixelRatio() const override { return 1.0f; }
    EventManager* eventManager() const override { return nullptr; }
};

}  // namespace corvale::testsupport
