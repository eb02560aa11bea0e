/*
 * Checks the defaults of a newly made environment, camera and light, and the matrices they derive
 * from position, turn and radius. The environment is made through ostrel::memory::New under an
 * owner and must list its terrain material as its single owned object. Camera and light are made
 * with a null parent and start hidden and casting no shadow. Each expected matrix is built with
 * the same ostrel::transformation helpers the test compares against.
 */
#include <corvale/graphics/environment.h>

#include <corvale/graphics/camera.h>
#include <corvale/graphics/light.h>
#include <corvale/terrain/terrainmaterial.h>

#include <ostrel/math/transformation.h>
#include <ostrel/memory/memory.h>

#include <gtest/gtest.h>

using namespace corvale;
using ostrel::Matrix4x4f;
using ostrel::Vector3f;

TEST(Environment, StartsWithOpaqueBlackAndOwnsItsTerrainMaterial) {
    ostrel::Owner owner(nullptr);
    auto* env = ostrel::memory::New<Environment>(&owner);
    EXPECT_EQ(env->backgroundColor.r, 0.0f);
    EXPECT_EQ(env->backgroundColor.a, 1.0f);
    EXPECT_EQ(env->ambientColor.g, 0.5f);
    EXPECT_EQ(env->fogEnd, 100.0f);
    EXPECT_EQ(env->sun, nullptr);
    ASSERT_NE(env->terrainMaterial, nullptr);
    // Exactly one owned object, and it must be the same pointer as terrainMaterial.
    ASSERT_EQ(env->ownedObjects().size(), 1u);
    EXPECT_EQ(env->ownedObjects()[0], env->terrainMaterial);
}

TEST(Camera, IsHiddenAndGivesItsViewAndProjection) {
    Camera camera(nullptr);
    EXPECT_FALSE(camera.visible);
    EXPECT_FALSE(camera.castShadow);
    // With the default position and no turn, both the view and the inverse view come out as the
    // identity.
    camera.update({});
    EXPECT_EQ(camera.viewMatrix().elements, Matrix4x4f::identity().elements);
    EXPECT_EQ(camera.invViewMatrix().elements, Matrix4x4f::identity().elements);
    // An aspect of 810/450 = 1.8 must give the same projection as a 60 degree perspective with
    // near 0.01 and far 1000.
    const float aspect = 810.0f / 450.0f;
    EXPECT_EQ(camera.projectionMatrix(aspect).elements,
              ostrel::transformation::perspectiveMatrix(60.0f, aspect, 0.01f, 1000.0f).elements);

    camera.position = Vector3f(1.0f, 2.0f, 3.0f);
    camera.turn(30.0f);
    camera.update({});
    // The inverse view equals the absolute transformation. Their product is checked within 1e-5
    // and not exactly, since the 30 degree turn leaves rounding error.
    EXPECT_EQ(camera.invViewMatrix().elements, camera.absoluteTransformation.elements);
    const Matrix4x4f product = camera.viewMatrix() * camera.invViewMatrix();
    for (std::size_t k = 0; k < 16; ++k) EXPECT_NEAR(product[k], Matrix4x4f::identity()[k], 1e-5f);
}

TEST(Light, IsHiddenAndAsksForTheShadowMapKindOfItsType) {
    Light light(nullptr);
    EXPECT_FALSE(light.visible);
    EXPECT_FALSE(light.castShadow);
    EXPECT_EQ(light.type, 1);
    EXPECT_EQ(light.spotAngle, 30.0f);
    EXPECT_EQ(light.shadowParam2, 20);

    // Expected shadow map kind for each type: types 1 and 2 give dual paraboloid, 3 cascaded and 4
    // perspective.
    struct Case {
        int type;
        ShadowMapKind kind;
    } cases[] = {{1, ShadowMapKind::dualParaboloid},
                 {2, ShadowMapKind::dualParaboloid},
                 {3, ShadowMapKind::cascaded},
                 {4, ShadowMapKind::perspective}};
    for (const Case& c : cases) {
        light.type = c.type;
        // Streaming the type names the failing case in the test output.
        EXPECT_EQ(light.shadowMapKind(), c.kind) << c.type;
    }
    // Without shadows there is no map (making one needs a context: the shadow
    // map tests make them).
    EXPECT_EQ(light.shadowMap(), nullptr);
}

TEST(Light, VolumeFollowsPositionAndRadius) {
    Light light(nullptr);
    light.position = Vector3f(1.0f, 2.0f, 3.0f);
    light.volumeRadius = 4.0f;
    light.update({});
    // The test calls update before updateVolume. It expects the volume to be a translation to the
    // position times a uniform scale by volumeRadius, here (1,2,3) and 4.
    light.updateVolume();
    const Matrix4x4f expected = ostrel::transformation::translationMatrix(Vector3f(1.0f, 2.0f, 3.0f)) *
                                ostrel::transformation::scaleMatrix(Vector3f(4.0f, 4.0f, 4.0f));
    EXPECT_EQ(light.volume.elements, expected.elements);
}
