// Particles drawn into the 64×64 test window and read back: the quad of one
// particle in its colour, facing a turned camera, and several particles
// blended with the blending of the pass.

#include <corvale/graphics/entity.h>
#include <corvale/graphics/material.h>
#include <corvale/graphics/state.h>
#include <corvale/particles/particles.h>
#include <corvale/particles/particleshader.h>

#include <ostrel/math/quaternion.h>
#include <ostrel/math/transformation.h>
#include <ostrel/math/utils.h>

#include "support/calling_material.h"
#include "support/data_folder.h"
#include "support/gl_context.h"

#include <array>
#include <cstdlib>
#include <functional>
#include <utility>

namespace corvale {
namespace {

using ostrel::Color4f;
using ostrel::Matrix4x4f;
using ostrel::Vector3f;
using Pixel = std::array<unsigned char, 4>;
namespace tf = ostrel::transformation;
using testsupport::CallingMaterial;

constexpr Pixel black{0, 0, 0, 255};

bool near(const Pixel& a, const Pixel& b) {
    for (int i = 0; i < 4; ++i)
        if (std::abs(a[i] - b[i]) > 1) return false;
    return true;
}

class ParticlesGlTest : public testsupport::GlTest {
protected:
    void SetUp() override {
        GlTest::SetUp();
        testsupport::useRepositoryDataFolder();
        root = std::make_unique<ostrel::Owner>(nullptr);
        shader = new ParticleShader(root.get());
        material = new Material(root.get());
        material->shader = shader;
        host = new Entity(root.get());
        system = new ParticleSystem(nullptr, host);
        emitter = new Emitter(nullptr, host, 2);
        emitter->material = material;
        system->addEmitter(emitter);

        // An orthographic camera at the origin seeing -1..1 on both axes.
        state.projectionMatrix = tf::orthoMatrix(-1.0f, 1.0f, -1.0f, 1.0f, 0.1f, 10.0f);
        state.shader = shader;
        gl.glDisable(GL_DEPTH_TEST);
        gl.glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        gl.glClear(GL_COLOR_BUFFER_BIT);
    }
    void TearDown() override {
        root.reset();
        GlTest::TearDown();
    }
    // Both particles alive at a place, in a colour, of size 1 and not turned.
    void place(std::size_t count, Vector3f position, Color4f color) {
        system->update(Time{0.0, 0.0});
        for (std::size_t i = 0; i < emitter->particles.size(); ++i) {
            Particle& p = emitter->particles[i];
            p.position = p.previousPosition = position;
            p.color = color;
            p.scale = Vector3f(1.0f, 1.0f, 1.0f);
            p.rotation = 0.0f;
            p.lifetime = i < count ? 10.0 : 0.0;
            p.time = 0.0;
        }
        system->haveParticlesToDraw = true;
    }
    // A camera at the origin turned about Y.
    void turnCamera(float degrees) {
        const Matrix4x4f camera =
            ostrel::quaternion::rotationQuaternion(1, ostrel::utils::degToRad(degrees)).toMatrix4x4();
        state.invViewMatrix = camera;
        state.invViewRotationMatrix = camera;
        state.viewMatrix = camera.inverse();
    }
    void draw() {
        shader->bind();
        system->render(&state);
        shader->unbind();
    }

    std::unique_ptr<ostrel::Owner> root;
    ParticleShader* shader = nullptr;
    Material* material = nullptr;
    Entity* host = nullptr;
    ParticleSystem* system = nullptr;
    Emitter* emitter = nullptr;
    GraphicsState state;
};

TEST_F(ParticlesGlTest, OneParticleIsASquareInItsColour) {
    place(1, Vector3f(0.0f, 0.0f, -2.0f), Color4f(0.0f, 1.0f, 0.0f, 1.0f));
    draw();
    // Size 1 of a view 2 wide: the middle half of the window.
    EXPECT_TRUE(near(readPixel(32, 32), Pixel{0, 255, 0, 255}));
    EXPECT_TRUE(near(readPixel(17, 17), Pixel{0, 255, 0, 255}));
    EXPECT_TRUE(near(readPixel(46, 46), Pixel{0, 255, 0, 255}));
    EXPECT_TRUE(near(readPixel(14, 32), black));
    EXPECT_TRUE(near(readPixel(32, 50), black));
    // The emitter's material became the entity's and carries the particle's colour.
    EXPECT_EQ(host->material, material);
    EXPECT_EQ(material->baseColorFactor, Color4f(0.0f, 1.0f, 0.0f, 1.0f));
}

TEST_F(ParticlesGlTest, TheQuadFacesATurnedCamera) {
    // Turned 90 degrees to the left, the camera looks down -X.
    turnCamera(90.0f);
    place(1, Vector3f(-2.0f, 0.0f, 0.0f), Color4f(1.0f, 0.0f, 0.0f, 1.0f));
    draw();
    // Culling is on (the material's): only a quad turned to the camera shows.
    EXPECT_TRUE(near(readPixel(32, 32), Pixel{255, 0, 0, 255}));
    EXPECT_TRUE(near(readPixel(20, 44), Pixel{255, 0, 0, 255}));
    EXPECT_TRUE(near(readPixel(4, 4), black));
}

TEST_F(ParticlesGlTest, EveryParticleBlendsLikeThePassSays) {
    // The particle pass blends additively; the material (opaque) leaves that
    // alone when bound but switches blending off when unbound.
    for (GLuint i = 0; i < Material::blendedDrawBuffers; ++i) {
        gl.glEnablei(GL_BLEND, i);
        gl.glBlendFunci(i, GL_SRC_ALPHA, GL_ONE);
    }
    place(2, Vector3f(0.0f, 0.0f, -2.0f), Color4f(0.5f, 0.0f, 0.0f, 1.0f));
    draw();
    for (GLuint i = 0; i < Material::blendedDrawBuffers; ++i) gl.glDisablei(GL_BLEND, i);
    const Pixel centre = readPixel(32, 32);
    EXPECT_GE(centre[0], 254) << int(centre[0]);
}

// A particle of size 1 shrinking by 1 a second over a life of 3 seconds,
// advanced a tenth of a second at a time: it shrinks to nothing and stays so.
TEST_F(ParticlesGlTest, AShrinkingParticleStaysGoneOnceItReachesNothing) {
    emitter->scaleStep = Vector3f(-1.0f, -1.0f, -1.0f);
    emitter->startColor = emitter->endColor = Color4f(0.0f, 1.0f, 0.0f, 1.0f);
    emitter->fadeInTime = 0.01f;
    place(1, Vector3f(0.0f, 0.0f, -2.0f), Color4f(0.0f, 1.0f, 0.0f, 1.0f));
    Particle& p = emitter->particles[0];
    p.velocity = Vector3f(0.0f, 0.0f, 0.0f);
    p.lifetime = 3.0;
    struct Step {
        int tenths;   // age afterwards
        float scale;  // the quad's size
        bool shows;   // covers the middle of the window
    };
    const Step steps[] = {{5, 0.5f, true}, {10, 0.0f, false}, {20, 0.0f, false}, {29, 0.0f, false}};
    const Pixel green{0, 255, 0, 255};
    int age = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(testing::Message() << "at " << step.tenths / 10.0 << " s");
        for (; age < step.tenths; ++age) system->updateParticle(*emitter, p, 0.1);
        ASSERT_GT(p.lifetime, p.time);
        EXPECT_NEAR(p.scale.x, step.scale, 1e-5f);
        EXPECT_NEAR(p.scale.y, step.scale, 1e-5f);
        gl.glClear(GL_COLOR_BUFFER_BIT);
        draw();
        EXPECT_TRUE(near(readPixel(32, 32), step.shows ? green : black));
        // Size 0.5 of a view 2 wide is 16 texels across; nothing reaches 12 texels out.
        EXPECT_TRUE(near(readPixel(20, 32), black));
        EXPECT_TRUE(near(readPixel(32, 44), black));
    }
}

TEST_F(ParticlesGlTest, DeadOrHiddenParticlesAreNotDrawn) {
    place(0, Vector3f(0.0f, 0.0f, -2.0f), Color4f(1.0f, 1.0f, 1.0f, 1.0f));
    draw();
    EXPECT_TRUE(near(readPixel(32, 32), black));
    place(1, Vector3f(0.0f, 0.0f, -2.0f), Color4f(1.0f, 1.0f, 1.0f, 1.0f));
    host->visible = false;
    draw();
    EXPECT_TRUE(near(readPixel(32, 32), black));
    host->visible = true;
    system->haveParticlesToDraw = false;
    draw();
    EXPECT_TRUE(near(readPixel(32, 32), black));
}

// A live green particle of size 0.4 at x on the line y = 0.
void placeSmallGreen(Particle& p, float x) {
    p.position = p.previousPosition = Vector3f(x, 0.0f, -2.0f);
    p.color = Color4f(0.0f, 1.0f, 0.0f, 1.0f);
    p.scale = Vector3f(0.4f, 0.4f, 1.0f);
    p.rotation = 0.0f;
    p.lifetime = 10.0;
    p.time = 0.0;
}

// The first particle's material deletes an emitter while the system draws: the
// particles of an emitter that is gone are not drawn, nor read.
TEST_F(ParticlesGlTest, AnEmitterDeletedWhileTheSystemDrawsIsNotDrawnAfterwards) {
    for (const bool itself : {true, false}) {
        SCOPED_TRACE(itself ? "the emitter drawn deletes itself" : "the emitter drawn deletes the next one");
        gl.glClear(GL_COLOR_BUFFER_BIT);
        auto* first = new Emitter(nullptr, host, 2);
        auto* calling = new CallingMaterial(root.get());
        calling->shader = shader;
        first->material = calling;
        Entity* other = new Entity(root.get());
        auto* second = new Emitter(nullptr, other, 1);
        second->material = material;
        system->removeEmitter(emitter);
        system->addEmitter(first);
        system->addEmitter(second);
        system->update(Time{0.0, 0.0});
        // The first emitter's particles at the left and the right, the second's in the middle.
        const float xs[] = {-0.6f, 0.6f, 0.0f};
        Particle* particles[] = {&first->particles[0], &first->particles[1], &second->particles[0]};
        for (int i = 0; i < 3; ++i) placeSmallGreen(*particles[i], xs[i]);
        system->haveParticlesToDraw = true;
        calling->onBind = [&] {
            if (itself)
                host->deleteOwnedObject(first);
            else
                root->deleteOwnedObject(other);
        };
        draw();
        const Pixel green{0, 255, 0, 255};
        EXPECT_TRUE(near(readPixel(13, 32), green));
        EXPECT_TRUE(near(readPixel(51, 32), itself ? black : green));
        EXPECT_TRUE(near(readPixel(32, 32), itself ? green : black));
        EXPECT_EQ(system->emitters.length(), 1u);
        system->removeEmitter(itself ? second : first);
        system->addEmitter(emitter);
    }
}

// A material bound for a particle deletes the system (or the entity that
// carries it) while it draws: that particle and the ones after it are not
// drawn, with no OpenGL error and nothing read of the deleted system, and the
// blending the draw began with is in force afterwards.
TEST_F(ParticlesGlTest, ASystemDeletedWhileItDrawsDrawsNoMore) {
    struct Case {
        const char* name;
        int bind;  // the bind that deletes, counted from 1
        bool wholeEntity;
    };
    const Case cases[] = {
        {"the system, at the first particle", 1, false},
        {"the system, at the second particle", 2, false},
        {"its entity, at the second particle", 2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gl.glClear(GL_COLOR_BUFFER_BIT);
        auto* carrier = new Entity(root.get());
        auto* doomed = new ParticleSystem(nullptr, carrier);
        auto* source = new Emitter(nullptr, carrier, 2);
        auto* calling = new CallingMaterial(root.get());
        calling->shader = shader;
        source->material = calling;
        doomed->addEmitter(source);
        doomed->update(Time{0.0, 0.0});
        // One particle at the left, one at the right.
        const float xs[] = {-0.6f, 0.6f};
        for (std::size_t i = 0; i < 2; ++i) placeSmallGreen(source->particles[i], xs[i]);
        doomed->haveParticlesToDraw = true;
        const std::function<void()> remove = [&] {
            if (c.wholeEntity)
                root->deleteOwnedObject(carrier);
            else
                carrier->deleteOwnedObject(doomed);
        };
        if (c.bind == 1)
            calling->onBind = remove;
        else
            calling->onBind = [&] { calling->onBind = remove; };
        // The particle pass's blending.
        for (GLuint i = 0; i < Material::blendedDrawBuffers; ++i) {
            gl.glEnablei(GL_BLEND, i);
            gl.glBlendFunci(i, GL_SRC_ALPHA, GL_ONE);
        }
        shader->bind();
        doomed->render(&state);
        shader->unbind();
        EXPECT_EQ(gl.glIsEnabledi(GL_BLEND, 0), GL_TRUE);
        GLint dst = 0;
        gl.glGetIntegerv(GL_BLEND_DST_RGB, &dst);
        EXPECT_EQ(dst, GL_ONE);
        for (GLuint i = 0; i < Material::blendedDrawBuffers; ++i) gl.glDisablei(GL_BLEND, i);
        const Pixel green{0, 255, 0, 255};
        EXPECT_TRUE(near(readPixel(13, 32), c.bind == 1 ? black : green));
        EXPECT_TRUE(near(readPixel(51, 32), black));
    }
}

}  // namespace
}  // namespace corvale
