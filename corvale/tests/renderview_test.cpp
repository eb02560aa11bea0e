/*
 * Tests for RenderView. They cover how the projection matrix follows the integer projection mode,
 * the view size and orthoScale, and how view matrices, depth range and position fall back to
 * defaults without a camera or come from an attached camera. They also check that renderer and
 * stereo views drop a camera deleted by its owner, and which actions change the motion-history
 * key.
 */
#include <corvale/graphics/camera.h>
#include <corvale/render/renderer.h>
#include <corvale/render/stereo.h>
#include <corvale/render/view.h>

#include <ostrel/math/transformation.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>

#include "support/render_host.h"

namespace corvale {
namespace {

using ostrel::Matrix4x4f;
using ostrel::Vector4f;

// Maps a view-space point to normalized device coordinates by dividing by w. For the orthographic
// modes w stays 1, so the division changes nothing there.
Vector4f clip(const Matrix4x4f& projection, float x, float y, float z) {
    const Vector4f c = projection.transform(Vector4f(x, y, z, 1.0f));
    return Vector4f(c.x / c.w, c.y / c.w, c.z / c.w, 1.0f);
}

// The pixel mode maps (0,0) to (-1,1) and (800,600) to (1,-1), so y grows downward on screen.
TEST(RenderViewTest, PixelProjectionPutsTheOriginTopLeft) {
    RenderView view(0, 0, 800, 600, nullptr);
    view.projectionMode = RenderView::orthographicPixels;
    const Matrix4x4f p = view.projectionMatrix();
    const Vector4f topLeft = clip(p, 0.0f, 0.0f, 0.0f);
    const Vector4f bottomRight = clip(p, 800.0f, 600.0f, 0.0f);
    EXPECT_FLOAT_EQ(topLeft.x, -1.0f);
    EXPECT_FLOAT_EQ(topLeft.y, 1.0f);
    EXPECT_FLOAT_EQ(bottomRight.x, 1.0f);
    EXPECT_FLOAT_EQ(bottomRight.y, -1.0f);
    // View-space depths 0 .. -far are inside; a positive z is outside.
    EXPECT_FLOAT_EQ(clip(p, 0, 0, 0.0f).z, -1.0f);
    // A depth of -1000 lands exactly on +1 because the pixel projection's far plane is 1000, the
    // same value as the default zFar.
    EXPECT_FLOAT_EQ(clip(p, 0, 0, -1000.0f).z, 1.0f);
    EXPECT_LT(clip(p, 0, 0, 1.0f).z, -1.0f);
}

TEST(RenderViewTest, ProjectionModes) {
    RenderView view(0, 0, 810, 450, nullptr);
    // The aspect ratio is already computed by the constructor: 810 / 450 = 1.8.
    EXPECT_FLOAT_EQ(view.aspectRatio, 1.8f);
    const float aspect = 810.0f / 450.0f;
    struct Case {
        std::int32_t mode;
        Matrix4x4f expected;
    };
    // With orthoScale 2, mode 1 spans ±2 vertically and ±2 × 1.8 = ±3.6 horizontally, with depth
    // from -500 to 500.
    view.orthoScale = 2.0f;
    // Mode 0 is a 60° perspective with the default near 0.01 and far 1000. Mode 2 is the pixel
    // ortho with top 0 and bottom 450. Modes 3 and -1, outside that set, give identity.
    const Case cases[] = {
        {0, ostrel::transformation::perspectiveMatrix(60.0f, aspect, 0.01f, 1000.0f)},
        {1, ostrel::transformation::orthoMatrix(-2.0f * aspect, 2.0f * aspect, -2.0f, 2.0f, -500.0f, 500.0f)},
        {2, ostrel::transformation::orthoMatrix(0.0f, 810.0f, 450.0f, 0.0f, 0.0f, 1000.0f)},
        {3, Matrix4x4f::identity()},
        {-1, Matrix4x4f::identity()},
    };
    for (const Case& c : cases) {
        view.projectionMode = c.mode;
        // Elements are compared exactly, so the view must build the same matrix as these calls;
        // streaming the mode labels a failing case.
        EXPECT_EQ(view.projectionMatrix().elements, c.expected.elements) << c.mode;
    }
}

TEST(RenderViewTest, WithoutACameraTheDefaultsHold) {
    // Without a camera, the view reports identity matrices, the default 0.01 to 1000 range and the
    // origin, whatever its own x and y.
    RenderView view(3, 4, 100, 50, nullptr);
    EXPECT_EQ(view.viewMatrix().elements, Matrix4x4f::identity().elements);
    EXPECT_EQ(view.invViewMatrix().elements, Matrix4x4f::identity().elements);
    EXPECT_FLOAT_EQ(view.zNear(), 0.01f);
    EXPECT_FLOAT_EQ(view.zFar(), 1000.0f);
    EXPECT_EQ(view.cameraPosition(), ostrel::Vector3f(0.0f, 0.0f, 0.0f));
    // setPosition only moves the rectangle and accepts negative coordinates.
    view.setPosition(-1, 2);
    EXPECT_EQ(view.x, -1);
    EXPECT_EQ(view.y, 2);
}

TEST(RenderViewTest, ACameraGivesItsMatricesAndRange) {
    Camera camera(nullptr);
    camera.position = ostrel::Vector3f(1.0f, 2.0f, 3.0f);
    camera.zFar = 50.0f;
    camera.fov = 90.0f;
    // updateTransformation must run before the checks so the camera's absolute transformations
    // include the new position.
    camera.updateTransformation();
    RenderView view(0, 0, 100, 100, nullptr);
    view.camera = &camera;
    // The view matrix is the camera's inverse absolute transformation, and the inverse view matrix
    // is its absolute transformation.
    EXPECT_EQ(view.viewMatrix().elements, camera.invAbsoluteTransformation.elements);
    EXPECT_EQ(view.invViewMatrix().elements, camera.absoluteTransformation.elements);
    EXPECT_EQ(view.cameraPosition(), ostrel::Vector3f(1.0f, 2.0f, 3.0f));
    EXPECT_FLOAT_EQ(view.zFar(), 50.0f);
    // The 100 × 100 view gives aspect 1; the camera supplies fov 90 and zFar 50, while near stays
    // 0.01.
    EXPECT_EQ(view.projectionMatrix().elements,
              ostrel::transformation::perspectiveMatrix(90.0f, 1.0f, 0.01f, 50.0f).elements);
}

// The camera deleted while a view names it (the scene a switch released took
// it along): the view reads it no more and falls back to no camera.
TEST(RenderViewTest, ACameraDeletedWhileAViewNamesItLeavesTheViewWithoutOne) {
    testsupport::SizedHost host(100, 100);
    ostrel::Owner root(nullptr);
    auto* renderer = new Renderer(&host, &root);
    auto* stereo = new StereoRenderer(&host, &root);
    auto* camera = new Camera(&root);
    camera->position = ostrel::Vector3f(1.0f, 2.0f, 3.0f);
    camera->updateTransformation();
    renderer->setActiveCamera(camera);
    stereo->setLeftEyeCamera(camera);
    stereo->setRightEyeCamera(camera);
    EXPECT_EQ(renderer->view->cameraPosition(), ostrel::Vector3f(1.0f, 2.0f, 3.0f));
    // Deleting through the owner must clear the camera from the renderer's view and from both
    // stereo eye views.
    root.deleteOwnedObject(camera);
    for (RenderView* view : {renderer->view, stereo->leftView, stereo->rightView}) {
        EXPECT_EQ(view->camera, nullptr);
        EXPECT_EQ(view->viewMatrix().elements, Matrix4x4f::identity().elements);
        EXPECT_FLOAT_EQ(view->zFar(), RenderView::defaultZFar);
    }
    EXPECT_EQ(renderer->activeCamera(), nullptr);
    // A new camera is followed the same way.
    auto* next = new Camera(&root);
    // A camera set after the first deletion is tracked the same way; deleting it clears the active
    // camera again.
    renderer->setActiveCamera(next);
    root.deleteOwnedObject(next);
    EXPECT_EQ(renderer->activeCamera(), nullptr);
}

// The key that tells the passes the camera's motion history was cut: it
// changes with another camera, a deleted camera and a teleport of the camera
// or of an ancestor, and with nothing else.
TEST(RenderViewTest, TheMotionHistoryKeyChangesWhereTheCamerasHistoryIsCut) {
    const struct {
        const char* name;
        // Each action receives the renderer, the active camera, a second camera, the active
        // camera's parent rig and the owner of them all.
        std::function<void(Renderer&, Camera&, Camera& other, Entity& rig, ostrel::Owner&)> act;
        bool cuts;
    } cases[] = {
        {"the camera moves", [](Renderer&, Camera& c, Camera&, Entity&, ostrel::Owner&) {
             // Ordinary movement, even with updated transformations, keeps the history key.
             c.translate(1.0f, 0.0f, 0.0f);
             c.updateTransformation();
         }, false},
        {"the same camera is set again",
         [](Renderer& r, Camera& c, Camera&, Entity&, ostrel::Owner&) { r.setActiveCamera(&c); }, false},
        {"another camera", [](Renderer& r, Camera&, Camera& o, Entity&, ostrel::Owner&) { r.setActiveCamera(&o); },
         true},
        {"no camera", [](Renderer& r, Camera&, Camera&, Entity&, ostrel::Owner&) { r.setActiveCamera(nullptr); },
         true},
        {"the camera deleted",
         [](Renderer&, Camera& c, Camera&, Entity&, ostrel::Owner& root) { root.deleteOwnedObject(&c); }, true},
        {"the camera teleports", [](Renderer&, Camera& c, Camera&, Entity&, ostrel::Owner&) {
             c.teleport(ostrel::Vector3f(5.0f, 0.0f, 0.0f));
         }, true},
        {"the camera's previous matrices saved",
         [](Renderer&, Camera& c, Camera&, Entity&, ostrel::Owner&) { c.savePreviousTransformation(); }, true},
        {"the camera's rig teleports", [](Renderer&, Camera&, Camera&, Entity& rig, ostrel::Owner&) {
             // Teleporting an ancestor cuts the history because the camera's absolute motion jumps
             // with it.
             rig.teleport(ostrel::Vector3f(5.0f, 0.0f, 0.0f));
         }, true},
        {"a camera not shown teleports", [](Renderer&, Camera&, Camera& o, Entity&, ostrel::Owner&) {
             // Teleporting a camera that is not active leaves the active view's key alone.
             o.teleport(ostrel::Vector3f(5.0f, 0.0f, 0.0f));
         }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case builds its own host, owner and renderer so that no action leaks into the next
        // case.
        testsupport::SizedHost host(100, 100);
        ostrel::Owner root(nullptr);
        auto* renderer = new Renderer(&host, &root);
        auto* rig = new Entity(&root);
        auto* camera = new Camera(&root);
        auto* other = new Camera(&root);
        // The camera is parented to the rig before it becomes active, so the rig case acts on an
        // ancestor of the active camera.
        camera->setParent(rig);
        renderer->setActiveCamera(camera);
        const std::uint64_t before = renderer->view->motionHistoryKey();
        c.act(*renderer, *camera, *other, *rig, root);
        // Only whether the key changed is checked, not its new value.
        EXPECT_EQ(renderer->view->motionHistoryKey() != before, c.cuts);
    }
}

TEST(RenderViewTest, AZeroHeightKeepsTheAspectRatio) {
    RenderView view(0, 0, 800, 400, nullptr);
    // With height 0, the aspect ratio keeps its previous 800 / 400 = 2 instead of dividing by
    // zero, while width and height still update.
    view.resize(300, 0);
    EXPECT_EQ(view.width, 300u);
    EXPECT_EQ(view.height, 0u);
    EXPECT_FLOAT_EQ(view.aspectRatio, 2.0f);
    // Modes 0 and 1 use the aspect ratio, so every element they produce must stay finite.
    for (std::int32_t mode : {0, 1}) {
        view.projectionMode = mode;
        for (float e : view.projectionMatrix().elements) EXPECT_TRUE(std::isfinite(e));
    }
}

}  // namespace
}  // namespace corvale
