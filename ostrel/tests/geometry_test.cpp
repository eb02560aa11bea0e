/*
 * Tests the geometry primitives. Default-constructed shapes hold NaN, so fields that were never
 * set show up in results. The tests also cover building boxes from a centre and half size or from
 * corners, normalising planes, and extracting outward-facing frustum planes from a matrix. The
 * intersection tests check where sphere-vs-plane and sphere-vs-OBB report the contact point,
 * normal and penetration depth.
 */
#include <ostrel/geometry/aabb.h>
#include <ostrel/geometry/frustum.h>
#include <ostrel/geometry/intersection.h>
#include <ostrel/geometry/triangle.h>
#include <ostrel/math/transformation.h>

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace ostrel;

// Compares component by component so the tolerance applies per axis, and prints both vectors on
// failure.
void expectNear(const Vector3f& v, const Vector3f& expected, float tolerance) {
    for (std::size_t i = 0; i < 3; ++i) EXPECT_NEAR(v[i], expected[i], tolerance) << v << " vs " << expected;
}

bool allNaN(const Vector3f& v) {
    return std::isnan(v.x) && std::isnan(v.y) && std::isnan(v.z);
}

// Every float member of a default shape is NaN. The exceptions are the triangle's materialIndex,
// which is 0, and Intersection::fact, which is false.
TEST(Geometry, DefaultsAreNaN) {
    const AABB box;
    EXPECT_TRUE(allNaN(box.center) && allNaN(box.halfSize) && allNaN(box.pmin) && allNaN(box.pmax));
    const Sphere sphere;
    EXPECT_TRUE(allNaN(sphere.center) && std::isnan(sphere.radius));
    const Plane plane;
    EXPECT_TRUE(allNaN(plane.normal) && std::isnan(plane.d));
    const OBB obb;
    EXPECT_TRUE(allNaN(obb.extent) && std::isnan(obb.transformation[0]));
    const Triangle triangle;
    EXPECT_TRUE(allNaN(triangle.v[2]) && allNaN(triangle.edges[0]) && allNaN(triangle.barycenter));
    EXPECT_TRUE(std::isnan(triangle.t[1].y) && std::isnan(triangle.d));
    EXPECT_EQ(triangle.materialIndex, 0);
    const Intersection hit;
    EXPECT_FALSE(hit.fact);
    EXPECT_TRUE(allNaN(hit.point) && std::isnan(hit.penetrationDepth));
}

TEST(Geometry, BoxCorners) {
    // The centre (1, 2, 3) minus the half size (0.5, 1, 2) gives pmin (0.5, 1, 1), and the centre
    // plus the half size gives pmax (1.5, 3, 5).
    const AABB box(Vector3f(1.0f, 2.0f, 3.0f), Vector3f(0.5f, 1.0f, 2.0f));
    EXPECT_EQ(box.pmin, Vector3f(0.5f, 1.0f, 1.0f));
    EXPECT_EQ(box.pmax, Vector3f(1.5f, 3.0f, 5.0f));

    struct Case {
        Vector3f pmin, pmax, center, halfSize;
    };
    // For (-1,-2,-3) and (1,2,5), the centre is the midpoint (0,0,1) and the half size is half the
    // span (1,2,4). With swapped corners the half size still comes out positive, while pmin and
    // pmax keep their given order.
    const Case cases[] = {
        {{-1, -2, -3}, {1, 2, 5}, {0, 0, 1}, {1, 2, 4}},
        // Swapped corners are kept as given.
        {{1, 1, 1}, {-1, -1, -1}, {0, 0, 0}, {1, 1, 1}},
        {{2, 0, 0}, {2, 0, 0}, {2, 0, 0}, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        const AABB b = aabb::boxFromMinMax(c.pmin, c.pmax);
        EXPECT_EQ(b.center, c.center);
        EXPECT_EQ(b.halfSize, c.halfSize);
        EXPECT_EQ(b.pmin, c.pmin);
        EXPECT_EQ(b.pmax, c.pmax);
    }
}

TEST(Geometry, PlaneNormalize) {
    // The normal (0,3,4) has length 5. Dividing the normal and d by 5 gives (0, 0.6, 0.8) and d =
    // 2.
    Plane p{Vector3f(0.0f, 3.0f, 4.0f), 10.0f};
    p.normalize();
    expectNear(p.normal, Vector3f(0.0f, 0.6f, 0.8f), 1e-7f);
    EXPECT_EQ(p.d, 2.0f);
}

TEST(Frustum, IdentityGivesTheUnitCubeWithOutwardNormals) {
    // With the identity matrix, clip space is the cube from -1 to 1 on each axis. Each plane keeps
    // points with normal·p + d < 0, so the left plane -x - 1 < 0 admits x > -1. Far lies at z = +1
    // and near at z = -1.
    const Frustum f(Matrix4x4f::identity());
    struct Case {
        std::size_t plane;
        Vector3f normal;
        float d;
    };
    const Case cases[] = {
        {Frustum::left, {-1, 0, 0}, -1}, {Frustum::right, {1, 0, 0}, -1}, {Frustum::bottom, {0, -1, 0}, -1},
        {Frustum::top, {0, 1, 0}, -1},   {Frustum::far, {0, 0, 1}, -1},   {Frustum::near, {0, 0, -1}, -1},
    };
    for (const Case& c : cases) {
        // Negated zeros are -0; compare by value.
        expectNear(f.planes[c.plane].normal, c.normal, 0.0f);
        EXPECT_EQ(f.planes[c.plane].d, c.d) << c.plane;
    }
}

TEST(Frustum, PerspectiveViewClassifiesPoints) {
    // Camera at z = +5 looking down -Z: the view matrix moves the world by -5.
    const Matrix4x4f projection = transformation::perspectiveMatrix(90.0f, 1.0f, 1.0f, 3.0f);
    const Matrix4x4f view = transformation::translationMatrix(Vector3f(0.0f, 0.0f, -5.0f));
    const Frustum f(projection * view);
    struct Case {
        Vector3f point;
        bool inside;
    };
    // In view depths, z = 4.5 sits 0.5 in front of the camera, before the near plane, and z = 1.5
    // sits 3.5 in front, beyond the far plane. At a depth of 2, the 90° cone reaches ±2 sideways,
    // so 1.9 is inside and 2.5 is outside.
    const Case cases[] = {
        {{0.0f, 0.0f, 3.0f}, true},   // 2 in front of the camera
        {{1.9f, -1.9f, 3.0f}, true},  // near the corner of the 90° cone
        {{0.0f, 0.0f, 4.5f}, false},  // before the near plane
        {{0.0f, 0.0f, 1.5f}, false},  // beyond the far plane
        {{2.5f, 0.0f, 3.0f}, false},  // right of the cone
        {{0.0f, 2.5f, 3.0f}, false},  // above
        {{0.0f, 0.0f, 7.0f}, false},  // behind the camera
    };
    for (const Case& c : cases) {
        bool inside = true;
        for (const Plane& p : f.planes) {
            // A point counts as inside only if its signed distance is strictly negative for all
            // six outward-facing planes.
            inside = inside && vector::dot(p.normal, c.point) + p.d < 0.0f;
        }
        EXPECT_EQ(inside, c.inside) << c.point;
    }
    // The extracted planes must come out normalised, so that the signed distances above are real
    // distances.
    for (const Plane& p : f.planes) EXPECT_NEAR(p.normal.length(), 1.0f, 1e-6f);
}

TEST(Intersection, SphereVsPlaneIsTwoSided) {
    // The plane y = 2: 0·x + 1·y + 0·z - 2 = 0.
    const Plane plane{Vector3f(0.0f, 1.0f, 0.0f), -2.0f};
    struct Case {
        Vector3f center;
        float radius;
        bool fact;
        float depth;
        Vector3f point;
    };
    // A hit needs |signed distance| ≤ radius, on either side of the plane. The depth is the radius
    // minus that absolute distance: at y = 2.5 and at y = 1.5 this gives 1 - 0.5 = 0.5. The
    // contact point is the centre minus normal × radius in both cases. At y = 3 the sphere
    // touches, which still counts as a hit with depth 0.
    const Case cases[] = {
        {{0.0f, 2.5f, 0.0f}, 1.0f, true, 0.5f, {0.0f, 1.5f, 0.0f}},
        {{3.0f, 1.5f, 0.0f}, 1.0f, true, 0.5f, {3.0f, 0.5f, 0.0f}},
        {{0.0f, 3.0f, 0.0f}, 1.0f, true, 0.0f, {0.0f, 2.0f, 0.0f}},
        {{0.0f, 4.0f, 0.0f}, 1.0f, false, 0.0f, {}},
        {{0.0f, -1.0f, 0.0f}, 1.0f, false, 0.0f, {}},
    };
    for (const Case& c : cases) {
        const Intersection hit = intersection::sphereVsPlane(Sphere(c.center, c.radius), plane);
        EXPECT_EQ(hit.fact, c.fact) << c.center;
        if (c.fact) {
            EXPECT_EQ(hit.penetrationDepth, c.depth) << c.center;
            EXPECT_EQ(hit.point, c.point);
            EXPECT_EQ(hit.normal, plane.normal);
        } else {
            // On a miss, the result keeps its NaN defaults rather than zeros.
            EXPECT_TRUE(allNaN(hit.point) && allNaN(hit.normal) && std::isnan(hit.penetrationDepth));
        }
    }
}

TEST(Intersection, SphereVsOBB) {
    OBB axisAligned{Vector3f(1.0f, 1.0f, 1.0f), Matrix4x4f::identity()};
    // Turned 90° about Z (box X is world Y) and moved to x = 10.
    OBB turned{Vector3f(1.0f, 2.0f, 3.0f), Matrix4x4f(0, -1, 0, 10, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1)};
    struct Case {
        const char* name;
        const OBB* box;
        Vector3f center;
        float radius;
        bool fact;
        Vector3f point, normal;
        float depth;
    };
    // The contact point is the box point nearest the centre, and depth is the radius minus the
    // distance to it. At (3,0,0) this gives (1,0,0), a distance of 2 and a depth of 0. When the
    // centre is inside the box, the point is the centre itself, the normal is zero and the depth
    // is the full radius. At (2,2,0) each axis alone is within 1.2 of the box, but the corner
    // (1,1,0) lies √2 ≈ 1.41 away, so the sphere misses. Unlike sphereVsPlane, a miss here reports
    // zeros.
    const Case cases[] = {
        {"touching", &axisAligned, {3, 0, 0}, 2, true, {1, 0, 0}, {1, 0, 0}, 0},
        {"overlapping face", &axisAligned, {0, 0, -2.5f}, 2, true, {0, 0, -1}, {0, 0, -1}, 0.5f},
        {"centre inside", &axisAligned, {0.5f, 0, 0}, 0.25f, true, {0.5f, 0, 0}, {0, 0, 0}, 0.25f},
        {"early out along x", &axisAligned, {3.5f, 0, 0}, 2, false, {0, 0, 0}, {0, 0, 0}, 0},
        {"past the corner", &axisAligned, {2, 2, 0}, 1.2f, false, {0, 0, 0}, {0, 0, 0}, 0},
        {"turned, box x face", &turned, {10, 1.5f, 0}, 1, true, {10, 1, 0}, {0, 1, 0}, 0.5f},
        {"turned, inside", &turned, {11.5f, 0, 0}, 1, true, {11.5f, 0, 0}, {0, 0, 0}, 1},
        // Within reach along world x only if the box were not turned.
        {"turned, miss", &turned, {10, 2.5f, 0}, 1, false, {0, 0, 0}, {0, 0, 0}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Intersection hit = intersection::sphereVsOBB(Sphere(c.center, c.radius), *c.box);
        EXPECT_EQ(hit.fact, c.fact);
        expectNear(hit.point, c.point, 1e-6f);
        expectNear(hit.normal, c.normal, 1e-6f);
        EXPECT_NEAR(hit.penetrationDepth, c.depth, 1e-6f);
    }
}

}  // namespace
