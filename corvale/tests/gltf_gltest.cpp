// The GL part of glTF meshes: one vertex array per primitive with a buffer for
// each attribute present, and the release of every handle; and a model shown
// in a world and drawn by the simple renderer.
#include <corvale/core/vfs.h>
#include <corvale/graphics/entity.h>
#include <corvale/graphics/framebuffer.h>
#include <corvale/graphics/material.h>
#include <corvale/graphics/world.h>
#include <corvale/render/simple.h>
#include <corvale/resource/gltf/gltf.h>

#include "support/data_folder.h"
#include "support/gl_context.h"
#include "support/gltf_writer.h"
#include "support/logcapture.h"
#include "../../ostrel/tests/support/temp_directory.h"

#include <gmock/gmock.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace corvale {
namespace {

using GLTFGlTest = testsupport::GlTest;
using ::testing::HasSubstr;
using ::testing::Not;

GLint bufferSize(GLuint buffer) {
    GLint bytes = 0;
    gl.glBindBuffer(GL_ARRAY_BUFFER, buffer);
    gl.glGetBufferParameteriv(GL_ARRAY_BUFFER, GL_BUFFER_SIZE, &bytes);
    gl.glBindBuffer(GL_ARRAY_BUFFER, 0);
    return bytes;
}

// A model loaded whole (both parts) under the manager.
GLTFAsset* loadModel(AssetManager& manager, const std::string& json) {
    auto* model = ostrel::memory::New<GLTFAsset>(&manager);
    EXPECT_TRUE(manager.loadAssetFromMemory(
        model, std::span(reinterpret_cast<const std::uint8_t*>(json.data()), json.size()), "m.gltf"));
    EXPECT_TRUE(model->loadThreadUnsafePart());
    return model;
}

TEST_F(GLTFGlTest, PrimitivesUploadWhatTheyHaveAndReleaseIt) {
    testsupport::BinaryData data;
    data.append<float>({0, 0, 0, 1, 0, 0, 0, 1, 0});
    data.append<float>({0, 0, 1, 0, 0, 1, 0, 0, 1});
    data.append<std::uint16_t>({0, 1, 2, 0});
    const std::string json = R"({"buffers": [{"uri": ")" + data.dataURI() + R"("}],
      "bufferViews": [{"byteLength": 36}, {"byteOffset": 36, "byteLength": 36}, {"byteOffset": 72, "byteLength": 8}],
      "accessors": [{"bufferView": 0, "count": 3, "type": "VEC3"}, {"bufferView": 1, "count": 3, "type": "VEC3"},
                    {"bufferView": 2, "componentType": 5123, "count": 3, "type": "SCALAR"}],
      "meshes": [{"name": "full", "primitives": [{"attributes": {"POSITION": 0, "NORMAL": 1}, "indices": 2}]},
                 {"name": "bare", "primitives": [{"attributes": {"POSITION": 0}}]}]})";
    VirtualFileSystem vfs;
    auto* manager = ostrel::memory::New<AssetManager>(nullptr, vfs, nullptr);
    GLTFAsset* model = loadModel(*manager, json);

    GLTFMeshPrimitive& full = *model->meshes[0]->primitives[0];
    GLTFMeshPrimitive& bare = *model->meshes[1]->primitives[0];
    for (GLTFMeshPrimitive* p : {&full, &bare}) {
        EXPECT_TRUE(p->prepared);
        EXPECT_TRUE(gl.glIsVertexArray(p->vao.name()));
    }
    EXPECT_TRUE(full.present[GLTFMeshPrimitive::normal]);
    EXPECT_TRUE(full.present[GLTFMeshPrimitive::indices]);
    EXPECT_EQ(bufferSize(full.buffers[GLTFMeshPrimitive::position].name()), 36);
    EXPECT_FALSE(bare.present[GLTFMeshPrimitive::normal]);
    EXPECT_FALSE(bare.present[GLTFMeshPrimitive::indices]);
    EXPECT_EQ(bare.buffers[GLTFMeshPrimitive::normal].name(), 0u);
    EXPECT_EQ(bare.vertexCount, 3u);
    // The index buffer is the vertex array's own.
    gl.glBindVertexArray(full.vao.name());
    GLint elements = 0;
    gl.glGetIntegerv(GL_ELEMENT_ARRAY_BUFFER_BINDING, &elements);
    gl.glBindVertexArray(0);
    EXPECT_EQ(static_cast<GLuint>(elements), full.buffers[GLTFMeshPrimitive::indices].name());

    const GLuint vao = full.vao.name();
    const GLuint positions = full.buffers[GLTFMeshPrimitive::position].name();
    model->release();
    EXPECT_FALSE(gl.glIsVertexArray(vao));
    EXPECT_FALSE(gl.glIsBuffer(positions));
    ostrel::memory::Delete(manager);
}

// A program that draws location 0 as clip-space positions in white.
GlProgram whiteProgram() {
    static const char* const sources[] = {
        "#version 430 core\nlayout(location = 0) in vec3 p;\nvoid main() { gl_Position = vec4(p, 1.0); }\n",
        "#version 430 core\nout vec4 colour;\nvoid main() { colour = vec4(1.0); }\n"};
    GlProgram program = GlProgram::generate();
    GlShader shaders[2];
    const GLenum stages[2] = {GL_VERTEX_SHADER, GL_FRAGMENT_SHADER};
    for (int k = 0; k < 2; ++k) {
        shaders[k].reset(gl.glCreateShader(stages[k]));
        gl.glShaderSource(shaders[k].name(), 1, &sources[k], nullptr);
        gl.glCompileShader(shaders[k].name());
        gl.glAttachShader(program.name(), shaders[k].name());
    }
    gl.glLinkProgram(program.name());
    GLint linked = 0;
    gl.glGetProgramiv(program.name(), GL_LINK_STATUS, &linked);
    EXPECT_EQ(linked, GL_TRUE);
    return program;
}

// A primitive whose positions and indices a sparse block changes draws what
// the blocks say: the square's right corners, at x = 0 in the view, are moved
// to x = 1, and its second triangle, collapsed in the view (0 2 2), gets its
// corner 3, so the square covers the window. Sparse blocks were not read, and
// the primitive covered only one triangle of the left half.
TEST_F(GLTFGlTest, APrimitiveDrawsItsSparsePositionsAndIndices) {
    testsupport::GLTFBuilder b;
    const std::size_t square = b.view<float>({-1, -1, 0, 0, -1, 0, 0, 1, 0, -1, 1, 0});
    const std::size_t moved = b.view<std::uint8_t>({1, 2});
    const std::size_t right = b.view<float>({1, -1, 0, 1, 1, 0});
    const std::size_t indices = b.view<std::uint16_t>({0, 1, 2, 0, 2, 2});
    const std::size_t last = b.view<std::uint8_t>({5});
    const std::size_t three = b.view<std::uint16_t>({3});
    auto sparse = [](std::size_t indexView, std::size_t valueView) {
        return R"(, "sparse": {"count": )" + std::string(indexView == 1 ? "2" : "1") +
               R"(, "indices": {"bufferView": )" + std::to_string(indexView) +
               R"(, "componentType": 5121}, "values": {"bufferView": )" + std::to_string(valueView) + "}}";
    };
    b.accessor(R"("bufferView": )" + std::to_string(square) + R"(, "count": 4, "type": "VEC3")" +
               sparse(moved, right));
    b.accessor(R"("bufferView": )" + std::to_string(indices) +
               R"(, "componentType": 5123, "count": 6, "type": "SCALAR")" + sparse(last, three));
    const std::string json =
        b.text(R"("meshes": [{"primitives": [{"attributes": {"POSITION": 0}, "indices": 1}]}])");
    VirtualFileSystem vfs;
    auto* manager = ostrel::memory::New<AssetManager>(nullptr, vfs, nullptr);
    GLTFAsset* model = loadModel(*manager, json);
    GLTFMeshPrimitive& primitive = *model->meshes[0]->primitives[0];
    // The accessors' own elements, tightly packed, are what the buffers hold.
    EXPECT_EQ(bufferSize(primitive.buffers[GLTFMeshPrimitive::position].name()), 48);

    GlProgram program = whiteProgram();
    gl.glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    gl.glClear(GL_COLOR_BUFFER_BIT);
    gl.glUseProgram(program.name());
    model->meshes[0]->render(nullptr);
    gl.glUseProgram(0);
    // The two triangles cover the window.
    const struct {
        const char* name;
        int x, y;
    } pixels[] = {{"lower right: inside the moved corners", 56, 8},
                  {"upper left: the triangle of the sparse index", 8, 56},
                  {"lower left: in the view's triangle too", 20, 8}};
    for (const auto& p : pixels) {
        SCOPED_TRACE(p.name);
        EXPECT_EQ(readPixel(p.x, p.y)[0], 255);
    }
    ostrel::memory::Delete(manager);
}


struct ModelHost final : RenderHost {
    std::uint32_t windowWidth() const override { return 32; }
    std::uint32_t windowHeight() const override { return 32; }
    float pixelRatio() const override { return 1.0f; }
    EventManager* eventManager() const override { return nullptr; }
};

using Picture = std::vector<std::array<float, 4>>;

// Where the pixels of one colour lie: how many, and their mean column and row.
struct Spot {
    int count = 0;
    float x = 0.0f, y = 0.0f;
};
Spot spotOf(const Picture& picture, int channel) {
    Spot spot;
    for (int i = 0; i < 32 * 32; ++i) {
        const auto& p = picture[static_cast<std::size_t>(i)];
        if (p[channel] > 0.9f && p[channel == 0 ? 1 : 0] < 0.1f) {
            ++spot.count;
            spot.x += static_cast<float>(i % 32);
            spot.y += static_cast<float>(i / 32);
        }
    }
    if (spot.count > 0) {
        spot.x /= static_cast<float>(spot.count);
        spot.y /= static_cast<float>(spot.count);
    }
    return spot;
}

// Accessors 0 to 2 of a square 0.6 wide facing +z: positions, normals, indices.
void squareAccessors(testsupport::GLTFBuilder& b) {
    const float h = 0.3f;
    b.accessor(R"("bufferView": )" + std::to_string(b.view<float>({-h, -h, 0, h, -h, 0, h, h, 0, -h, h, 0})) +
               R"(, "count": 4, "type": "VEC3")");
    b.accessor(R"("bufferView": )" + std::to_string(b.view<float>({0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1})) +
               R"(, "count": 4, "type": "VEC3")");
    b.accessor(R"("bufferView": )" + std::to_string(b.view<std::uint16_t>({0, 1, 2, 0, 2, 3})) +
               R"(, "componentType": 5123, "count": 6, "type": "SCALAR")");
}

// One update and frame of the renderer, read back.
Picture renderFrame(SimpleRenderer& renderer) {
    renderer.update(Time{1.0 / 60.0, 0.0});
    renderer.render();
    Picture texels(32 * 32);
    gl.glBindTexture(GL_TEXTURE_2D, renderer.outputBuffer->colorTexture());
    gl.glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_FLOAT, texels.data());
    gl.glBindTexture(GL_TEXTURE_2D, 0);
    return texels;
}

// A model shown the documented way (addToWorld) is drawn as its node tree
// places it, after one world update, even when the model moved since it was
// shown: the picture is the one of its nodes added one by one with their
// matrices made from the root down. The file lists the children before their
// parent, so a world that met them in file order would make a child's matrix
// from its parent's of the update before. "Body" (turned 90° about z, 4 units
// ahead) holds a red square one unit along its x (up in the picture) and a
// green one one unit along its −x (down); the model is then moved right.
TEST_F(GLTFGlTest, AModelShownInAWorldIsDrawnAsItsNodeTreePlacesIt) {
    testsupport::useRepositoryDataFolder();
    testsupport::GLTFBuilder b;
    squareAccessors(b);
    const float s = std::sqrt(0.5f);
    const std::string json = b.text(
        R"("meshes": [{"primitives": [{"attributes": {"POSITION": 0, "NORMAL": 1}, "indices": 2}]}],
        "nodes": [{"name": "red", "mesh": 0, "translation": [1, 0, 0]},
                  {"name": "green", "mesh": 0, "translation": [-1, 0, 0]},
                  {"name": "body", "children": [0, 1], "translation": [0, 0, -4], "rotation": [0, 0, )" +
        std::to_string(s) + ", " + std::to_string(s) + "]}]");
    auto root = std::make_unique<ostrel::Owner>(nullptr);
    VirtualFileSystem vfs;
    auto* manager = ostrel::memory::New<AssetManager>(nullptr, vfs, root.get());
    GLTFAsset* model = loadModel(*manager, json);
    auto* world = new World(root.get());
    ModelHost host;
    auto* renderer = new SimpleRenderer(&host, root.get());
    renderer->createSpatialPass(0)->group = world->spatial;
    for (const auto& [name, colour] : {std::pair{"red", ostrel::Color4f(1, 0, 0, 1)},
                                       std::pair{"green", ostrel::Color4f(0, 1, 0, 1)}}) {
        auto* material = new Material(root.get());
        material->baseColorFactor = colour;
        material->shadeless = true;
        material->useFog = false;
        model->findNode(name)->entity->material = material;
    }
    const auto frame = [&] { return renderFrame(*renderer); };
    const auto worldUpdate = [&] { world->forEach([](Entity& e) { e.update(Time{1.0 / 60.0, 0.0}); return 0; }); };

    model->addToWorld(*world);
    EXPECT_EQ(world->length(), 4u);  // the root entity and three nodes
    worldUpdate();
    model->rootEntity->position = ostrel::Vector3f(0.5f, 0.0f, 0.0f);
    worldUpdate();
    const Picture shown = frame();

    model->removeFromWorld(*world);
    EXPECT_EQ(world->length(), 0u);
    const Picture empty = frame();
    EXPECT_EQ(spotOf(empty, 0).count + spotOf(empty, 1).count, 0);

    // The nodes one by one, their matrices made from the root down.
    for (GLTFNode* node : model->nodes) world->add(node->entity);
    model->rootEntity->updateTransformationTopDown();
    const Picture byHand = frame();

    const Spot red = spotOf(shown, 0), green = spotOf(shown, 1);
    ASSERT_GT(red.count, 4);
    ASSERT_GT(green.count, 4);
    EXPECT_EQ(red.count, green.count);
    EXPECT_GT(red.y, 20.0f);    // one unit up
    EXPECT_LT(green.y, 12.0f);  // one unit down
    EXPECT_NEAR(red.x, green.x, 0.01f);
    EXPECT_GT(red.x, 17.0f);  // moved right of the middle (15.5)
    int differing = 0;
    for (std::size_t i = 0; i < shown.size(); ++i)
        for (int c = 0; c < 4; ++c) differing += shown[i][c] != byHand[i][c] ? 1 : 0;
    EXPECT_EQ(differing, 0);
    root.reset();
}

// A model's life in a world: shown once per world however often it is shown,
// removed whole, shown again where it stood after a reload, and shown once it
// loads when it was shown before. The model is one red square on a node; the
// world also holds one entity of its own, which every case leaves there.
TEST_F(GLTFGlTest, AShownModelKeepsItsPlaceInTheWorldThroughItsLife) {
    testsupport::useRepositoryDataFolder();
    testsupport::GLTFBuilder b;
    squareAccessors(b);
    const std::string json = b.text(
        R"("materials": [{"pbrMetallicRoughness": {"baseColorFactor": [1, 0, 0, 1]}}],
        "meshes": [{"primitives": [{"attributes": {"POSITION": 0, "NORMAL": 1}, "indices": 2, "material": 0}]}],
        "nodes": [{"name": "body", "children": [1], "translation": [0, 0, -4]}, {"name": "square", "mesh": 0}])");
    enum class Step { show, hide, move, reload, removeFile, load };
    const struct {
        const char* name;
        bool loadedFirst;
        std::vector<Step> steps;
        bool drawn;              // the square is in the picture
        bool moved;              // right of the middle, where `move` put it
        std::size_t entities;    // the world's length at the end, its own entity with them
        const char* line;        // a line the log holds; when empty, it holds no error
    } cases[] = {
        {"shown twice, then removed", true, {Step::show, Step::show, Step::hide}, false, false, 1,
         "[Warning] glTF model is already shown in this world; addToWorld changes nothing"},
        {"shown twice", true, {Step::show, Step::show}, true, false, 4,
         "[Warning] glTF model is already shown in this world; addToWorld changes nothing"},
        {"shown, moved and reloaded", true, {Step::show, Step::move, Step::reload}, true, true, 4, ""},
        {"shown, moved, reloaded twice and removed", true,
         {Step::show, Step::move, Step::reload, Step::reload, Step::hide}, false, false, 1, ""},
        {"shown, moved, and reloaded from a file that is gone", true,
         {Step::show, Step::move, Step::removeFile, Step::reload}, false, false, 1, "[Error] Cannot find file"},
        {"shown before it loads", false, {Step::show, Step::load}, true, false, 4, ""},
        {"shown before it loads, moved, then shown again", false, {Step::show, Step::load, Step::move, Step::show},
         true, true, 4, "[Warning] glTF model is already shown in this world"},
        {"shown and removed before it loads", false, {Step::show, Step::hide, Step::load}, false, false, 1, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::ScopedLogCapture log;
        ::testsupport::TempDirectory folder;
        folder.write("m.gltf", json);
        auto root = std::make_unique<ostrel::Owner>(nullptr);
        VirtualFileSystem vfs;
        auto* manager = ostrel::memory::New<AssetManager>(nullptr, vfs, root.get());
        manager->mountDirectory(folder.path().string());
        auto* model = ostrel::memory::New<GLTFAsset>(manager);
        if (c.loadedFirst) manager->loadAssetNow(model, "m.gltf");
        auto* world = new World(root.get());
        world->addEntity();
        ModelHost host;
        auto* renderer = new SimpleRenderer(&host, root.get());
        renderer->createSpatialPass(0)->group = world->spatial;
        for (const Step step : c.steps) {
            switch (step) {
                case Step::show: model->addToWorld(*world); break;
                case Step::hide: model->removeFromWorld(*world); break;
                case Step::move: model->rootEntity->position = ostrel::Vector3f(0.5f, 0.0f, 0.0f); break;
                case Step::reload: manager->reloadAsset(model, "m.gltf"); break;
                case Step::removeFile: std::filesystem::remove(folder / "m.gltf"); break;
                case Step::load: manager->loadAssetNow(model, "m.gltf"); break;
            }
        }
        for (Material* material : model->materials) {
            material->shadeless = true;
            material->useFog = false;
        }
        world->forEach([](Entity& e) { e.update(Time{1.0 / 60.0, 0.0}); return 0; });
        const Spot red = spotOf(renderFrame(*renderer), 0);
        EXPECT_EQ(world->length(), c.entities);
        if (c.drawn) {
            EXPECT_GT(red.count, 4);
            // Drawn once: as many pixels as a model shown once has.
            EXPECT_LT(red.count, 64);
            if (c.moved)
                EXPECT_GT(red.x, 17.0f);  // moved right of the middle (15.5)
            else
                EXPECT_NEAR(red.x, 15.5f, 0.5f);
        } else {
            EXPECT_EQ(red.count, 0);
        }
        const std::string lines = log.take();
        if (*c.line != '\0') {
            EXPECT_THAT(lines, HasSubstr(c.line));
        } else {
            EXPECT_THAT(lines, Not(HasSubstr("already shown")));
            EXPECT_THAT(lines, Not(HasSubstr("[Error]")));
        }
        root.reset();
    }
}

}  // namespace
}  // namespace corvale
