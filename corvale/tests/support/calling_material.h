#pragma once
// A material that runs a call (once) when it is bound: for tests of what a
// bind made during a draw may delete.

#include <corvale/graphics/material.h>

#include <functional>
#include <utility>

namespace corvale::testsupport {

class CallingMaterial : public Material {
public:
    using Material::Material;
    void bind(GraphicsState* state) override {
        Material::bind(state);
        if (onBind) std::exchange(onBind, nullptr)();
    }
    std::function<void()> onBind;
};

}  // namespace corvale::testsupport
