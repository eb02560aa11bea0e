/*
 * Makes a camera entity that is neither drawn nor casts shadows, and builds its perspective
 * projection from fov, zNear, zFar and the aspect the caller passes.
 */
#include <corvale/graphics/camera.h>

#include <ostrel/math/transformation.h>

namespace corvale {

Camera::Camera(ostrel::Owner* owner) : Entity(owner) {
    visible = false;
    castShadow = false;
}

ostrel::Matrix4x4f Camera::projectionMatrix(float aspect) const {
    return ostrel::transformation::perspectiveMatrix(fov, aspect, zNear, zFar);
}

}  // namespace corvale
