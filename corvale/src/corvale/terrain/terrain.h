#pragma once
// Terrain: a grid mesh of width × depth vertices, spacing apart on x and z,
// whose heights come from a heightmap; drawn by the deferred terrain pass.
//
// Vertex (i, j) sits at (i × spacing, height(u, v), j × spacing) with
// u = i / (width − 1), v = j / (depth − 1), and is vertex i × depth + j; each
// grid cell is two triangles wound counter-clockwise seen from above, so the
// normals of a flat terrain point up. A grid needs at least 2 × 2 vertices and
// at most maxVertices (indices are 32-bit, and the mesh is held on the CPU):
// other sizes are refused with a logged error.
//
// getHeight answers the surface height under a world point from the same
// heightmap, consistent with the mesh: the grid spans (width − 1) × spacing,
// so that is what u and v are measured against.

#include <corvale/graphics/drawable.h>

#include <ostrel/math/vector.h>
#include <ostrel/memory/owner.h>

#include <cstdint>
#include <utility>

namespace corvale {

class Entity;
class Heightmap;
class Mesh;

class Terrain : public ostrel::Owner, public Drawable {
public:
    static constexpr std::uint64_t maxVertices = std::uint64_t{1} << 24;

    // Keeps the heightmap (not owned) and makes the mesh on the CPU (owned by
    // the terrain); updateMesh uploads it.
    Terrain(Heightmap* heightmap, std::uint32_t width, std::uint32_t depth, float spacing,
            ostrel::Owner* owner);

    std::uint32_t width = 0;
    std::uint32_t depth = 0;
    float spacing = 1.0f;
    Mesh* mesh = nullptr;
    Heightmap* heightmap = nullptr;

    // A new mesh owned by owner for the grid, with its data ready and its
    // normals; it becomes this terrain's mesh (a previous mesh owned by the
    // terrain is deleted) and the three sizes are kept. Null for a refused size.
    virtual Mesh* createMesh(std::uint32_t width, std::uint32_t depth, float spacing, ostrel::Owner* owner);
    // The mesh's draw.
    void render(GraphicsState* state) override;
    // Normals again, then the upload of the vertex array.
    virtual void updateMesh();
    // The height under a world point for a terrain drawn by the entity: the
    // point relative to the entity's position, divided by its scale (rotation is
    // not applied), gives u and v; the result is scaled by the entity's y scale.
    virtual float getHeight(const Entity& terrainEntity, const ostrel::Vector3f& point);

    template <class T>
    std::pair<Terrain*, T> makePair(T argument) {
        return {this, argument};
    }
};

namespace terrain {

// Flagged as terrain, or drawn with a Terrain: the deferred passes send such
// entities to the terrain pass and leave them out of the others.
bool isTerrainEntity(const Entity& entity);

}  // namespace terrain

}  // namespace corvale
