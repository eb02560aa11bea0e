// One frame of the overlay renderer (200 foreground quads, each with its own
// overlay material) against a plain OpenGL loop that uses the same program,
// sets the same ten uniforms per quad and issues the same draws. Both run on
// SDL's offscreen driver and end with glFinish, so a frame is submitted and
// drawn. Run with SDL_VIDEODRIVER=offscreen.

#include <corvale/core/application_globals.h>
#include <corvale/core/gl_loader.h>
#include <corvale/core/sdl_loader.h>
#include <corvale/core/vfs.h>
#include <corvale/graphics/entity.h>
#include <corvale/graphics/material.h>
#include <corvale/graphics/shapes.h>
#include <corvale/graphics/world.h>
#include <corvale/render/hud.h>

#include <ostrel/platform/process.h>

#include "../../ostrel/bench/ratio_report.h"
#include "offscreen_context.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>

namespace {

using namespace corvale;
using ostrel::Color4f;
using ostrel::Matrix4x4f;
using ostrel::Vector3f;

// The window fits the grid: 200 quads make 20 columns of 10 rows, with the last column starting at
// x 760 and the last row at y 396.
constexpr int windowWidth = 810;
constexpr int windowHeight = 450;
// The plain loop's arrays hold quadCount entries and are filled from every entity in the world, so
// the world must hold only these quads.
constexpr int quadCount = 200;

// The game's kind of frame: a grid of coloured, partly transparent tiles.
struct Frame {
    // The data folder is mounted and made the global VFS before the world, quad, shader and
    // renderer are created, and every quad is set up before the single update at the end.
    Frame() {
        // The data folder staged next to the program.
        vfs.mountDirectory(std::filesystem::path(ostrel::platform::executablePath()).parent_path().string());
        application::setGlobalVFS(&vfs);
        world = new World(&root);
        quad = new ShapeQuad(&root);
        shader = new HUDShader(&root);
        renderer = new HUDRenderer(&host, &root);
        // Clearing each HUD frame matches the glClear that the plain loop issues at the start of
        // its frame.
        renderer->passHUD->clear = true;
        renderer->showWorld(world, nullptr);
        for (int i = 0; i < quadCount; ++i) {
            auto* material = new Material(&root);
            material->shader = shader;
            material->blendMode = BlendMode::Transparent;
            material->useCulling = false;
            material->depthWrite = false;
            // Red rises by 0.003 per quad, from 0.2 for quad 0 to 0.797 for quad 199, so no two
            // quads share a colour.
            material->baseColorFactor = Color4f(0.2f + 0.003f * i, 0.5f, 0.8f, 0.9f);
            auto* entity = new Entity(world);
            entity->layer = Entity::foregroundLayer;
            entity->drawable = quad;
            entity->material = material;
            // Quad 45, for example, lands in column 5, row 2, at (200, 88).
            entity->position =
                Vector3f(static_cast<float>(i % 20) * 40.0f, static_cast<float>(i / 20) * 44.0f, 0.0f);
            entity->scale = Vector3f(36.0f, 40.0f, 1.0f);
            // The plain loop reads absoluteTransformation straight from each entity, so it must be
            // current here.
            entity->updateTransformation();
        }
        renderer->update(Time{1.0 / 60.0, 0.0});
    }
    // Frees what was created with root as owner, before host, vfs and root themselves are
    // destroyed in reverse declaration order.
    ~Frame() { root.clearOwnedObjects(); }

    bench::FixedRenderHost host{windowWidth, windowHeight};
    VirtualFileSystem vfs;
    ostrel::Owner root{nullptr};
    World* world;
    ShapeQuad* quad;
    HUDShader* shader;
    HUDRenderer* renderer;
};

// Created in main only after the GL context exists, and deleted after every benchmark has run.
Frame* frame = nullptr;

void HudFrame_Renderer(benchmark::State& state) {
    for (auto _ : state) {
        frame->renderer->render();
        // Waiting for the GPU makes each timed frame include the drawing, not just the submission.
        gl.glFinish();
    }
    state.SetItemsProcessed(state.iterations() * quadCount);
}

// The same program, uniforms and draws, with the state set once per frame.
void HudFrame_PlainGL(benchmark::State& state) {
    // Uniform locations are read once from the renderer's own shader, so both loops write the same
    // slots.
    HUDShader& s = *frame->shader;
    const GLuint program = s.programName();
    const GLint modelView = s.modelViewMatrix->location, normal = s.normalMatrix->location,
                view = s.viewMatrix->location, invView = s.invViewMatrix->location,
                projection = s.projectionMatrix->location, texture = s.textureMatrix->location,
                opacity = s.opacity->location, diffuseTexture = s.diffuseTexture->location,
                diffuseVector = s.diffuseVector->location, diffuseFunc = s.diffuseFunc->location;
    const Matrix4x4f identity = Matrix4x4f::identity();
    const ostrel::Matrix3x3f identity3 = ostrel::Matrix3x3f::identity();
    // The renderer's HUD projection is reused so both loops draw with the same projection.
    const Matrix4x4f ortho = frame->renderer->passHUD->state.projectionMatrix;
    Matrix4x4f models[quadCount];
    Color4f colors[quadCount];
    int i = 0;
    frame->world->forEach([&](Entity& e) {
        models[i] = e.absoluteTransformation;
        colors[i] = e.material->baseColorFactor;
        ++i;
        return 0;
    });
    for (auto _ : state) {
        gl.glViewport(0, 0, windowWidth, windowHeight);
        gl.glClearColor(0, 0, 0, 1);
        gl.glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        gl.glDisable(GL_DEPTH_TEST);
        gl.glDisable(GL_CULL_FACE);
        gl.glEnable(GL_BLEND);
        gl.glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        gl.glUseProgram(program);
        gl.glBindVertexArray(frame->quad->vao.name());
        for (int k = 0; k < quadCount; ++k) {
            // The normal matrix is rebuilt for every quad in every frame and counts toward the
            // timed work.
            const Matrix4x4f normalMatrix = models[k].inverse().transposed();
            gl.glUniformMatrix4fv(modelView, 1, GL_FALSE, models[k].data());
            gl.glUniformMatrix4fv(normal, 1, GL_FALSE, normalMatrix.data());
            gl.glUniformMatrix4fv(view, 1, GL_FALSE, identity.data());
            gl.glUniformMatrix4fv(invView, 1, GL_FALSE, identity.data());
            gl.glUniformMatrix4fv(projection, 1, GL_FALSE, ortho.data());
            gl.glUniformMatrix3fv(texture, 1, GL_FALSE, identity3.data());
            gl.glUniform1f(opacity, 1.0f);
            gl.glUniform1i(diffuseTexture, 0);
            // Reads four floats starting at the colour's r member.
            gl.glUniform4fv(diffuseVector, 1, &colors[k].r);
            gl.glUniform1i(diffuseFunc, 0);
            // Six indices draw the two triangles of the quad bound through its vertex array.
            gl.glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_INT, nullptr);
        }
        // Puts blending, depth testing and culling back to their defaults, so the state matches
        // what was there before the frame.
        gl.glBindVertexArray(0);
        gl.glUseProgram(0);
        gl.glDisable(GL_BLEND);
        gl.glEnable(GL_DEPTH_TEST);
        gl.glEnable(GL_CULL_FACE);
        gl.glFinish();
    }
    state.SetItemsProcessed(state.iterations() * quadCount);
}

// Real time is used because the glFinish wait is not CPU time.
BENCHMARK(HudFrame_Renderer)->Name("HudFrame/renderer")->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(HudFrame_PlainGL)->Name("HudFrame/plainGL")->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    // The context must exist before Frame creates any GL objects; without it the program exits
    // with 1.
    if (!corvale::bench::makeOffscreenContext("hud bench", windowWidth, windowHeight)) return 1;
    frame = new Frame;
    const int result = ostrel::bench::runWithRatios(argc, argv);
    delete frame;
    return result;
}
