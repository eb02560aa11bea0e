/*
 * Derives a mesh's bounds, triangle views and smooth normals from its vertex, normal, texcoord and
 * index arrays, and uploads them to GL buffers for indexed drawing. prepareVAO needs dataReady,
 * arrays of equal length and every index in range. It releases the previous upload first, so a
 * refused upload leaves nothing drawable. render draws the triangle count stored at upload, not
 * the current index count, so later edits reach the GPU only after prepareVAO runs again.
 */
#include <corvale/graphics/mesh.h>

#include <corvale/core/logger.h>

#include <cmath>

namespace corvale {

using ostrel::Vector3f;

void Mesh::calcBoundingBox() {
    // extent is the largest absolute coordinate on any axis: vertices (1, 2, −3) and (0, 0, 4)
    // give 4; with no vertices it stays 0.
    float extent = 0.0f;
    for (const Vector3f& v : vertices) {
        extent = std::fmax(extent, std::fabs(v.x));
        extent = std::fmax(extent, std::fabs(v.y));
        extent = std::fmax(extent, std::fabs(v.z));
    }
    boundingBox = ostrel::AABB(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(extent, extent, extent));
}

ostrel::Triangle Mesh::getTriangle(std::size_t i) const {
    ostrel::Triangle triangle;
    // An out-of-range triangle or index yields a default Triangle instead of reading past the
    // arrays.
    if (i >= indices.size()) return triangle;
    const Indices& tri = indices[i];
    for (std::uint32_t k : tri)
        if (k >= vertices.size()) return triangle;
    for (int k = 0; k < 3; ++k) {
        const std::uint32_t v = tri[k];
        triangle.v[k] = vertices[v];
        // Normals and texture coordinates are optional per vertex; missing ones keep the
        // Triangle's defaults.
        if (v < normals.size()) triangle.n[k] = normals[v];
        if (v < texcoords.size()) triangle.t[k] = texcoords[v];
    }
    // The face normal is the plain average of the three vertex normals, not normalised.
    triangle.normal = (triangle.n[0] + triangle.n[1] + triangle.n[2]) / 3.0f;
    return triangle;
}

int Mesh::forEach(const TriangleCallback& callback) {
    for (std::size_t i = 0; i < indices.size(); ++i) {
        ostrel::Triangle triangle = getTriangle(i);
        // A non-zero callback result stops the walk and is returned; 0 means every triangle was
        // visited.
        if (const int result = callback(triangle); result != 0) return result;
    }
    return 0;
}

void Mesh::generateNormals() {
    // Nothing happens without a normal array; it is never resized to match the vertices.
    if (normals.empty()) return;
    for (Vector3f& n : normals) n = Vector3f(0.0f, 0.0f, 0.0f);
    const std::size_t limit = std::min(vertices.size(), normals.size());
    for (const Indices& tri : indices) {
        const std::uint32_t a = tri[0], b = tri[1], c = tri[2];
        if (a >= limit || b >= limit || c >= limit) continue;
        // The cross product is not normalised, so larger triangles weigh more in the shared vertex
        // normals.
        const Vector3f n = ostrel::vector::cross(vertices[b] - vertices[a], vertices[c] - vertices[a]);
        normals[a] += n;
        normals[b] += n;
        normals[c] += n;
    }
    for (Vector3f& n : normals) {
        const float length = std::sqrt(ostrel::vector::dot(n, n));
        // A vertex in no valid triangle keeps a zero normal.
        if (length > 0.0f) n = n / length;
    }
}

bool Mesh::consistent() const noexcept {
    if (normals.size() != vertices.size() || texcoords.size() != vertices.size()) return false;
    for (const Indices& tri : indices)
        for (std::uint32_t k : tri)
            if (k >= vertices.size()) return false;
    return true;
}

void Mesh::prepareVAO() {
    if (!dataReady) return;
    release();
    if (!consistent()) {
        logger::logError("Mesh: inconsistent vertex data (", vertices.size(), " vertices, ", normals.size(),
                         " normals, ", texcoords.size(), " texture coordinates, ", indices.size(),
                         " triangles); not uploaded");
        return;
    }
    vertexBuffer = makeGlBuffer(GL_ARRAY_BUFFER, vertices.data(), vertices.size() * sizeof(Vector3f));
    normalBuffer = makeGlBuffer(GL_ARRAY_BUFFER, normals.data(), normals.size() * sizeof(Vector3f));
    texcoordBuffer =
        makeGlBuffer(GL_ARRAY_BUFFER, texcoords.data(), texcoords.size() * sizeof(ostrel::Vector2f));
    indexBuffer = makeGlBuffer(GL_ELEMENT_ARRAY_BUFFER, indices.data(), indices.size() * sizeof(Indices));

    vao = GlVertexArray::generate();
    gl.glBindVertexArray(vao.name());
    gl.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer.name());
    const GlBuffer* buffers[3] = {&vertexBuffer, &normalBuffer, &texcoordBuffer};
    const GLint components[3] = {3, 3, 2};
    for (GLuint attribute = 0; attribute < 3; ++attribute) {
        gl.glEnableVertexAttribArray(attribute);
        gl.glBindBuffer(GL_ARRAY_BUFFER, buffers[attribute]->name());
        gl.glVertexAttribPointer(attribute, components[attribute], GL_FLOAT, GL_FALSE, 0, nullptr);
    }
    gl.glBindVertexArray(0);
    gl.glBindBuffer(GL_ARRAY_BUFFER, 0);
    gl.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    uploadedTriangles_ = indices.size();
    canRender = true;
}

void Mesh::render(GraphicsState*) {
    if (!canRender) return;
    gl.glBindVertexArray(vao.name());
    gl.glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(uploadedTriangles_ * 3), GL_UNSIGNED_INT, nullptr);
    gl.glBindVertexArray(0);
}

void Mesh::release() noexcept {
    canRender = false;
    uploadedTriangles_ = 0;
    vao.release();
    vertexBuffer.release();
    normalBuffer.release();
    texcoordBuffer.release();
    indexBuffer.release();
}

}  // namespace corvale
