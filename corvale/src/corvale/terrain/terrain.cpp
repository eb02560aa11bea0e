/*
 * Builds a terrain's grid mesh on the CPU by sampling the heightmap at each vertex, draws it,
 * re-uploads it, and answers surface heights under world points. createMesh fills vertices,
 * texture coordinates and two triangles per cell. It then has the mesh compute its normals and
 * bounds, and only after that replaces the terrain's mesh and sizes. getHeight maps a world point
 * back into the same u, v range the mesh was built with and reads the heightmap, not the
 * triangles. updateMesh must run after the CPU data changes to upload it.
 */
#include <corvale/terrain/terrain.h>

#include <corvale/core/logger.h>
#include <corvale/graphics/entity.h>
#include <corvale/graphics/mesh.h>
#include <corvale/terrain/heightmap.h>

namespace corvale {

using ostrel::Vector2f;
using ostrel::Vector3f;

Terrain::Terrain(Heightmap* map, std::uint32_t w, std::uint32_t d, float s, ostrel::Owner* owner)
    : ostrel::Owner(owner), heightmap(map) {
    Terrain::createMesh(w, d, s, this);
}

Mesh* Terrain::createMesh(std::uint32_t w, std::uint32_t d, float s, ostrel::Owner* owner) {
    const std::uint64_t count = std::uint64_t{w} * d;
    // Example: 4096x4096 is exactly 2^24 and passes, while 4097x4096 is refused. The product is
    // taken in 64 bits, so it cannot wrap before the check.
    if (w < 2 || d < 2 || count > maxVertices) {
        logger::logError("Terrain.createMesh failed: grid ", w, "x", d, " refused (at least 2x2, at most ",
                         maxVertices, " vertices)");
        return nullptr;
    }
    auto* created = new Mesh(owner);
    created->vertices.resize(count);
    created->normals.resize(count);
    created->texcoords.resize(count);
    created->indices.reserve(std::size_t{2} * (w - 1) * (d - 1));
    // The index fits 32 bits because count is at most maxVertices.
    const auto index = [d](std::uint32_t i, std::uint32_t j) { return i * d + j; };
    for (std::uint32_t i = 0; i < w; ++i) {
        const float u = static_cast<float>(i) / static_cast<float>(w - 1);
        for (std::uint32_t j = 0; j < d; ++j) {
            const float v = static_cast<float>(j) / static_cast<float>(d - 1);
            const float h = heightmap != nullptr ? heightmap->getHeight(u, v) : 0.0f;
            created->vertices[index(i, j)] =
                Vector3f(static_cast<float>(i) * s, h, static_cast<float>(j) * s);
            created->texcoords[index(i, j)] = Vector2f(u, v);
        }
    }
    for (std::uint32_t j = 0; j + 1 < d; ++j) {
        for (std::uint32_t i = 0; i + 1 < w; ++i) {
            // The corners are a=(i,j), b=(i,j+1), c=(i+1,j+1) and e=(i+1,j). The orders a,b,c and
            // a,c,e keep both triangles of a cell wound the same way.
            const std::uint32_t a = index(i, j), b = index(i, j + 1), c = index(i + 1, j + 1),
                                e = index(i + 1, j);
            created->indices.push_back({a, b, c});
            created->indices.push_back({a, c, e});
        }
    }
    created->generateNormals();
    created->calcBoundingBox();
    created->dataReady = true;

    // The old mesh is replaced only once the new one is complete, so a refused size leaves the
    // previous mesh in use.
    if (mesh != nullptr) deleteOwnedObject(mesh);
    mesh = created;
    width = w;
    depth = d;
    spacing = s;
    return created;
}

void Terrain::render(GraphicsState* state) {
    if (mesh != nullptr) mesh->render(state);
}

void Terrain::updateMesh() {
    if (mesh == nullptr) return;
    mesh->generateNormals();
    mesh->prepareVAO();
}

float Terrain::getHeight(const Entity& terrainEntity, const Vector3f& point) {
    if (heightmap == nullptr || width < 2 || depth < 2) return 0.0f;
    const Vector3f& scale = terrainEntity.scale;
    const Vector3f local = point - terrainEntity.position;
    // Example: width 5, spacing 2, scale 1 and a point 4 units past the entity on x give u = 4 / 8
    // = 0.5.
    const float u = local.x / scale.x / (static_cast<float>(width - 1) * spacing);
    const float v = local.z / scale.z / (static_cast<float>(depth - 1) * spacing);
    return heightmap->getHeight(u, v) * scale.y;
}

bool terrain::isTerrainEntity(const Entity& entity) {
    return entity.terrain == 1 || dynamic_cast<const Terrain*>(entity.drawable) != nullptr;
}

}  // namespace corvale
