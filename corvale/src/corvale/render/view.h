#pragma once
// RenderView: the viewport rectangle, the camera and the kind of projection.
//
// Projection modes: 0 perspective; 1 orthographic centred on the view
// (orthoScale high, orthoScale × aspect wide); 2 orthographic in pixels, one
// unit one pixel, origin at the top-left corner, y growing downwards; any other
// mode gives the identity. Without a camera the view matrices are the identity,
// the field of view 60 degrees, near 0.01 and far 1000.
//
// The view follows its camera (cameras are entities, which are Listed): a
// camera deleted while a view names it (with the scene a switch released, say)
// leaves `camera` null. Set it through setCamera (or the renderer's
// setActiveCamera); a camera written into the field directly is not followed.
//
// The passes keep the view matrix of the previous update to draw the camera's
// motion. What cuts that history, so that the next frame shows no camera
// motion: another camera (setCamera with a camera other than the current one,
// or the camera deleted), and teleport or savePreviousTransformation on the
// camera or on any of its ancestors (an origin shift that teleports the
// roots and the camera). motionHistoryKey changes with each of them.

#include <ostrel/math/matrix.h>
#include <ostrel/math/vector.h>
#include <ostrel/memory/listed.h>
#include <ostrel/memory/owner.h>

#include <cstdint>

namespace corvale {

class Camera;
class Entity;

class RenderView : public ostrel::Owner, public ostrel::ListHolder {
public:
    static constexpr std::int32_t perspective = 0;
    static constexpr std::int32_t orthographicCentred = 1;
    static constexpr std::int32_t orthographicPixels = 2;

    static constexpr float defaultFov = 60.0f;
    static constexpr float defaultZNear = 0.01f;
    static constexpr float defaultZFar = 1000.0f;

    RenderView(std::int32_t x, std::int32_t y, std::uint32_t width, std::uint32_t height,
               ostrel::Owner* owner);

    // Null once the camera is deleted.
    Camera* camera = nullptr;
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    float aspectRatio = 1.0f;
    std::int32_t projectionMode = perspective;
    float orthoScale = 1.0f;

    virtual ostrel::Matrix4x4f viewMatrix() const;
    virtual ostrel::Matrix4x4f invViewMatrix() const;
    virtual ostrel::Matrix4x4f projectionMatrix() const;
    virtual float zNear() const;
    virtual float zFar() const;
    virtual ostrel::Vector3f cameraPosition() const;
    virtual void setPosition(std::int32_t newX, std::int32_t newY);
    // Stores the size; aspectRatio := width / height. A height of 0 (a minimised
    // window) keeps the previous aspect ratio instead of dividing by zero.
    virtual void resize(std::uint32_t newWidth, std::uint32_t newHeight);
    void setCamera(Camera* newCamera);
    // Changes whenever the camera's motion history is cut (see above); equal
    // keys on two updates mean the camera moved continuously between them.
    std::uint64_t motionHistoryKey() const noexcept;

protected:
    void forgetListed(ostrel::Listed& object) override;

private:
    // The link is made with the camera as the class that names Listed among
    // its bases (see ListHolder); the camera it was made for is kept apart.
    Entity* followedEntity_ = nullptr;
    Camera* followedCamera_ = nullptr;
    // How many times the view was given another camera.
    std::uint32_t cameraChanges_ = 0;
};

}  // namespace corvale
