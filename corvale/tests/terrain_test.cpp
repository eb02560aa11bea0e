/*
 * Checks terrain and the pieces around it without a GL context. It covers the vertex and triangle
 * layout of the grids Terrain builds from a heightmap, the refusal of unusable grid sizes, and
 * height lookup under a transformed entity. It also covers the image and noise heightmaps, terrain
 * entity detection, TerrainMaterial layers, level choice in LODDrawable and the billboard's
 * model-view matrix. A Terrain keeps its Mesh in mesh, which createMesh replaces when given the
 * terrain as owner. Tests built on LogCapture expect an empty log, or a specific message on
 * refusal.
 */
#include <corvale/graphics/billboard.h>
#include <corvale/graphics/entity.h>
#include <corvale/graphics/lod.h>
#include <corvale/graphics/mesh.h>
#include <corvale/graphics/state.h>
#include <corvale/terrain/heightmap.h>
#include <corvale/terrain/opensimplex.h>
#include <corvale/terrain/terrain.h>
#include <corvale/terrain/terrainmaterial.h>

#include "support/logcapture.h"

#include <ostrel/image/image.h>
#include <ostrel/math/quaternion.h>
#include <ostrel/math/transformation.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

namespace corvale {
namespace {

using ostrel::Matrix4x4f;
using ostrel::Vector3f;
using testsupport::LogCapture;

// Heights from a formula, to tell vertices apart.
struct SlopeHeightmap : Heightmap {
    // Height grows with u and with v squared, so neighbouring vertices differ and interpolation
    // errors show.
    float getHeight(float u, float v) override { return 3.0f * u + 10.0f * v * v; }
};

struct FlatHeightmap : Heightmap {
    // A constant height of 2 makes every vertex height and normal known in advance.
    float getHeight(float, float) override { return 2.0f; }
};

using TerrainTest = LogCapture;

TEST_F(TerrainTest, GridsHaveTheirCountsAndJoinNeighbouringVertices) {
    FlatHeightmap flat;
    struct Case {
        std::uint32_t width, depth;
        std::size_t vertices, triangles;
    };
    // Vertices number width × depth and triangles 2 × (width − 1) × (depth − 1): a 3×5 grid gives
    // 15 and 16, a 7×2 grid gives 14 and 12.
    const Case cases[] = {{2, 2, 4, 2}, {3, 5, 15, 16}, {7, 2, 14, 12}};
    for (const Case& c : cases) {
        Terrain terrain(&flat, c.width, c.depth, 0.5f, nullptr);
        ASSERT_NE(terrain.mesh, nullptr);
        const Mesh& mesh = *terrain.mesh;
        EXPECT_EQ(mesh.vertices.size(), c.vertices);
        EXPECT_EQ(mesh.normals.size(), c.vertices);
        EXPECT_EQ(mesh.texcoords.size(), c.vertices);
        ASSERT_EQ(mesh.indices.size(), c.triangles);
        EXPECT_TRUE(mesh.dataReady);
        EXPECT_TRUE(mesh.consistent());
        // Vertex (i, j) is i × depth + j.
        for (std::uint32_t i = 0; i < c.width; ++i) {
            for (std::uint32_t j = 0; j < c.depth; ++j) {
                const std::size_t k = std::size_t{i} * c.depth + j;
                // x and z step by the spacing of 0.5 and y is the flat height of 2; texcoords run
                // from 0 to 1 along each axis, so i = 1 of width 3 gives 0.5.
                EXPECT_EQ(mesh.vertices[k], Vector3f(0.5f * i, 2.0f, 0.5f * j));
                EXPECT_FLOAT_EQ(mesh.texcoords[k].x, static_cast<float>(i) / (c.width - 1));
                EXPECT_FLOAT_EQ(mesh.texcoords[k].y, static_cast<float>(j) / (c.depth - 1));
                EXPECT_NEAR(mesh.normals[k].y, 1.0f, 1e-6f);
            }
        }
        // Every triangle is half a grid cell: its corners differ by at most one
        // step on each axis, and it faces up.
        std::vector<int> cellUse((c.width - 1) * (c.depth - 1), 0);
        // iMin and jMin find the triangle's lower cell corner; starting at width and depth lets
        // any real corner lower them.
        for (const Mesh::Indices& t : mesh.indices) {
            std::uint32_t iMin = c.width, jMin = c.depth;
            for (const std::uint32_t k : t) {
                iMin = std::min(iMin, k / c.depth);
                jMin = std::min(jMin, k % c.depth);
            }
            for (const std::uint32_t k : t) {
                // The unsigned subtraction can't wrap, because each corner is at least the
                // minimum.
                EXPECT_LE(k / c.depth - iMin, 1u);
                EXPECT_LE(k % c.depth - jMin, 1u);
            }
            // The cross product of the two edges from corner 0 has positive y when the corners run
            // counter-clockwise seen from above, the winding the GL test draws as a front face.
            const Vector3f n = ostrel::vector::cross(mesh.vertices[t[1]] - mesh.vertices[t[0]],
                                                     mesh.vertices[t[2]] - mesh.vertices[t[0]]);
            EXPECT_GT(n.y, 0.0f);
            // Each cell is indexed by its lower corner, so the check that follows proves every
            // cell gets exactly its two halves, with none missed or doubled.
            ++cellUse[iMin * (c.depth - 1) + jMin];
        }
        for (const int use : cellUse) EXPECT_EQ(use, 2);
    }
    EXPECT_EQ(takeLog(), "");
}

TEST_F(TerrainTest, HostileGridSizesAreRefused) {
    FlatHeightmap flat;
    Terrain terrain(&flat, 2, 2, 1.0f, nullptr);
    Mesh* kept = terrain.mesh;
    struct Case {
        std::uint32_t width, depth;
    };
    // The cases are a zero side, a single vertex, a single row with no cells, 0xFFFFFFFF, and
    // 70000×70000, whose vertex count of 4.9 × 10⁹ passes 32 bits; 4097×4097 is refused as well.
    const Case cases[] = {{0, 5}, {5, 0}, {1, 1}, {1, 100}, {0xFFFFFFFFu, 2}, {70000, 70000}, {4097, 4097}};
    for (const Case& c : cases) {
        EXPECT_EQ(terrain.createMesh(c.width, c.depth, 1.0f, &terrain), nullptr);
        EXPECT_NE(takeLog().find("Terrain.createMesh failed: grid " + std::to_string(c.width) + "x" +
                                 std::to_string(c.depth) + " refused"),
                  std::string::npos);
        // A refused grid leaves the current mesh and size as they were.
        EXPECT_EQ(terrain.mesh, kept);
        EXPECT_EQ(terrain.width, 2u);
    }
    // A 1×1 terrain never gets a mesh; its height lookup returns 0, and render and updateMesh do
    // nothing, even with a null state.
    Terrain none(&flat, 1, 1, 1.0f, nullptr);
    EXPECT_EQ(none.mesh, nullptr);
    EXPECT_EQ(none.getHeight(Entity(nullptr), Vector3f(0.0f, 0.0f, 0.0f)), 0.0f);
    none.render(nullptr);  // nothing to draw
    none.updateMesh();

    // A new grid replaces the terrain's own mesh.
    Mesh* made = terrain.createMesh(3, 4, 1.0f, &terrain);
    ASSERT_NE(made, nullptr);
    // With the terrain as owner the new mesh is installed, and the owned list still holds one
    // entry.
    EXPECT_EQ(terrain.mesh, made);
    EXPECT_EQ(terrain.ownedObjects().size(), 1u);
}

TEST_F(TerrainTest, HeightUnderAPointMatchesTheMeshVertices) {
    SlopeHeightmap slope;
    Terrain terrain(&slope, 5, 4, 2.5f, nullptr);
    Entity entity(nullptr);
    entity.position = Vector3f(-3.0f, 1.0f, 7.0f);
    entity.scale = Vector3f(2.0f, 3.0f, 0.5f);
    entity.drawable = &terrain;
    // The 5×4 grid at spacing 2.5 is moved to (-3, 1, 7) and scaled by 2, 3 and 0.5; update fills
    // absoluteTransformation. SlopeHeightmap gives 0 at (0, 0), so the first expected height is 0.
    entity.update({});
    // At the entity's position: the height at (0, 0) times the y scale.
    EXPECT_FLOAT_EQ(terrain.getHeight(entity, entity.position), slope.getHeight(0.0f, 0.0f) * 3.0f);
    // Every vertex, carried to the world as the entity draws it, gives back its height.
    for (const Vector3f& vertex : terrain.mesh->vertices) {
        const Vector3f world = entity.absoluteTransformation.transformPoint(vertex);
        // The lookup undoes the x and z scales of 2 and 0.5 and gives the vertex height times the
        // y scale of 3, without adding the entity's y offset of 1.
        EXPECT_NEAR(terrain.getHeight(entity, world), vertex.y * 3.0f, 1e-4f) << vertex.x << "," << vertex.z;
    }
}

TEST(Heightmaps, ImageHeightmapSamplesTheRedChannelBilinearly) {
    ostrel::ImagePtr<> image = ostrel::image::makeImage(2, 2, 4, 8);
    const float reds[2][2] = {{0.0f, 0.4f}, {0.2f, 1.0f}};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x) image->setPixelColor(ostrel::Color4f(reds[y][x], 0.9f, 0.9f, 1.0f), x, y);
    ImageHeightmap heightmap(image.get(), 10.0f, nullptr);
    struct Case {
        float u, v, expected;
    };
    // u and v become pixels as u × width and v × height, with reds[y][x]: (0.5, 0) reads red 0.4,
    // giving 4; (0.25, 0.25) is the mean (0 + 0.4 + 0.2 + 1) / 4 = 0.4, giving 4; (0.25, 0) lies
    // halfway between 0 and 0.4, giving 2; (1, 1) reads pixel (2, 2), which clamps to (1, 1),
    // giving 10.
    const Case cases[] = {
        {0.0f, 0.0f, 0.0f},  {0.5f, 0.0f, 4.0f},  {0.25f, 0.25f, 4.0f},  // the mean of the four
        {0.5f, 0.5f, 10.0f}, {1.0f, 1.0f, 10.0f},                        // reads clamp to the image
        {0.25f, 0.0f, 2.0f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(heightmap.getHeight(c.u, c.v), c.expected, 1e-4f) << c.u << "," << c.v;
    // Without an image, every height is 0.
    ImageHeightmap empty(nullptr, 10.0f, nullptr);
    EXPECT_EQ(empty.getHeight(0.5f, 0.5f), 0.0f);
}

TEST(OpenSimplexNoise, IsDeterministicBoundedAndContinuous) {
    // Two generators on one seed must agree exactly, while a third seed must give different
    // values.
    const OpenSimplexNoise a(1234), b(1234), other(99);
    double largest = 0.0, sum = 0.0;
    int differing = 0;
    std::uint32_t state = 12345;
    // A linear congruential step; the top 24 bits divided by 2^24 give [0, 1), which is shifted
    // and scaled to [−100, 100), and the fixed seed makes every run use the same samples.
    const auto next = [&state] {
        state = state * 1664525u + 1013904223u;
        return (static_cast<double>(state >> 8) / 16777216.0 - 0.5) * 200.0;
    };
    constexpr int samples = 20000;
    for (int i = 0; i < samples; ++i) {
        const double x = next(), y = next(), z = next(), w = next();
        const double n2 = a.noise2D(x, y);
        const double n4 = a.noise4D(x, y, z, w);
        ASSERT_EQ(n2, b.noise2D(x, y));
        ASSERT_EQ(n4, b.noise4D(x, y, z, w));
        // This is counted rather than asserted, since two seeds may agree at some points; over 90%
        // of samples must differ.
        if (n4 != other.noise4D(x, y, z, w)) ++differing;
        largest = std::max({largest, std::fabs(n2), std::fabs(n4)});
        sum += n2 + n4;
        // Continuity: a step of 1e-4 changes the value by little.
        EXPECT_LT(std::fabs(a.noise2D(x + 1e-4, y) - n2), 1e-2) << x << "," << y;
        EXPECT_LT(std::fabs(a.noise4D(x, y, z + 1e-4, w) - n4), 1e-2)
            << x << "," << y << "," << z << "," << w;
    }
    EXPECT_LE(largest, 1.0);
    EXPECT_GT(largest, 0.3);                            // not flat
    // The mean of all 40000 values, 2D and 4D together, stays within 0.02 of 0.
    EXPECT_LT(std::fabs(sum / (2.0 * samples)), 0.02);  // centred on 0
    EXPECT_GT(differing, samples * 9 / 10);

    // Inputs with no lattice cell give 0.
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(a.noise2D(std::nan(""), 0.0), 0.0);
    EXPECT_EQ(a.noise4D(0.0, inf, 0.0, 0.0), 0.0);
    EXPECT_EQ(a.noise2D(1e300, -1e300), 0.0);
}

TEST(Heightmaps, OpenSimplexHeightmapWrapsWhenSeamless) {
    OpenSimplexHeightmap heightmap(nullptr, 7);
    EXPECT_TRUE(heightmap.seamless);
    EXPECT_EQ(heightmap.frequency3, 19.4f);
    EXPECT_EQ(heightmap.amplitude2, 20.0f);
    float spread = 0.0f;
    for (int k = 0; k <= 10; ++k) {
        const float t = static_cast<float>(k) / 10.0f;
        // Seamless maps match at u = 0 and u = 1, and at v = 0 and v = 1, at each of 11 samples.
        EXPECT_NEAR(heightmap.getHeight(0.0f, t), heightmap.getHeight(1.0f, t), 1e-3f) << t;
        EXPECT_NEAR(heightmap.getHeight(t, 0.0f), heightmap.getHeight(t, 1.0f), 1e-3f) << t;
        spread = std::max(spread, std::fabs(heightmap.getHeight(t, 0.3f) - heightmap.getHeight(0.0f, 0.3f)));
    }
    // The edges match without the map being flat: heights along v = 0.3 vary by more than 1.
    EXPECT_GT(spread, 1.0f);
    // The sum of the three octaves.
    const OpenSimplexNoise noise(7);
    heightmap.seamless = false;
    // With seamless off, a height is the sum of three octaves at frequencies 1, 8 and 19.4 with
    // amplitudes 15, 20 and 15, each sampled at (u, v) times its frequency.
    const double expected = 15.0 * noise.noise2D(0.3 * 1.0, 0.6 * 1.0) +
                            20.0 * noise.noise2D(0.3f * 8.0f, 0.6f * 8.0f) +
                            15.0 * noise.noise2D(0.3f * 19.4f, 0.6f * 19.4f);
    EXPECT_NEAR(heightmap.getHeight(0.3f, 0.6f), expected, 1e-4);
    // Without seaming, the edges at u = 0 and u = 1 no longer match.
    EXPECT_GT(std::fabs(heightmap.getHeight(0.0f, 0.5f) - heightmap.getHeight(1.0f, 0.5f)), 1e-3f);
}

TEST(Terrain, TerrainEntitiesAreFlaggedOrDrawnWithATerrain) {
    FlatHeightmap flat;
    Terrain terrain(&flat, 3, 3, 1.0f, nullptr);
    Entity plain(nullptr), flagged(nullptr), drawn(nullptr), meshOnly(nullptr);
    // An entity counts as terrain when its terrain flag is set or its drawable is a Terrain; one
    // whose drawable is only the terrain's mesh doesn't.
    flagged.terrain = 1;
    drawn.drawable = &terrain;
    meshOnly.drawable = terrain.mesh;
    EXPECT_FALSE(terrain::isTerrainEntity(plain));
    EXPECT_TRUE(terrain::isTerrainEntity(flagged));
    EXPECT_TRUE(terrain::isTerrainEntity(drawn));
    EXPECT_FALSE(terrain::isTerrainEntity(meshOnly));

    // Its bounding box is its mesh's, as for a mesh.
    drawn.position = Vector3f(10.0f, 0.0f, 0.0f);
    drawn.update({});
    meshOnly.position = drawn.position;
    meshOnly.update({});
    // The terrain entity's box matches that of an entity drawing the same mesh directly at the
    // same place.
    EXPECT_EQ(drawn.boundingBox().center, meshOnly.boundingBox().center);
    EXPECT_EQ(drawn.boundingBox().halfSize, meshOnly.boundingBox().halfSize);
    EXPECT_EQ(drawn.boundingBox().halfSize, Vector3f(2.0f, 2.0f, 2.0f));

    // makePair pairs the terrain's pointer with the given value.
    const auto pair = terrain.makePair(42);
    EXPECT_EQ(pair.first, &terrain);
    EXPECT_EQ(pair.second, 42);
}

TEST(TerrainMaterial, LayersAreOwnedAndShareItsAlphaTest) {
    TerrainMaterial material(nullptr);
    EXPECT_EQ(material.alphaTestThreshold, 0.0f);
    // Layers added after this take 0.25 as their threshold.
    material.alphaTestThreshold = 0.25f;
    Material* first = material.addLayer();
    Material* second = material.addLayer();
    ASSERT_EQ(material.layers.length(), 2u);
    EXPECT_EQ(material.layers[0], first);
    EXPECT_EQ(material.layers[1], second);
    EXPECT_EQ(second->alphaTestThreshold, 0.25f);
    // The material owns both layers.
    EXPECT_EQ(material.ownedObjects().size(), 2u);
}

// Counts its draws.
struct RecordingDrawable : Drawable {
    int draws = 0;
    void render(GraphicsState*) override { ++draws; }
};

TEST(LODDrawable, DrawsTheLevelsWhoseRangeHoldsTheCameraDistance) {
    RecordingDrawable near, middle, far, overlapping;
    LODDrawable lod(nullptr);
    lod.addLevel(&near, nullptr, 0.0f, 10.0f);
    lod.addLevel(&middle, nullptr, 10.0f, 50.0f);
    lod.addLevel(&far, nullptr, 50.0f, 1000.0f);
    lod.addLevel(&overlapping, nullptr, 40.0f, 60.0f);
    // A level with no drawable is skipped.
    lod.addLevel(nullptr, nullptr, 0.0f, 1000.0f);  // nothing to draw
    struct Case {
        float distance;
        int near, middle, far, overlapping;
    };
    // Ranges include their lower bound and exclude their upper one: 10 draws middle but not near,
    // 50 draws far and overlapping, and 1000 draws nothing; at 45 and 50, two overlapping ranges
    // both draw.
    const Case cases[] = {
        {0.0f, 1, 0, 0, 0},  {9.99f, 1, 0, 0, 0}, {10.0f, 0, 1, 0, 0},   {45.0f, 0, 1, 0, 1},
        {50.0f, 0, 0, 1, 1}, {60.0f, 0, 0, 1, 0}, {1000.0f, 0, 0, 0, 0}, {-1.0f, 0, 0, 0, 0},
    };
    GraphicsState state;
    for (const Case& c : cases) {
        near.draws = middle.draws = far.draws = overlapping.draws = 0;
        // The distance is measured from the camera to the model's translation, in any direction.
        state.cameraPosition = Vector3f(1.0f, 2.0f, 3.0f);
        // The model is placed along the slanted unit direction (2, −1, 2)/3, so the distance is a
        // true length and not a single coordinate.
        const Vector3f direction = Vector3f(2.0f, -1.0f, 2.0f).normalized();
        state.modelMatrix = ostrel::transformation::translationMatrix(state.cameraPosition +
                                                                      direction * std::fabs(c.distance));
        // The −1 case sits at distance 1 and then gets NaN in element 12; a NaN distance falls in
        // no range, so nothing draws.
        if (c.distance < 0.0f) state.modelMatrix[12] = std::nanf("");
        lod.render(&state);
        EXPECT_EQ(near.draws, c.near) << c.distance;
        EXPECT_EQ(middle.draws, c.middle) << c.distance;
        EXPECT_EQ(far.draws, c.far) << c.distance;
        EXPECT_EQ(overlapping.draws, c.overlapping) << c.distance;
    }
}

TEST(Billboard, ModelViewFacesTheCameraWithTheModelsPlaceScaleAndAngle) {
    GraphicsState state;
    const ostrel::Quaternionf cameraTurn =
        ostrel::quaternion::rotationQuaternion(Vector3f(0.3f, 1.0f, -0.2f).normalized(), 1.1f);
    // The camera sits at (4, 5, 6) turned about a slanted axis, and the three view matrices are
    // set consistently with each other.
    const Matrix4x4f invView =
        ostrel::transformation::translationMatrix(Vector3f(4.0f, 5.0f, 6.0f)) * cameraTurn.toMatrix4x4();
    state.invViewMatrix = invView;
    state.viewMatrix = invView.inverse();
    state.invViewRotationMatrix = cameraTurn.toMatrix4x4();
    // The model is rotated as well; only its place and its x and y scale count.
    const Vector3f place(-1.0f, 2.0f, -8.0f);
    // The model is turned by 0.7 and scaled by 2, 3 and 5; neither the turn nor the z scale may
    // reach the billboard.
    state.modelMatrix = ostrel::transformation::translationMatrix(place) *
                        ostrel::quaternion::rotationQuaternion(0, 0.7f).toMatrix4x4() *
                        ostrel::transformation::scaleMatrix(Vector3f(2.0f, 3.0f, 5.0f));
    for (const float angle : {0.0f, 90.0f, -30.0f}) {
        const Matrix4x4f mv = Billboard::modelViewMatrix(state, angle);
        // The quad's centre lands where the model's place is seen.
        const Vector3f centre = mv.transformPoint(Vector3f(0.0f, 0.0f, 0.0f));
        const Vector3f seen = state.viewMatrix.transformPoint(place);
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(centre[k], seen[k], 1e-4f);
        // It lies in the view plane: its normal is the view axis, its edges are
        // the x and y scale long, turned by the angle.
        const Vector3f normal = mv.transformDirection(Vector3f(0.0f, 0.0f, 1.0f));
        EXPECT_NEAR(normal.x, 0.0f, 1e-5f);
        EXPECT_NEAR(normal.y, 0.0f, 1e-5f);
        EXPECT_NEAR(normal.z, 1.0f, 1e-5f);
        const Vector3f xEdge = mv.transformDirection(Vector3f(1.0f, 0.0f, 0.0f));
        const Vector3f yEdge = mv.transformDirection(Vector3f(0.0f, 1.0f, 0.0f));
        EXPECT_NEAR(xEdge.length(), 2.0f, 1e-5f);
        EXPECT_NEAR(yEdge.length(), 3.0f, 1e-5f);
        // Degrees become radians; at 90 the x edge is (0, −2), and at −30 it is (2 cos 30°, 2 sin
        // 30°) ≈ (1.732, 1).
        const float radians = angle * 3.14159265f / 180.0f;
        // The library's rotation matrix turns by −angle under M·v.
        EXPECT_NEAR(xEdge.x / 2.0f, std::cos(radians), 1e-5f) << angle;
        EXPECT_NEAR(xEdge.y / 2.0f, -std::sin(radians), 1e-5f) << angle;
    }
}

}  // namespace
}  // namespace corvale
