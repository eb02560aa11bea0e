/*
 * Gives a light its default switches, picks and lazily makes the shadow map for its type, and
 * builds its volume matrix.
 */
#include <corvale/graphics/light.h>

#include <corvale/graphics/shadowmap.h>

#include <ostrel/math/transformation.h>

namespace corvale {

Light::Light(ostrel::Owner* owner) : Entity(owner) {
    visible = false;
    castShadow = false;
}

ShadowMapKind Light::shadowMapKind() const {
    // Both area types and any unknown type value get a dual-paraboloid map.
    if (type == spotType) return ShadowMapKind::perspective;
    if (type == sunType) return ShadowMapKind::cascaded;
    return ShadowMapKind::dualParaboloid;
}

ShadowMap* Light::shadowMap() {
    // Once made, the map is returned even if shadowsEnabled has since been cleared.
    if (cachedShadowMap != nullptr || !shadowsEnabled) return cachedShadowMap;
    switch (shadowMapKind()) {
        case ShadowMapKind::perspective:
            cachedShadowMap = new PerspectiveShadowMap(this, this);
            break;
        case ShadowMapKind::cascaded:
            cachedShadowMap = new CascadedShadowMap(this, this);
            break;
        case ShadowMapKind::dualParaboloid:
            cachedShadowMap = new DualParaboloidShadowMap(this, this);
            break;
    }
    return cachedShadowMap;
}

void Light::updateVolume() {
    // Scale first, then translation: with radius 5 at position (2, 0, 0), the point (1, 0, 0) of
    // the unit volume maps to (7, 0, 0).
    volume = ostrel::transformation::translationMatrix(positionAbsolute()) *
             ostrel::transformation::scaleMatrix(ostrel::Vector3f(volumeRadius, volumeRadius, volumeRadius));
}

}  // namespace corvale
