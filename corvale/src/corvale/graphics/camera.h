#pragma once
// Camera: an entity that gives a render view its view and projection
// matrices. It is never drawn (hidden, casts no shadow).

#include <corvale/graphics/entity.h>

#include <ostrel/math/matrix.h>

namespace corvale {

class Camera : public Entity {
public:
    explicit Camera(ostrel::Owner* owner);

    float fov = 60.0f;  // vertical, degrees
    float zNear = 0.01f;
    float zFar = 1000.0f;

    // The inverse of the camera's world matrix.
    virtual ostrel::Matrix4x4f viewMatrix() const { return invAbsoluteTransformation; }
    virtual ostrel::Matrix4x4f invViewMatrix() const { return absoluteTransformation; }
    // Right-handed OpenGL perspective of fov, aspect, zNear and zFar.
    virtual ostrel::Matrix4x4f projectionMatrix(float aspect) const;
};

}  // namespace corvale
