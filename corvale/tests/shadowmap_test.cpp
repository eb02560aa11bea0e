#include <corvale/graphics/entity.h>
#include <corvale/graphics/shadowmap.h>

#include <ostrel/math/transformation.h>

#include <gtest/gtest.h>

#include <cmath>

namespace corvale {
namespace {

using ostrel::Matrix4x4f;
using ostrel::Vector3f;
using ostrel::Vector4f;

TEST(CascadedShadowMap, CascadeCentresSitAheadOfTheCameraSnappedTowardsZero) {
    // Steps at 2048 texels: 10/2048×5 = 25/1024, 30/2048×10 = 75/512, 400/2048×100 = 625/32.
    const Vector3f ahead(0.0f, 0.0f, -1.0f);
    struct Case {
        int cascade;
        float size;
        Vector3f position;
        Vector3f forward;
        Vector3f expected;
    };
    const Case cases[] = {
        // From the origin down −Z, before snapping: −3.8, −15 and −200.
        {0, 10.0f, {0.0f, 0.0f, 0.0f}, ahead, {0.0f, 0.0f, -155.0f * 25.0f / 1024.0f}},
        {1, 30.0f, {0.0f, 0.0f, 0.0f}, ahead, {0.0f, 0.0f, -102.0f * 75.0f / 512.0f}},
        {2, 400.0f, {0.0f, 0.0f, 0.0f}, ahead, {0.0f, 0.0f, -10.0f * 625.0f / 32.0f}},
        // Positive and negative coordinates both move towards zero.
        {0,
         10.0f,
         {0.03f, -0.03f, 0.0f},
         ahead,
         {25.0f / 1024.0f, -25.0f / 1024.0f, -155.0f * 25.0f / 1024.0f}},
        {2, 400.0f, {-30.0f, 45.0f, 1000.0f}, {1.0f, 0.0f, 0.0f}, {156.25f, 39.0625f, 996.09375f}},
        // Exact multiples stay.
        {1, 30.0f, {75.0f / 512.0f, 0.0f, 15.0f}, ahead, {75.0f / 512.0f, 0.0f, 0.0f}},
    };
    for (const Case& c : cases) {
        const Vector3f centre =
            CascadedShadowMap::cascadeCentre(c.cascade, c.size, 2048, c.position, c.forward);
        for (int k = 0; k < 3; ++k)
            EXPECT_FLOAT_EQ(centre[k], c.expected[k]) << "cascade " << c.cascade << " axis " << k;
    }
}

TEST(CascadedShadowMap, SnappedCentresMoveInWholeStepsAsTheCameraMoves) {
    const float size = 30.0f;
    const float step = size / 512.0f * 10.0f;  // at 512 texels
    Vector3f last = CascadedShadowMap::cascadeCentre(1, size, 512, Vector3f(-2.0f, 0.0f, 0.0f),
                                                     Vector3f(0.0f, 0.0f, -1.0f));
    int jumps = 0;
    for (int i = 1; i <= 400; ++i) {
        // Along x, through zero, in steps much smaller than the grid.
        const Vector3f position(-2.0f + 0.01f * static_cast<float>(i), 0.0f, 0.0f);
        const Vector3f centre =
            CascadedShadowMap::cascadeCentre(1, size, 512, position, Vector3f(0.0f, 0.0f, -1.0f));
        const float multiple = centre.x / step;
        EXPECT_NEAR(multiple, std::round(multiple), 1e-3f) << position.x;
        EXPECT_LT(std::fabs(centre.x - position.x), step) << position.x;
        if (centre.x != last.x) {
            ++jumps;
            EXPECT_NEAR(std::fabs(centre.x - last.x), step, 1e-4f) << position.x;
        }
        last = centre;
    }
    // From −2 to 2 over a grid of 30/512×10 ≈ 0.586: −1.76 … 1.76, where the
    // cell at zero is twice as wide (both neighbours snap to it).
    EXPECT_EQ(jumps, 6);
}

Vector4f apply(const Matrix4x4f& m, const Vector3f& p) {
    return m.transform(Vector4f(p.x, p.y, p.z, 1.0f));
}

TEST(ShadowArea, StartsWithItsBiasAndProjectionAndIdentityElsewhere) {
    ShadowArea area(10.0f, -100.0f, 100.0f);
    EXPECT_EQ(area.projectionSize, 10.0f);
    EXPECT_EQ(area.zStart, -100.0f);
    EXPECT_EQ(area.zEnd, 100.0f);
    EXPECT_EQ(area.projectionMatrix.elements,
              ostrel::transformation::orthoMatrix(-5.0f, 5.0f, -5.0f, 5.0f, -100.0f, 100.0f).elements);
    // The bias takes clip corners −1 and 1 to 0 and 1.
    const Vector4f low = area.biasMatrix.transform(Vector4f(-1.0f, -1.0f, -1.0f, 1.0f));
    const Vector4f high = area.biasMatrix.transform(Vector4f(1.0f, 1.0f, 1.0f, 1.0f));
    EXPECT_EQ(low, Vector4f(0.0f, 0.0f, 0.0f, 1.0f));
    EXPECT_EQ(high, Vector4f(1.0f, 1.0f, 1.0f, 1.0f));
    for (const Matrix4x4f* m : {&area.shadowMatrix, &area.viewMatrix, &area.invViewMatrix})
        EXPECT_EQ(m->elements, Matrix4x4f::identity().elements);
    EXPECT_EQ(area.centre, Vector3f(0.0f, 0.0f, 0.0f));
}

TEST(ShadowArea, ShadowMatrixTakesCameraViewPointsIntoTheLightsTextureSpace) {
    Entity light(nullptr);
    light.pitch(-60.0f);
    light.turn(25.0f);
    light.position = Vector3f(100.0f, 50.0f, 0.0f);  // ignored: the cascade centre places it
    light.update({});
    Entity camera(nullptr);
    camera.position = Vector3f(3.0f, 2.0f, -7.0f);
    camera.turn(-40.0f);
    camera.update({});

    ShadowArea area(20.0f, -50.0f, 50.0f);
    area.centre = Vector3f(1.0f, 0.0f, -4.0f);
    area.update(light, camera);
    const Matrix4x4f product = area.viewMatrix * area.invViewMatrix;
    for (std::size_t k = 0; k < 16; ++k) EXPECT_NEAR(product[k], Matrix4x4f::identity()[k], 1e-5f);

    // World points given as the camera sees them (its view space).
    const Matrix4x4f toCameraView = camera.invAbsoluteTransformation;
    const Vector3f lightRight = light.rightAbsolute().normalized();
    const Vector3f lightUp = light.upAbsolute().normalized();
    const Vector3f lightBack = light.directionAbsolute().normalized();
    struct Case {
        Vector3f world;
        Vector3f expected;  // s, t, depth in texture space
    } cases[] = {
        {area.centre, {0.5f, 0.5f, 0.5f}},
        {area.centre + lightRight * 10.0f, {1.0f, 0.5f, 0.5f}},
        {area.centre - lightUp * 10.0f, {0.5f, 0.0f, 0.5f}},
        // 25 units in front of the light (down its −Z) is halfway to the far plane.
        {area.centre - lightBack * 25.0f + lightRight * 5.0f, {0.75f, 0.5f, 0.75f}},
    };
    for (const Case& c : cases) {
        const Vector4f inView = apply(toCameraView, c.world);
        const Vector4f s = area.shadowMatrix.transform(inView);
        EXPECT_NEAR(s.w, 1.0f, 1e-6f);
        EXPECT_NEAR(s.x, c.expected.x, 1e-4f);
        EXPECT_NEAR(s.y, c.expected.y, 1e-4f);
        EXPECT_NEAR(s.z, c.expected.z, 1e-4f);
    }
}

}  // namespace
}  // namespace corvale
