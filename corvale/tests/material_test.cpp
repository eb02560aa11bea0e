/*
 * Tests for Material's transparency flag and texture-matrix setters, for TerrainMaterial's layer
 * creation, and for GraphicsState::reset. Each object is built standalone with a nullptr argument,
 * changed directly, and read back through its public fields.
 */
#include <corvale/graphics/material.h>
#include <corvale/graphics/state.h>
#include <corvale/terrain/terrainmaterial.h>

#include <gtest/gtest.h>

namespace corvale {
namespace {

// Opaque is the default. Both Transparent and Additive make isTransparent true, so the flag tracks
// the blend mode rather than a separate setting.
TEST(MaterialTest, TransparencyFollowsTheBlendMode) {
    Material material(nullptr);
    EXPECT_EQ(material.blendMode, BlendMode::Opaque);
    EXPECT_FALSE(material.isTransparent());
    material.blendMode = BlendMode::Transparent;
    EXPECT_TRUE(material.isTransparent());
    material.blendMode = BlendMode::Additive;
    EXPECT_TRUE(material.isTransparent());
}

TEST(MaterialTest, TextureSettersWriteTheMatrix) {
    Material material(nullptr);
    EXPECT_EQ(material.textureTransformation[0], 1.0f);
    // Scaling writes only the diagonal entries 0 and 4. The offset entries 6 and 7 keep their
    // zero.
    material.setTextureScale({2.0f, 3.0f});
    EXPECT_EQ(material.textureTransformation[0], 2.0f);
    EXPECT_EQ(material.textureTransformation[4], 3.0f);
    EXPECT_EQ(material.textureTransformation[6], 0.0f);
    EXPECT_EQ(material.textureTransformation[7], 0.0f);
    EXPECT_EQ(material.textureScale(), ostrel::Vector2f(2.0f, 3.0f));

    // The scale and the offset are written in one call. Scale (4, 5) goes to entries 0 and 4,
    // offset (0.25, 0.5) goes to entries 6 and 7, and entry 8 stays 1 so the matrix still applies
    // the offset as a translation.
    material.setTextureTransform({4.0f, 5.0f}, {0.25f, 0.5f});
    EXPECT_EQ(material.textureTransformation[0], 4.0f);
    EXPECT_EQ(material.textureTransformation[4], 5.0f);
    EXPECT_EQ(material.textureTransformation[6], 0.25f);
    EXPECT_EQ(material.textureTransformation[7], 0.5f);
    EXPECT_EQ(material.textureTransformation[8], 1.0f);
    EXPECT_EQ(material.textureOffset(), ostrel::Vector2f(0.25f, 0.5f));
}

// The layer takes the terrain's alpha-test threshold of 0.25, which is set before addLayer here.
// The new Material is listed once in layers and once among the terrain's owned objects.
TEST(MaterialTest, TerrainMaterialLayersTakeItsAlphaTest) {
    TerrainMaterial terrain(nullptr);
    EXPECT_EQ(terrain.alphaTestThreshold, 0.0f);
    terrain.alphaTestThreshold = 0.25f;
    Material* layer = terrain.addLayer();
    ASSERT_EQ(terrain.layers.length(), 1u);
    EXPECT_EQ(terrain.layers[0], layer);
    EXPECT_EQ(layer->alphaTestThreshold, 0.25f);
    ASSERT_EQ(terrain.ownedObjects().size(), 1u);
    EXPECT_EQ(terrain.ownedObjects()[0], layer);
}

// reset restores layer 1, full opacity, no material, zeroed matrices and times, linear filtering
// and the enabled masks. It leaves four fields as they were: the camera view matrix,
// insideLightVolume, scatteringFade and the frustum.
TEST(GraphicsStateTest, ResetKeepsTheFourUnresetFields) {
    GraphicsState state;
    state.layer = 7;
    state.opacity = 0.5f;
    // The material pointer is only compared, never dereferenced, so any non-null address will do.
    state.material = reinterpret_cast<Material*>(&state);
    state.modelViewMatrix[12] = 3.0f;
    state.localTime = 0.5f;
    state.time = {0.1, 2.0};
    state.cameraViewMatrix = ostrel::Matrix4x4f::identity();
    state.cameraViewMatrix[12] = 9.0f;
    state.insideLightVolume = true;
    state.scatteringFade = 0.75f;
    state.frustum.planes[0].d = 42.0f;

    state.reset();

    EXPECT_EQ(state.layer, 1);
    EXPECT_EQ(state.opacity, 1.0f);
    EXPECT_EQ(state.material, nullptr);
    EXPECT_EQ(state.modelViewMatrix[12], 0.0f);
    EXPECT_EQ(state.localTime, 0.0f);
    EXPECT_EQ(state.time.delta, 0.0);
    EXPECT_EQ(state.colorTextureMinFilter, GL_LINEAR);
    EXPECT_TRUE(state.colorMask && state.depthMask && state.culling);
    EXPECT_EQ(state.cameraViewMatrix[12], 9.0f);
    EXPECT_TRUE(state.insideLightVolume);
    EXPECT_EQ(state.scatteringFade, 0.75f);
    EXPECT_EQ(state.frustum.planes[0].d, 42.0f);
}

}  // namespace
}  // namespace corvale
