// The GL part of glTF meshes: one vertex array per primitive with a buffer for
// each attribute present, and the release of every handle.
#include <corvale/core/vfs.h>
#include <corvale/resource/gltf/gltf.h>

#include "support/gl_context.h"
#include "support/gltf_writer.h"

#include <string>

namespace corvale {
namespace {

using GLTFGlTest = testsupport::GlTest;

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

}  // namespace
}  // namespace corvale
