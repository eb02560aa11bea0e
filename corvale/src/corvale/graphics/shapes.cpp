/*
 * Builds two fixed meshes. ShapeQuad uploads a unit square with matching texture coordinates into
 * GL buffers and draws it without writing depth. ShapeBox expands a six-face table into per-face
 * vertices scaled by a half-size and leaves the arrays to Mesh.
 */
#include <corvale/graphics/shapes.h>

namespace corvale {

using ostrel::Vector2f;
using ostrel::Vector3f;

ShapeQuad::ShapeQuad(ostrel::Owner* owner)
    : ostrel::Owner(owner),
      vertices{Vector2f(0.0f, 1.0f), Vector2f(0.0f, 0.0f), Vector2f(1.0f, 0.0f), Vector2f(1.0f, 1.0f)},
      texcoords{Vector2f(0.0f, 1.0f), Vector2f(0.0f, 0.0f), Vector2f(1.0f, 0.0f), Vector2f(1.0f, 1.0f)},
      indices{0, 1, 2, 0, 2, 3} {
    vertexBuffer = makeGlBuffer(GL_ARRAY_BUFFER, vertices.data(), sizeof vertices);
    texcoordBuffer = makeGlBuffer(GL_ARRAY_BUFFER, texcoords.data(), sizeof texcoords);
    indexBuffer = makeGlBuffer(GL_ELEMENT_ARRAY_BUFFER, indices.data(), sizeof indices);

    // Positions go to attribute 0 and texture coordinates to attribute 2, two floats each.
    vao = makeVertexArray(indexBuffer.name(), {{0, vertexBuffer.name(), 2}, {2, texcoordBuffer.name(), 2}});
}

void ShapeQuad::render(GraphicsState*) {
    // Depth writes are off while drawing and are then set to true, not back to any earlier value.
    gl.glDepthMask(GL_FALSE);
    gl.glBindVertexArray(vao.name());
    gl.glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_INT, nullptr);
    gl.glBindVertexArray(0);
    gl.glDepthMask(GL_TRUE);
}

namespace {

struct BoxVertex {
    float x, y, z;  // signs of the half-size
    float u, v;
};
struct BoxFace {
    float nx, ny, nz;
    BoxVertex corners[4];
};

// Each face: four corners with one outward normal, triangles (k, k+1, k+2) and (k+2, k+3, k).
constexpr BoxFace boxFaces[6] = {
    {0, 0, 1, {{+1, +1, +1, 1, 0}, {-1, +1, +1, 0, 0}, {-1, -1, +1, 0, 1}, {+1, -1, +1, 1, 1}}},
    {1, 0, 0, {{+1, +1, +1, 0, 0}, {+1, -1, +1, 0, 1}, {+1, -1, -1, 1, 1}, {+1, +1, -1, 1, 0}}},
    {0, 1, 0, {{+1, +1, +1, 1, 1}, {+1, +1, -1, 1, 0}, {-1, +1, -1, 0, 0}, {-1, +1, +1, 0, 1}}},
    {-1, 0, 0, {{-1, +1, +1, 1, 0}, {-1, +1, -1, 0, 0}, {-1, -1, -1, 0, 1}, {-1, -1, +1, 1, 1}}},
    {0, -1, 0, {{-1, -1, -1, 0, 1}, {+1, -1, -1, 1, 1}, {+1, -1, +1, 1, 0}, {-1, -1, +1, 0, 0}}},
    {0, 0, -1, {{+1, -1, -1, 0, 1}, {-1, -1, -1, 1, 1}, {-1, +1, -1, 1, 0}, {+1, +1, -1, 0, 0}}},
};

}  // namespace

ShapeBox::ShapeBox(Vector3f h, ostrel::Owner* owner) : Mesh(owner) {
    vertices.reserve(24);
    normals.reserve(24);
    texcoords.reserve(24);
    indices.reserve(12);
    // Corners are not shared between faces: 6 × 4 = 24 vertices, so each keeps its own face's
    // normal, and 12 triangles; every face runs counter-clockwise seen from outside.
    for (const BoxFace& face : boxFaces) {
        const auto k = static_cast<std::uint32_t>(vertices.size());
        for (const BoxVertex& c : face.corners) {
            // Example: corner (+1,+1,+1) with half-size (1,2,3) lands at (1,2,3).
            vertices.emplace_back(c.x * h.x, c.y * h.y, c.z * h.z);
            normals.emplace_back(face.nx, face.ny, face.nz);
            texcoords.emplace_back(c.u, c.v);
        }
        // For the second face k = 4, giving triangles (4,5,6) and (6,7,4).
        indices.push_back({k, k + 1, k + 2});
        indices.push_back({k + 2, k + 3, k});
    }
    dataReady = true;
    calcBoundingBox();
    prepareVAO();
}

}  // namespace corvale
