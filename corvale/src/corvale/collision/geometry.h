#pragma once
// Convex shapes for a support-point based narrow phase: each Geometry answers
// the point of its surface farthest along a direction (in its own frame) and
// its bounding box at a position; a CollisionShape places one geometry in the
// world with a matrix.
//
// Frames: spheres, boxes and ellipsoids are centred on the origin; the
// cylinder and the capsule stand along Y, the cone along Z with its apex at
// +height/2. A zero direction never gives NaN: a point of the shape, or the
// centre for the sphere and the ellipsoid.

#include <ostrel/geometry/aabb.h>
#include <ostrel/geometry/sphere.h>
#include <ostrel/math/matrix.h>
#include <ostrel/math/vector.h>
#include <ostrel/memory/owner.h>

#include <cstdint>

namespace corvale {

enum GeometryType : std::int32_t {
    geometrySphere = 0,
    geometryBox = 1,
    geometryCylinder = 2,
    geometryCone = 3,
    geometryEllipsoid = 4,
    geometryCapsule = 5,
    geometryTriangle = 6,
};

class Geometry : public ostrel::Owner {
public:
    Geometry(std::int32_t type, ostrel::Owner* owner) : ostrel::Owner(owner), type(type) {}

    std::int32_t type;

    virtual ostrel::Vector3f supportPoint(const ostrel::Vector3f& direction) const = 0;
    virtual ostrel::AABB boundingBox(const ostrel::Vector3f& position) const = 0;
};

class GeomSphere : public Geometry {
public:
    GeomSphere(float radius, ostrel::Owner* owner) : Geometry(geometrySphere, owner), radius(radius) {}
    float radius;
    ostrel::Vector3f supportPoint(const ostrel::Vector3f& direction) const override;
    ostrel::AABB boundingBox(const ostrel::Vector3f& position) const override;
};

// The bounding radius is the length of the half-size: the box's bounding box
// stays valid under any rotation.
class GeomBox : public Geometry {
public:
    GeomBox(const ostrel::Vector3f& halfSize, ostrel::Owner* owner)
        : Geometry(geometryBox, owner), halfSize(halfSize), boundingRadius(halfSize.length()) {}
    ostrel::Vector3f halfSize;
    float boundingRadius;
    ostrel::Vector3f supportPoint(const ostrel::Vector3f& direction) const override;
    ostrel::AABB boundingBox(const ostrel::Vector3f& position) const override;
};

class GeomCylinder : public Geometry {
public:
    GeomCylinder(float height, float radius, ostrel::Owner* owner)
        : Geometry(geometryCylinder, owner), height(height), radius(radius) {}
    float height;
    float radius;
    ostrel::Vector3f supportPoint(const ostrel::Vector3f& direction) const override;
    ostrel::AABB boundingBox(const ostrel::Vector3f& position) const override;
};

class GeomCone : public Geometry {
public:
    GeomCone(float radius, float height, ostrel::Owner* owner)
        : Geometry(geometryCone, owner), radius(radius), height(height) {}
    float radius;
    float height;
    ostrel::Vector3f supportPoint(const ostrel::Vector3f& direction) const override;
    ostrel::AABB boundingBox(const ostrel::Vector3f& position) const override;
};

class GeomEllipsoid : public Geometry {
public:
    GeomEllipsoid(const ostrel::Vector3f& radii, ostrel::Owner* owner)
        : Geometry(geometryEllipsoid, owner), radii(radii) {}
    ostrel::Vector3f radii;
    ostrel::Vector3f supportPoint(const ostrel::Vector3f& direction) const override;
    ostrel::AABB boundingBox(const ostrel::Vector3f& position) const override;
};

// The segment from (0, bottom, 0) to (0, top, 0) swept by a sphere of radius.
class GeomCapsule : public Geometry {
public:
    GeomCapsule(float radius, float bottom, float top, ostrel::Owner* owner)
        : Geometry(geometryCapsule, owner), radius(radius), bottom(bottom), top(top) {}
    float radius;
    float bottom;
    float top;
    ostrel::Vector3f supportPoint(const ostrel::Vector3f& direction) const override;
    // Centred on the position, tall enough for both ends.
    ostrel::AABB boundingBox(const ostrel::Vector3f& position) const override;
};

class GeomTriangle : public Geometry {
public:
    GeomTriangle(const ostrel::Vector3f& a, const ostrel::Vector3f& b, const ostrel::Vector3f& c,
                 ostrel::Owner* owner)
        : Geometry(geometryTriangle, owner), a(a), b(b), c(c) {}
    ostrel::Vector3f a;
    ostrel::Vector3f b;
    ostrel::Vector3f c;
    // The vertex with the largest dot product; on a tie between a and b, b.
    ostrel::Vector3f supportPoint(const ostrel::Vector3f& direction) const override;
    ostrel::AABB boundingBox(const ostrel::Vector3f& position) const override;
};

// A geometry (not owned) placed by a rigid matrix (rotation and translation).
class CollisionShape : public ostrel::Owner {
public:
    CollisionShape(Geometry* geometry, const ostrel::Matrix4x4f& transformation, ostrel::Owner* owner)
        : ostrel::Owner(owner), geometry(geometry), transformation(transformation) {}

    Geometry* geometry;
    ostrel::Matrix4x4f transformation;

    virtual ostrel::Vector3f position() const;
    virtual ostrel::AABB boundingBox() const;
    // Centre of the bounding box; radius the length of its half-size.
    virtual ostrel::Sphere boundingSphere() const;
    // The geometry's support point for the direction turned into the shape's
    // frame, carried back to world space.
    virtual ostrel::Vector3f supportPointGlobal(const ostrel::Vector3f& direction) const;
};

}  // namespace corvale
