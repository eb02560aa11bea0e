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

TEST_F(GLTFGlTest, PrimitivesUploadWhatTheyHaveAndReleaseIt) {
    testsupport::BinaryData data;
    data.append<float>({0, 0, 0, 1, 0, 0, 0, 1, 0});
    data.append<float>({0, 0, 1, 0, 0, 1, 0, 0, 1});
    data.append<std::uint16_t>({0, 1, 2, 0});
    const std::string json = R"({"buffers": [{"uri": ")" + data.dataURI() + R"("}],
      "bufferViews": [{"byteLength": 36}, {"byteOffset": 36, "byteLength": 36}, {"byteOffset": 72, "byteLength": 8}],
      "accessors": [{"count": 3, "type": "VEC3"}, {"bufferView": 1, "count": 3, "type": "VEC3"},
                    {"bufferView": 2, "componentType": 5123, "count": 3, "type": "SCALAR"}],
      "meshes": [{"name": "full", "primitives": [{"attributes": {"POSITION": 0, "NORMAL": 1}, "indices": 2}]},
                 {"name": "bare", "primitives": [{"attributes": {"POSITION": 0}}]}]})";
    VirtualFileSystem vfs;
    auto* manager = ostrel::memory::New<AssetManager>(nullptr, vfs, nullptr);
    auto* model = ostrel::memory::New<GLTFAsset>(manager);
    ASSERT_TRUE(manager->loadAssetFromMemory(
        model, std::span(reinterpret_cast<const std::uint8_t*>(json.data()), json.size()), "m.gltf"));
    ASSERT_TRUE(model->loadThreadUnsafePart());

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

}  // namespace
}  // namespace corvale
