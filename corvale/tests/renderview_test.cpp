#include <corvale/graphics/camera.h>
#include <corvale/render/renderer.h>
#include <corvale/render/stereo.h>
#include <corvale/render/view.h>

#include <ostrel/math/transformation.h>

#include <gtest/gtest.h>

#include <cmath>

#include "support/render_host.h"

namespace corvale {
namespace {

using ostrel::Matrix4x4f;
using ostrel::Vector4f;

Vector4f clip(const Matrix4x4f& projection, float x, float y, float z) {
    const Vector4f c = projection.transform(Vector4f(x, y, z, 1.0f));
    return Vector4f(c.x / c.w, c.y / c.w, c.z / c.w, 1.0f);
}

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
    EXPECT_FLOAT_EQ(clip(p, 0, 0, -1000.0f).z, 1.0f);
    EXPECT_LT(clip(p, 0, 0, 1.0f).z, -1.0f);
}

TEST(RenderViewTest, ProjectionModes) {
    RenderView view(0, 0, 810, 450, nullptr);
    EXPECT_FLOAT_EQ(view.aspectRatio, 1.8f);
    const float aspect = 810.0f / 450.0f;
    struct Case {
        std::int32_t mode;
        Matrix4x4f expected;
    };
    view.orthoScale = 2.0f;
    const Case cases[] = {
        {0, ostrel::transformation::perspectiveMatrix(60.0f, aspect, 0.01f, 1000.0f)},
        {1, ostrel::transformation::orthoMatrix(-2.0f * aspect, 2.0f * aspect, -2.0f, 2.0f, -500.0f, 500.0f)},
        {2, ostrel::transformation::orthoMatrix(0.0f, 810.0f, 450.0f, 0.0f, 0.0f, 1000.0f)},
        {3, Matrix4x4f::identity()},
        {-1, Matrix4x4f::identity()},
    };
    for (const Case& c : cases) {
        view.projectionMode = c.mode;
        EXPECT_EQ(view.projectionMatrix().elements, c.expected.elements) << c.mode;
    }
}

TEST(RenderViewTest, WithoutACameraTheDefaultsHold) {
    RenderView view(3, 4, 100, 50, nullptr);
    EXPECT_EQ(view.viewMatrix().elements, Matrix4x4f::identity().elements);
    EXPECT_EQ(view.invViewMatrix().elements, Matrix4x4f::identity().elements);
    EXPECT_FLOAT_EQ(view.zNear(), 0.01f);
    EXPECT_FLOAT_EQ(view.zFar(), 1000.0f);
    EXPECT_EQ(view.cameraPosition(), ostrel::Vector3f(0.0f, 0.0f, 0.0f));
    view.setPosition(-1, 2);
    EXPECT_EQ(view.x, -1);
    EXPECT_EQ(view.y, 2);
}

TEST(RenderViewTest, ACameraGivesItsMatricesAndRange) {
    Camera camera(nullptr);
    camera.position = ostrel::Vector3f(1.0f, 2.0f, 3.0f);
    camera.zFar = 50.0f;
    camera.fov = 90.0f;
    camera.updateTransformation();
    RenderView view(0, 0, 100, 100, nullptr);
    view.camera = &camera;
    EXPECT_EQ(view.viewMatrix().elements, camera.invAbsoluteTransformation.elements);
    EXPECT_EQ(view.invViewMatrix().elements, camera.absoluteTransformation.elements);
    EXPECT_EQ(view.cameraPosition(), ostrel::Vector3f(1.0f, 2.0f, 3.0f));
    EXPECT_FLOAT_EQ(view.zFar(), 50.0f);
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
    root.deleteOwnedObject(camera);
    for (RenderView* view : {renderer->view, stereo->leftView, stereo->rightView}) {
        EXPECT_EQ(view->camera, nullptr);
        EXPECT_EQ(view->viewMatrix().elements, Matrix4x4f::identity().elements);
        EXPECT_FLOAT_EQ(view->zFar(), RenderView::defaultZFar);
    }
    EXPECT_EQ(renderer->activeCamera(), nullptr);
    // A new camera is followed the same way.
    auto* next = new Camera(&root);
    renderer->setActiveCamera(next);
    root.deleteOwnedObject(next);
    EXPECT_EQ(renderer->activeCamera(), nullptr);
}

TEST(RenderViewTest, AZeroHeightKeepsTheAspectRatio) {
    RenderView view(0, 0, 800, 400, nullptr);
    view.resize(300, 0);
    EXPECT_EQ(view.width, 300u);
    EXPECT_EQ(view.height, 0u);
    EXPECT_FLOAT_EQ(view.aspectRatio, 2.0f);
    for (std::int32_t mode : {0, 1}) {
        view.projectionMode = mode;
        for (float e : view.projectionMatrix().elements) EXPECT_TRUE(std::isfinite(e));
    }
}

}  // namespace
}  // namespace corvale
