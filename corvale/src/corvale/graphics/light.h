#pragma once
// Light: an entity that lights the 3D scene. The light groups of the world
// find it by its class (a light is hidden and casts no shadow, but it is a
// member of the light groups, and of the spatial groups on layer 1).
//
// Its shadow map is made on the first request when shadows are enabled, of the
// kind its type asks for at that moment, owned by the light and kept from then
// on (a later change of type does not remake it). Making one needs the OpenGL
// context.

#include <corvale/graphics/entity.h>

#include <ostrel/image/color.h>
#include <ostrel/math/matrix.h>

#include <cstdint>

namespace corvale {

class ShadowMap;

enum class ShadowMapKind { perspective, cascaded, dualParaboloid };

class Light : public Entity {
public:
    // Types: 1 and 2 area lights, 3 the sun, 4 a spot light.
    static constexpr std::int32_t areaType = 1;
    static constexpr std::int32_t areaType2 = 2;
    static constexpr std::int32_t sunType = 3;
    static constexpr std::int32_t spotType = 4;

    explicit Light(ostrel::Owner* owner);

    // Lights with it clear are skipped by every light pass.
    bool shining = true;
    ostrel::Color4f color{1.0f, 1.0f, 1.0f, 1.0f};
    // The fields named `reserved…` and the shadow parameters are read by the
    // deferred light passes and shaders, which give them their meaning.
    float reservedFloat0 = 0.0f;
    float volumeRadius = 1.0f;
    std::int32_t reservedInt0 = 0;
    float reservedFloat1 = 1.0f;
    float energy = 1.0f;
    float spotAngle = 30.0f;  // degrees; the perspective shadow map's field of view is twice this
    float secondAngle = 15.0f;
    std::int32_t type = areaType;
    bool shadowsEnabled = false;
    // One deferred light pass draws only lights that have it.
    bool scatteringEnabled = false;
    float shadowParam0 = 0.05f;
    float shadowParam1 = 0.5f;
    std::int32_t shadowParam2 = 20;
    float shadowParam3 = 0.2f;
    bool reservedSwitch = false;
    ShadowMap* cachedShadowMap = nullptr;
    float reservedFloat2 = 1.0f;
    float reservedFloat3 = 1.0f;
    ostrel::Matrix4x4f volume = ostrel::Matrix4x4f::identity();

    // The kind of map this light's type calls for.
    ShadowMapKind shadowMapKind() const;
    // The cached map; made (and kept) on the first call with shadows enabled;
    // null without shadows.
    virtual ShadowMap* shadowMap();
    // volume := translation(positionAbsolute) × scale(volumeRadius).
    virtual void updateVolume();
};

}  // namespace corvale
