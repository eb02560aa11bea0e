/*
 * Tests for the Mesh upload cycle and the built-in shapes, run against a live GL context.
 * prepareVAO uploads only when dataReady is set and every index is in range; it then sets
 * canRender and a vertex array. A repeat upload replaces the GL objects, release clears them, and
 * render draws what was last uploaded. ShapeBox and ShapeQuad are checked for their geometry and
 * their attribute layout.
 */
#include <corvale/graphics/mesh.h>
#include <corvale/graphics/shapes.h>

#include <corvale/graphics/shaderprogram.h>

#include "support/gl_context.h"

#include <cmath>
#include <string_view>

namespace corvale {
namespace {

using ostrel::Vector2f;
using ostrel::Vector3f;
using testsupport::GlTest;

using MeshGlTest = GlTest;

// One triangle with a normal and a texcoord for each vertex. dataReady is left alone so each test
// decides when the data counts as ready.
void fillTriangle(Mesh& mesh) {
    mesh.vertices = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0)};
    mesh.normals.assign(3, Vector3f(0, 0, 1));
    mesh.texcoords.assign(3, Vector2f(0, 0));
    mesh.indices = {{0, 1, 2}};
}

TEST_F(MeshGlTest, PrepareUploadsOnlyReadyConsistentData) {
    Mesh mesh(nullptr);
    fillTriangle(mesh);
    // dataReady is still false, so nothing is uploaded and the render call below is a no-op.
    mesh.prepareVAO();
    EXPECT_FALSE(mesh.canRender);
    EXPECT_EQ(mesh.vao.name(), 0u);
    mesh.render(nullptr);  // draws nothing, raises nothing

    mesh.dataReady = true;
    // Index 3 points past the three vertices, so the whole upload is refused.
    mesh.indices.push_back({0, 1, 3});
    mesh.prepareVAO();
    EXPECT_FALSE(mesh.canRender);
    EXPECT_EQ(mesh.vao.name(), 0u);

    mesh.indices.pop_back();
    mesh.prepareVAO();
    ASSERT_TRUE(mesh.canRender);
    const GLuint firstVao = mesh.vao.name();
    const GLuint firstBuffer = mesh.vertexBuffer.name();
    EXPECT_TRUE(gl.glIsVertexArray(firstVao));

    // A second upload releases the first set of objects.
    mesh.prepareVAO();
    ASSERT_TRUE(mesh.canRender);
    EXPECT_TRUE(gl.glIsVertexArray(mesh.vao.name()));
    // GL may hand out a freed name again, so a name is checked as deleted only when the new one
    // differs.
    if (mesh.vao.name() != firstVao) {
        EXPECT_FALSE(gl.glIsVertexArray(firstVao));
    }
    if (mesh.vertexBuffer.name() != firstBuffer) {
        EXPECT_FALSE(gl.glIsBuffer(firstBuffer));
    }
    GLint bytes = 0;
    gl.glBindBuffer(GL_ARRAY_BUFFER, mesh.texcoordBuffer.name());
    gl.glGetBufferParameteriv(GL_ARRAY_BUFFER, GL_BUFFER_SIZE, &bytes);
    gl.glBindBuffer(GL_ARRAY_BUFFER, 0);
    // Three texcoords of two 4-byte floats each make 3 × 8 = 24 bytes.
    EXPECT_EQ(bytes, 3 * 8);

    mesh.release();
    EXPECT_FALSE(mesh.canRender);
    EXPECT_EQ(mesh.vao.name(), 0u);
}

// Indices appended after the upload are not on the GPU: a draw covers the
// triangles uploaded, counted by a query, until the next upload takes them.
TEST_F(MeshGlTest, RenderDrawsTheTrianglesUploaded) {
    constexpr std::string_view vertex = R"(#version 430 core
layout(location = 0) in vec3 position;
void main() { gl_Position = vec4(position, 1.0); }
)";
    constexpr std::string_view fragment = R"(#version 430 core
out vec4 colour;
void main() { colour = vec4(1.0); }
)";
    ShaderProgram program(vertex, fragment, nullptr, nullptr);
    ASSERT_NE(program.program, 0u);
    Mesh mesh(nullptr);
    fillTriangle(mesh);
    mesh.dataReady = true;
    mesh.prepareVAO();
    ASSERT_TRUE(mesh.canRender);
    // These two triangles stay on the CPU until the next prepareVAO.
    mesh.indices.push_back({2, 1, 0});
    mesh.indices.push_back({0, 2, 1});

    GLuint query = 0;
    gl.glGenQueries(1, &query);
    const auto drawn = [&] {
        program.bind();
        // The primitives-generated query counts the triangles the draw actually sends.
        gl.glBeginQuery(GL_PRIMITIVES_GENERATED, query);
        mesh.render(nullptr);
        gl.glEndQuery(GL_PRIMITIVES_GENERATED);
        program.unbind();
        GLuint count = 0;
        gl.glGetQueryObjectuiv(query, GL_QUERY_RESULT, &count);
        return count;
    };
    // The count is 1 before the re-upload, 3 after it, and 0 once release has cleared the vertex
    // array.
    EXPECT_EQ(drawn(), 1u);
    mesh.prepareVAO();
    EXPECT_EQ(drawn(), 3u);
    mesh.release();
    EXPECT_EQ(drawn(), 0u);
    gl.glDeleteQueries(1, &query);
}

TEST_F(MeshGlTest, BoxFacesWindOutwardWithTheirNormals) {
    ShapeBox box(Vector3f(1.0f, 2.0f, 3.0f), nullptr);
    // 24 vertices are four per face over six faces. 12 triangles are two per face.
    ASSERT_EQ(box.vertices.size(), 24u);
    ASSERT_EQ(box.indices.size(), 12u);
    EXPECT_TRUE(box.canRender);
    // The bounding half-size is 3, the largest of (1, 2, 3), on every axis.
    EXPECT_EQ(box.boundingBox.halfSize, Vector3f(3.0f, 3.0f, 3.0f));
    for (std::size_t i = 0; i < box.indices.size(); ++i) {
        const ostrel::Triangle t = box.getTriangle(i);
        // The edge cross product follows the counter-clockwise winding. When it equals the stored
        // normal, the winding and the normal agree.
        const Vector3f n = ostrel::vector::cross(t.v[1] - t.v[0], t.v[2] - t.v[0]).normalized();
        EXPECT_NEAR(n.x, t.normal.x, 1e-6f) << i;
        EXPECT_NEAR(n.y, t.normal.y, 1e-6f) << i;
        EXPECT_NEAR(n.z, t.normal.z, 1e-6f) << i;
        // Every vertex lies on its face's plane at the half-size.
        const Vector3f h(1.0f, 2.0f, 3.0f);
        // For an axis-aligned normal this is the half-size on that axis, for example 2 for the +y
        // face. A positive dot product with the normal shows the normal points outward.
        const float plane =
            std::fabs(t.normal.x) * h.x + std::fabs(t.normal.y) * h.y + std::fabs(t.normal.z) * h.z;
        for (const Vector3f& v : t.v) EXPECT_FLOAT_EQ(ostrel::vector::dot(v, t.normal), plane) << i;
    }
}

TEST_F(MeshGlTest, QuadFeedsPositionAndTexcoordAttributesOnly) {
    ShapeQuad quad(nullptr);
    // Two triangles share the 0–2 diagonal.
    EXPECT_EQ(quad.indices, (std::array<std::uint32_t, 6>{0, 1, 2, 0, 2, 3}));
    GLint enabled = -1;
    gl.glBindVertexArray(quad.vao.name());
    // Location 1 must stay disabled while location 2 is enabled for the quad's vertex array.
    gl.glGetVertexAttribiv(1, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
    EXPECT_EQ(enabled, GL_FALSE);
    gl.glGetVertexAttribiv(2, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
    EXPECT_EQ(enabled, GL_TRUE);
    gl.glBindVertexArray(0);
}

}  // namespace
}  // namespace corvale
