/*
 * Tests Material::bind and unbind on a live GL context, reading state back through glIsEnabled and
 * glGet queries. Culling, colour writes and depth writes end up on only when both the material's
 * flag and the GraphicsState's flag are set. Blending on draw buffers 0..4 follows the blend mode.
 * unbind turns culling and blending off, turns writes back on, and clears the state's material.
 */
#include <corvale/graphics/material.h>
#include <corvale/graphics/state.h>

#include "support/gl_context.h"

namespace corvale {
namespace {

using testsupport::GlTest;

class MaterialGlTest : public GlTest {
protected:
    static bool enabled(GLenum cap) { return gl.glIsEnabled(cap) == GL_TRUE; }
    static bool blendOn(GLuint buffer) { return gl.glIsEnabledi(GL_BLEND, buffer) == GL_TRUE; }
    static GLint blendParameter(GLenum which, GLuint buffer) {
        // -1 is left if the query writes nothing, so a failed read cannot look like a valid
        // factor.
        GLint value = -1;
        gl.glGetIntegeri_v(which, buffer, &value);
        return value;
    }
    static bool depthWrites() {
        GLboolean mask = GL_FALSE;
        gl.glGetBooleanv(GL_DEPTH_WRITEMASK, &mask);
        return mask == GL_TRUE;
    }
    static bool colorWrites() {
        GLboolean mask[4] = {};
        gl.glGetBooleanv(GL_COLOR_WRITEMASK, mask);
        return mask[0] == GL_TRUE && mask[1] == GL_TRUE && mask[2] == GL_TRUE && mask[3] == GL_TRUE;
    }
};

TEST_F(MaterialGlTest, BindSetsBlendingCullingAndWrites) {
    struct Case {
        BlendMode blend;
        bool useCulling, stateCulling, colorWrite, stateColorMask, depthWrite, stateDepthMask;
        bool culled, colorOn, depthOn;
    };
    // Case 2: depthWrite false turns depth writes off. Case 3: state culling off wins over
    // useCulling, and colorWrite false turns colour off. Case 4: the state's masks turn off writes
    // the material allows.
    const Case cases[] = {
        {BlendMode::Opaque, true, true, true, true, true, true, true, true, true},
        {BlendMode::Transparent, false, true, true, true, false, true, false, true, false},
        {BlendMode::Additive, true, false, false, true, true, true, false, false, true},
        {BlendMode::Opaque, true, true, true, false, true, false, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.blend));
        // GL state is reset each pass so only this bind's effect is measured.
        gl.glDepthMask(GL_TRUE);
        gl.glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        for (GLuint i = 0; i < 5; ++i) gl.glDisablei(GL_BLEND, i);
        Material material(nullptr);
        material.blendMode = c.blend;
        material.useCulling = c.useCulling;
        material.colorWrite = c.colorWrite;
        material.depthWrite = c.depthWrite;
        GraphicsState state;
        state.culling = c.stateCulling;
        state.colorMask = c.stateColorMask;
        state.depthMask = c.stateDepthMask;

        material.bind(&state);
        EXPECT_EQ(state.material, &material);
        EXPECT_EQ(enabled(GL_CULL_FACE), c.culled);
        EXPECT_EQ(colorWrites(), c.colorOn);
        EXPECT_EQ(depthWrites(), c.depthOn);
        for (GLuint i = 0; i < 5; ++i) {
            // Opaque leaves blending as found, which is disabled here. The other two modes enable
            // it on all five buffers.
            EXPECT_EQ(blendOn(i), c.blend != BlendMode::Opaque) << i;
            if (c.blend == BlendMode::Transparent) {
                EXPECT_EQ(blendParameter(GL_BLEND_SRC_RGB, i), GL_SRC_ALPHA);
                EXPECT_EQ(blendParameter(GL_BLEND_DST_RGB, i), GL_ONE_MINUS_SRC_ALPHA);
                EXPECT_EQ(blendParameter(GL_BLEND_SRC_ALPHA, i), GL_ONE);
                EXPECT_EQ(blendParameter(GL_BLEND_DST_ALPHA, i), GL_ONE_MINUS_SRC_ALPHA);
            } else if (c.blend == BlendMode::Additive) {
                EXPECT_EQ(blendParameter(GL_BLEND_SRC_RGB, i), GL_SRC_ALPHA);
                EXPECT_EQ(blendParameter(GL_BLEND_DST_RGB, i), GL_ONE);
            }
        }

        // Whatever the case set, unbind leaves no culling, all writes on and blending off.
        material.unbind(&state);
        EXPECT_EQ(state.material, nullptr);
        EXPECT_FALSE(enabled(GL_CULL_FACE));
        EXPECT_TRUE(colorWrites());
        EXPECT_TRUE(depthWrites());
        for (GLuint i = 0; i < 5; ++i) EXPECT_FALSE(blendOn(i)) << i;
    }
}

// Binding Opaque keeps the caller's blending on buffer 0, but unbind still disables it.
TEST_F(MaterialGlTest, OpaqueLeavesTheCallersBlendingOn) {
    gl.glEnablei(GL_BLEND, 0);
    Material material(nullptr);
    GraphicsState state;
    material.bind(&state);
    EXPECT_TRUE(blendOn(0));
    material.unbind(&state);
    EXPECT_FALSE(blendOn(0));
}

}  // namespace
}  // namespace corvale
