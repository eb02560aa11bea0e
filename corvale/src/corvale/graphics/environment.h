#pragma once
// Environment: the scene-wide settings that the renderers read: the
// background colour the 2D pass clears to, ambient light, fog, the sun, and
// the terrain material. Every scene owns one. The ambient maps and the sun are
// plain pointers: a texture or light named here is deleted only after the
// environment, or once the field is cleared.

#include <ostrel/image/color.h>
#include <ostrel/memory/owner.h>

namespace corvale {

class Light;
class TerrainMaterial;
class Texture;

class Environment : public ostrel::Owner {
public:
    // Makes the terrain material, owned by the environment.
    explicit Environment(ostrel::Owner* owner);

    ostrel::Color4f backgroundColor{0.0f, 0.0f, 0.0f, 1.0f};
    ostrel::Color4f ambientColor{0.5f, 0.5f, 0.5f, 1.0f};
    Texture* ambientMap = nullptr;
    // The deferred environment shader's and the forward shader's second ambient texture.
    Texture* secondAmbientMap = nullptr;
    float ambientEnergy = 1.0f;
    ostrel::Color4f fogColor{0.0f, 0.0f, 0.0f, 1.0f};
    float fogStart = 0.0f;
    float fogEnd = 100.0f;
    Light* sun = nullptr;
    TerrainMaterial* terrainMaterial = nullptr;
};

}  // namespace corvale
