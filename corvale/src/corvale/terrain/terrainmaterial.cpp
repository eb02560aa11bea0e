/*
 * Creates the terrain material with alpha testing off and hands out layer materials that inherit
 * its threshold.
 */
#include <corvale/terrain/terrainmaterial.h>

namespace corvale {

TerrainMaterial::TerrainMaterial(ostrel::Owner* owner) : Material(owner) {
    alphaTestThreshold = 0.0f;
}

Material* TerrainMaterial::addLayer() {
    auto* layer = new Material(this);
    layer->alphaTestThreshold = alphaTestThreshold;
    layers.append(layer);
    return layer;
}

}  // namespace corvale
