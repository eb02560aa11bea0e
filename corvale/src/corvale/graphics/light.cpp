#include <corvale/graphics/light.h>

#include <ostrel/math/transformation.h>

namespace corvale {

Light::Light(ostrel::Owner* owner) : Entity(owner) {
    visible = false;
    castShadow = false;
}

ShadowMapKind Light::shadowMapKind() const {
    if (type == spotType) return ShadowMapKind::perspective;
    if (type == sunType) return ShadowMapKind::cascaded;
    return ShadowMapKind::dualParaboloid;
}

ShadowMap* Light::shadowMap() {
    if (cachedShadowMap == nullptr && shadowsEnabled && shadowMapFactory != nullptr) {
        cachedShadowMap = shadowMapFactory(*this, shadowMapKind());
    }
    return cachedShadowMap;
}

void Light::updateVolume() {
    volume = ostrel::transformation::translationMatrix(positionAbsolute()) *
             ostrel::transformation::scaleMatrix(ostrel::Vector3f(volumeRadius, volumeRadius, volumeRadius));
}

}  // namespace corvale
