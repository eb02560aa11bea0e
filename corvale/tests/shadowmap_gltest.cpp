/*
 * GL tests for the shadow-map classes. Each map is checked for a depth-comparison texture and
 * framebuffers that complete with the right attachments: the cascaded map has a 2D array of three
 * layers, the dual-paraboloid map an array of two, and the perspective map a plain 2D texture. The
 * helpers draw a distinct depth into each framebuffer and read the texture back, which shows that
 * every framebuffer writes only its own layer. Further tests cover refused resolutions, release(),
 * matrices rebuilt by update() from a camera or a spot cone, and Light creating one map of its
 * type on demand.
 */
#include <corvale/graphics/light.h>
#include <corvale/graphics/shadowmap.h>

#include "support/render_target.h"

#include <ostrel/math/transformation.h>

#include <cmath>
#include <string>
#include <vector>

namespace corvale {
namespace {

using ostrel::Matrix4x4f;
using ostrel::Vector3f;
using ostrel::Vector4f;
using testsupport::glInteger;

using ShadowMapGlTest = testsupport::RenderTargetGlTest;

// Reads a parameter of the depth attachment, then binds framebuffer 0 again so later draws are not
// redirected.
GLint attachmentInteger(GLuint framebuffer, GLenum name) {
    GLint value = 0;
    gl.glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    gl.glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, name, &value);
    gl.glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return value;
}

bool complete(GLuint framebuffer) {
    gl.glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    const bool result = gl.glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    gl.glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return result;
}

// Every depth texel of every layer of a texture of the target.
std::vector<float> depthTexels(GLenum target, GLuint texture, std::size_t count) {
    // Prefilled with −1, a depth no layer is drawn with, so any texel left unwritten fails the
    // comparison.
    std::vector<float> texels(count, -1.0f);
    gl.glBindTexture(target, texture);
    gl.glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // For an array texture, glGetTexImage returns every layer back to back, so `count` must be
    // resolution² × layers.
    gl.glGetTexImage(target, 0, GL_DEPTH_COMPONENT, GL_FLOAT, texels.data());
    // Puts back GL's default pack alignment of 4 for later reads.
    gl.glPixelStorei(GL_PACK_ALIGNMENT, 4);
    gl.glBindTexture(target, 0);
    return texels;
}

// Pass `layers` as 0 for a GL_TEXTURE_2D target, which has no depth to query.
void expectComparisonTexture(GLenum target, GLuint texture, GLint resolution, GLint layers) {
    ASSERT_TRUE(gl.glIsTexture(texture));
    EXPECT_EQ(ShadowMapGlTest::textureLevelInteger(texture, GL_TEXTURE_INTERNAL_FORMAT, target),
              GL_DEPTH_COMPONENT24);
    EXPECT_EQ(ShadowMapGlTest::textureLevelInteger(texture, GL_TEXTURE_WIDTH, target), resolution);
    EXPECT_EQ(ShadowMapGlTest::textureLevelInteger(texture, GL_TEXTURE_HEIGHT, target), resolution);
    if (layers > 0) {
        EXPECT_EQ(ShadowMapGlTest::textureLevelInteger(texture, GL_TEXTURE_DEPTH, target), layers);
    }
    EXPECT_EQ(ShadowMapGlTest::textureInteger(texture, GL_TEXTURE_COMPARE_MODE, target),
              GL_COMPARE_REF_TO_TEXTURE);
    EXPECT_EQ(ShadowMapGlTest::textureInteger(texture, GL_TEXTURE_COMPARE_FUNC, target), GL_LEQUAL);
    EXPECT_EQ(ShadowMapGlTest::textureInteger(texture, GL_TEXTURE_MIN_FILTER, target), GL_LINEAR);
}

// Draws depth z (NDC) into each framebuffer in turn, then reads every layer back.
void expectLayersRenderedApart(ShadowMapGlTest& test, GLenum target, GLuint texture,
                               const std::vector<GLuint>& framebuffers, int resolution) {
    // Depth writes only happen with the depth test on, so fill() would otherwise leave the cleared
    // 1.0.
    gl.glEnable(GL_DEPTH_TEST);
    for (std::size_t i = 0; i < framebuffers.size(); ++i) {
        gl.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffers[i]);
        gl.glClearDepth(1.0);
        // Each layer is cleared to 1.0 first, so only the fill below decides its value.
        gl.glClear(GL_DEPTH_BUFFER_BIT);
        // Depth (z + 1) / 2: 0.25, 0.5, 0.75 for the layers.
        test.fill(resolution, resolution, {1.0f, 1.0f, 1.0f, 1.0f}, -0.5f + 0.5f * static_cast<float>(i));
    }
    gl.glDisable(GL_DEPTH_TEST);
    gl.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    // Texels per layer; layer i occupies [i·layerTexels, (i+1)·layerTexels) in the read-back data.
    const std::size_t layerTexels = static_cast<std::size_t>(resolution) * resolution;
    const std::vector<float> texels = depthTexels(target, texture, layerTexels * framebuffers.size());
    for (std::size_t i = 0; i < framebuffers.size(); ++i) {
        // Layer i was drawn at z = −0.5 + 0.5i, and (z + 1) / 2 gives 0.25, 0.5, 0.75.
        const float expected = 0.25f + 0.25f * static_cast<float>(i);
        // Checks the first, a middle and the last texel of each layer; a framebuffer that wrote
        // the wrong layer would show another layer's depth.
        for (const std::size_t texel : {std::size_t{0}, layerTexels / 2 + 3, layerTexels - 1})
            EXPECT_NEAR(texels[i * layerTexels + texel], expected, 1e-6f)
                << "layer " << i << " texel " << texel;
    }
}

TEST_F(ShadowMapGlTest, CascadedMapHasAComparisonArrayOfThreeLayersWithALayerFramebufferEach) {
    Light light(nullptr);
    CascadedShadowMap map(&light, nullptr, 16);
    EXPECT_EQ(map.resolution, 16u);
    EXPECT_EQ(map.light, &light);
    expectComparisonTexture(GL_TEXTURE_2D_ARRAY, map.depthTexture(), 16, 3);
    // Clamping to a white border means a lookup outside the map compares against depth 1.0, which
    // GL_LEQUAL passes for any reference in [0, 1].
    EXPECT_EQ(textureInteger(map.depthTexture(), GL_TEXTURE_WRAP_S, GL_TEXTURE_2D_ARRAY), GL_CLAMP_TO_BORDER);
    EXPECT_EQ(textureInteger(map.depthTexture(), GL_TEXTURE_WRAP_T, GL_TEXTURE_2D_ARRAY), GL_CLAMP_TO_BORDER);
    std::array<GLfloat, 4> border{};
    gl.glBindTexture(GL_TEXTURE_2D_ARRAY, map.depthTexture());
    gl.glGetTexParameterfv(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_BORDER_COLOR, border.data());
    gl.glBindTexture(GL_TEXTURE_2D_ARRAY, 0);
    EXPECT_EQ(border, (std::array<GLfloat, 4>{1.0f, 1.0f, 1.0f, 1.0f}));

    std::vector<GLuint> framebuffers;
    for (int i = 0; i < 3; ++i) {
        const GLuint fb = map.framebuffer(i);
        ASSERT_TRUE(complete(fb)) << i;
        EXPECT_EQ(attachmentInteger(fb, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME),
                  static_cast<GLint>(map.depthTexture()));
        EXPECT_EQ(attachmentInteger(fb, GL_FRAMEBUFFER_ATTACHMENT_TEXTURE_LAYER), i);
        framebuffers.push_back(fb);
    }
    // Cascade indices outside 0–2 give framebuffer 0 rather than failing.
    EXPECT_EQ(map.framebuffer(3), 0u);
    EXPECT_EQ(map.framebuffer(-1), 0u);
    expectLayersRenderedApart(*this, GL_TEXTURE_2D_ARRAY, map.depthTexture(), framebuffers, 16);

    // The cascades have their initial sizes and depth range.
    for (int i = 0; i < 3; ++i) {
        // Before any update, every cascade keeps its initial size and the ±10000 depth range.
        EXPECT_EQ(map.areas[i].projectionSize, CascadedShadowMap::initialSizes[i]);
        EXPECT_EQ(map.areas[i].zStart, -10000.0f);
        EXPECT_EQ(map.areas[i].zEnd, 10000.0f);
    }
    EXPECT_EQ(takeLog(), "");
}

TEST_F(ShadowMapGlTest, PerspectiveAndDualParaboloidMapsRenderTheirDepth) {
    Light light(nullptr);
    PerspectiveShadowMap perspective(&light, nullptr, 8);
    expectComparisonTexture(GL_TEXTURE_2D, perspective.depthTexture(), 8, 0);
    ASSERT_TRUE(complete(perspective.framebuffer()));
    expectLayersRenderedApart(*this, GL_TEXTURE_2D, perspective.depthTexture(), {perspective.framebuffer()},
                              8);

    DualParaboloidShadowMap dual(&light, nullptr, 8);
    expectComparisonTexture(GL_TEXTURE_2D_ARRAY, dual.depthTexture(), 8, 2);
    EXPECT_EQ(attachmentInteger(dual.frontFramebuffer(), GL_FRAMEBUFFER_ATTACHMENT_TEXTURE_LAYER), 0);
    EXPECT_EQ(attachmentInteger(dual.backFramebuffer(), GL_FRAMEBUFFER_ATTACHMENT_TEXTURE_LAYER), 1);
    expectLayersRenderedApart(*this, GL_TEXTURE_2D_ARRAY, dual.depthTexture(),
                              {dual.frontFramebuffer(), dual.backFramebuffer()}, 8);
    EXPECT_EQ(takeLog(), "");
}

TEST_F(ShadowMapGlTest, ResolutionChangesRemakeEverythingAndHostileOnesAreRefused) {
    Light light(nullptr);
    CascadedShadowMap cascaded(&light, nullptr, 16);
    PerspectiveShadowMap perspective(&light, nullptr, 16);
    DualParaboloidShadowMap dual(&light, nullptr, 16);
    ShadowMap* maps[] = {&cascaded, &perspective, &dual};
    const GLint maxSize = glInteger(GL_MAX_TEXTURE_SIZE);
    const GLuint before[] = {cascaded.depthTexture(), perspective.depthTexture(), dual.depthTexture()};
    // Zero, one past GL_MAX_TEXTURE_SIZE and the largest uint32 value must each be refused by all
    // three maps.
    for (const std::uint32_t hostile : {0u, static_cast<std::uint32_t>(maxSize) + 1, 0xFFFFFFFFu}) {
        for (ShadowMap* map : maps) map->createFramebuffer(hostile);
        const std::string log = takeLog();
        EXPECT_NE(log.find("CascadedShadowMap.createFramebuffer failed: size"), std::string::npos) << log;
        EXPECT_NE(log.find("PerspectiveShadowMap.createFramebuffer failed"), std::string::npos) << log;
        EXPECT_NE(log.find("DualParaboloidShadowMap.createFramebuffer failed"), std::string::npos) << log;
        // Left as they were.
        EXPECT_EQ(cascaded.resolution, 16u);
        EXPECT_EQ(cascaded.depthTexture(), before[0]);
        EXPECT_EQ(perspective.depthTexture(), before[1]);
        EXPECT_EQ(dual.depthTexture(), before[2]);
    }

    // A valid size rebuilds the texture and the framebuffers at the new width.
    for (ShadowMap* map : maps) map->createFramebuffer(4);
    EXPECT_EQ(textureLevelInteger(cascaded.depthTexture(), GL_TEXTURE_WIDTH, GL_TEXTURE_2D_ARRAY), 4);
    EXPECT_EQ(textureLevelInteger(perspective.depthTexture(), GL_TEXTURE_WIDTH), 4);
    EXPECT_EQ(textureLevelInteger(dual.depthTexture(), GL_TEXTURE_WIDTH, GL_TEXTURE_2D_ARRAY), 4);
    EXPECT_TRUE(complete(cascaded.framebuffer(2)));
    EXPECT_TRUE(complete(dual.backFramebuffer()));

    // Names are saved before release so the test can check that GL deleted them.
    const GLuint names[] = {cascaded.depthTexture(), perspective.depthTexture(), dual.depthTexture()};
    const GLuint framebuffers[] = {cascaded.framebuffer(0), cascaded.framebuffer(2),
                                   perspective.framebuffer(), dual.frontFramebuffer(),
                                   dual.backFramebuffer()};
    cascaded.release();
    perspective.release();
    dual.release();
    // After release() the old names are no longer GL objects, and the accessors return 0.
    for (const GLuint name : names) EXPECT_FALSE(gl.glIsTexture(name));
    for (const GLuint name : framebuffers) EXPECT_FALSE(gl.glIsFramebuffer(name));
    EXPECT_EQ(cascaded.depthTexture(), 0u);
    EXPECT_EQ(cascaded.framebuffer(1), 0u);
    EXPECT_EQ(dual.backFramebuffer(), 0u);
}

TEST_F(ShadowMapGlTest, CascadesFollowTheCameraAndStayWithoutOne) {
    Light sun(nullptr);
    sun.type = Light::sunType;
    sun.pitch(-45.0f);
    sun.update({});
    CascadedShadowMap map(&sun, nullptr, 64);
    // With no camera, update() leaves every cascade at its identity shadow matrix and zero centre.
    map.update({});  // no camera: nothing moves
    for (const ShadowArea& area : map.areas) {
        EXPECT_EQ(area.shadowMatrix.elements, Matrix4x4f::identity().elements);
        EXPECT_EQ(area.centre, Vector3f(0.0f, 0.0f, 0.0f));
    }

    Entity camera(nullptr);
    camera.position = Vector3f(12.3f, 4.0f, -8.7f);
    camera.turn(30.0f);
    camera.update({});
    map.camera = &camera;
    map.update({});
    std::array<Matrix4x4f, 3> matrices;
    for (int i = 0; i < 3; ++i) {
        const ShadowArea& area = map.areas[i];
        // The centre is placed along the negated directionAbsolute(), at this map's resolution of
        // 64.
        const Vector3f expected = CascadedShadowMap::cascadeCentre(
            i, area.projectionSize, 64, camera.positionAbsolute(), -camera.directionAbsolute());
        EXPECT_EQ(area.centre, expected) << i;
        // The camera's own position lands inside every cascade's square.
        const Vector4f s = area.shadowMatrix.transform(Vector4f(0.0f, 0.0f, 0.0f, 1.0f));
        EXPECT_GT(s.x, 0.0f);
        EXPECT_LT(s.x, 1.0f);
        EXPECT_GT(s.y, 0.0f);
        EXPECT_LT(s.y, 1.0f);
        matrices[i] = area.shadowMatrix;
    }

    // Detaching the camera freezes the cascades: moving the camera afterwards changes no matrix.
    map.camera = nullptr;
    camera.position = Vector3f(-50.0f, 0.0f, 0.0f);
    camera.update({});
    map.update({});
    for (int i = 0; i < 3; ++i) EXPECT_EQ(map.areas[i].shadowMatrix.elements, matrices[i].elements);
}

TEST_F(ShadowMapGlTest, PerspectiveMatricesLookAlongTheSpotCone) {
    Light spot(nullptr);
    spot.type = Light::spotType;
    spot.position = Vector3f(1.0f, 2.0f, 3.0f);
    spot.pitch(-30.0f);
    spot.turn(70.0f);
    spot.spotAngle = 25.0f;
    spot.volumeRadius = 12.0f;
    spot.update({});
    PerspectiveShadowMap map(&spot, nullptr, 8);
    EXPECT_EQ(map.zNear, 0.01f);
    map.update({});

    // The field of view is twice the spot angle (2 × 25 = 50), the aspect is 1, near is the map's
    // zNear of 0.01, and far is the volume radius of 12.
    const Matrix4x4f expectedProjection =
        ostrel::transformation::perspectiveMatrix(50.0f, 1.0f, 0.01f, 12.0f);
    EXPECT_EQ(map.projectionMatrix.elements, expectedProjection.elements);
    // The view matrix and its inverse must multiply to identity within rounding.
    const Matrix4x4f product = map.viewMatrix * map.invViewMatrix;
    for (std::size_t k = 0; k < 16; ++k) EXPECT_NEAR(product[k], Matrix4x4f::identity()[k], 1e-5f);

    // Along the cone's axis (the light's −Z) the point is centred; on the cone's
    // edge in the light's right direction it is at the clip border.
    const Vector3f axis = -spot.directionAbsolute().normalized();
    const Vector3f right = spot.rightAbsolute().normalized();
    const float radians = 25.0f * 3.14159265f / 180.0f;
    struct Case {
        Vector3f world;
        float x, y;
    } cases[] = {
        {spot.positionAbsolute() + axis * 5.0f, 0.0f, 0.0f},
        {spot.positionAbsolute() + (axis * std::cos(radians) + right * std::sin(radians)) * 6.0f, 1.0f, 0.0f},
    };
    for (const Case& c : cases) {
        const Vector4f clip = map.shadowMatrix.transform(Vector4f(c.world.x, c.world.y, c.world.z, 1.0f));
        EXPECT_NEAR(clip.x / clip.w, c.x, 1e-4f);
        EXPECT_NEAR(clip.y / clip.w, c.y, 1e-4f);
        // Distances of 5 and 6 lie between near 0.01 and far 12, so their depth stays inside (−1,
        // 1).
        EXPECT_GT(clip.z / clip.w, -1.0f);
        EXPECT_LT(clip.z / clip.w, 1.0f);
    }

    // Cones of 180 degrees or more, none, and a volume inside the near plane
    // still give finite matrices.
    for (const auto& [angle, radius] : {std::pair{90.0f, 12.0f}, std::pair{0.0f, 12.0f},
                                        std::pair{30.0f, 0.0f}, std::pair{std::nanf(""), std::nanf("")}}) {
        spot.spotAngle = angle;
        spot.volumeRadius = radius;
        map.update({});
        for (std::size_t k = 0; k < 16; ++k)
            EXPECT_TRUE(std::isfinite(map.shadowMatrix[k])) << angle << " " << radius << " element " << k;
    }
}

TEST_F(ShadowMapGlTest, LightMakesTheMapOfItsTypeOnceAndOwnsIt) {
    struct Case {
        std::int32_t type;
        bool (*isKind)(ShadowMap*);
    };
    const Case cases[] = {
        {1, [](ShadowMap* m) { return dynamic_cast<DualParaboloidShadowMap*>(m) != nullptr; }},
        {2, [](ShadowMap* m) { return dynamic_cast<DualParaboloidShadowMap*>(m) != nullptr; }},
        {3, [](ShadowMap* m) { return dynamic_cast<CascadedShadowMap*>(m) != nullptr; }},
        {4, [](ShadowMap* m) { return dynamic_cast<PerspectiveShadowMap*>(m) != nullptr; }},
    };
    for (const Case& c : cases) {
        // On the heap because the test deletes only the light, relying on it owning its map.
        auto* light = new Light(nullptr);
        light->type = c.type;
        // While shadows are off, no map is made.
        EXPECT_EQ(light->shadowMap(), nullptr);
        light->shadowsEnabled = true;
        ShadowMap* map = light->shadowMap();
        ASSERT_NE(map, nullptr) << c.type;
        EXPECT_TRUE(c.isKind(map)) << c.type;
        EXPECT_EQ(map->light, light);
        EXPECT_TRUE(map->enabled());
        light->shadowsEnabled = false;
        // enabled() follows the light's shadowsEnabled flag rather than a copy of it.
        EXPECT_FALSE(map->enabled());
        // Switching to a different type afterwards still returns the first map: it is made once.
        light->type = c.type == 4 ? 3 : 4;
        EXPECT_EQ(light->shadowMap(), map);
        // The map is the light's only owned object, which is how deleting the light disposes of it
        // here.
        ASSERT_EQ(light->ownedObjects().size(), 1u);
        EXPECT_EQ(light->ownedObjects()[0], map);
        delete light;
    }
    EXPECT_EQ(takeLog(), "");
}

}  // namespace
}  // namespace corvale
