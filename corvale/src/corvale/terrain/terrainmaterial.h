#pragma once
// TerrainMaterial: a material with a list of layer materials that the terrain
// pass blends together. Every Environment makes one. The layers are owned by
// the terrain material; the list only refers to them.

#include <corvale/graphics/material.h>

#include <ostrel/container/array.h>

namespace corvale {

class TerrainMaterial : public Material {
public:
    // Alpha-test threshold 0.
    explicit TerrainMaterial(ostrel::Owner* owner);

    ostrel::Array<Material*> layers;

    // A new layer material owned by this one, with this material's alpha-test
    // threshold, appended to layers.
    virtual Material* addLayer();
};

}  // namespace corvale
