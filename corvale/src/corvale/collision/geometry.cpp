/*
 * Gives each convex shape the local point farthest along a direction and a world-aligned box at a
 * position. A CollisionShape carries both into world space through its matrix. Each geometry's
 * supportPoint works in the shape's own frame. CollisionShape::supportPointGlobal turns the
 * direction into that frame, asks the geometry, and transforms the answer back, while boundingBox
 * and boundingSphere use only the matrix's translation. The sphere, box, cylinder and cone boxes
 * are cubes reaching the shape's farthest point, so they hold under any rotation; the ellipsoid,
 * capsule and triangle boxes follow the shape's own axes.
 */
#include <corvale/collision/geometry.h>

#include <ostrel/math/transformation.h>

#include <cmath>

namespace corvale {

using ostrel::AABB;
using ostrel::Vector3f;

namespace {

// Gives 0 both for 0 and for NaN, because both comparisons are false; the box and cylinder support
// points then pick the middle of that axis instead of a face.
float sign(float x) {
    return x > 0.0f ? 1.0f : (x < 0.0f ? -1.0f : 0.0f);
}

float dot(const Vector3f& a, const Vector3f& b) {
    return ostrel::vector::dot(a, b);
}

}  // namespace

Vector3f GeomSphere::supportPoint(const Vector3f& d) const {
    return d.normalized() * radius;
}

// A cube of the radius on every side holds the sphere under any rotation.
AABB GeomSphere::boundingBox(const Vector3f& p) const {
    return AABB(p, Vector3f(radius, radius, radius));
}

Vector3f GeomBox::supportPoint(const Vector3f& d) const {
    return Vector3f(sign(d.x) * halfSize.x, sign(d.y) * halfSize.y, sign(d.z) * halfSize.z);
}

AABB GeomBox::boundingBox(const Vector3f& p) const {
    return AABB(p, Vector3f(boundingRadius, boundingRadius, boundingRadius));
}

// s is the length of the direction's XZ part; the point goes to the rim along it. A direction with
// d.y of 0 gives y 0, a point of the rim's middle circle, still on the surface.
Vector3f GeomCylinder::supportPoint(const Vector3f& d) const {
    const float s = std::sqrt(d.x * d.x + d.z * d.z);
    const float y = sign(d.y) * height * 0.5f;
    if (s > 0.0f) return Vector3f(radius * d.x / s, y, radius * d.z / s);
    // A purely vertical (or zero) direction has no rim side and gives the centre of the top or
    // bottom disc, or the centre itself.
    return Vector3f(0.0f, y, 0.0f);
}

AABB GeomCylinder::boundingBox(const Vector3f& p) const {
    // Half the cylinder's diagonal, sqrt((height/2)² + radius²): for height 2 and radius 1,
    // 0.5·sqrt(4 + 4) ≈ 1.414.
    const float h = 0.5f * std::sqrt(height * height + 4.0f * radius * radius);
    return AABB(p, Vector3f(h, h, h));
}

Vector3f GeomCone::supportPoint(const Vector3f& d) const {
    const float h = height * 0.5f;
    const float sinHalfAngle = radius / std::sqrt(4.0f * h * h + radius * radius);
    // The apex answers every direction within the cone of its normals, d.z > |d|·sin. For radius 1
    // and height 2, sin = 1/sqrt(5) ≈ 0.447: (0, 0, 1) gives the apex (0, 0, 1), while (1, 0, 0)
    // falls to the rim point (1, 0, -1).
    if (sinHalfAngle * d.length() < d.z) return Vector3f(0.0f, 0.0f, h);
    const float s = std::sqrt(d.x * d.x + d.y * d.y);
    if (s > 0.0f) return Vector3f(radius * d.x / s, radius * d.y / s, -h);
    // A zero direction, or one straight down, gives the centre of the base.
    return Vector3f(0.0f, 0.0f, -h);
}

AABB GeomCone::boundingBox(const Vector3f& p) const {
    // The distance from the centre to the base rim, sqrt((height/2)² + radius²), which is at least
    // the apex distance height/2.
    const float h = 0.5f * std::sqrt(height * height + 4.0f * radius * radius);
    return AABB(p, Vector3f(h, h, h));
}

// The point of the ellipsoid whose normal is d: radii² ⊙ d / |radii ⊙ d|.
Vector3f GeomEllipsoid::supportPoint(const Vector3f& d) const {
    const Vector3f scaled = radii * d;
    const float length = scaled.length();
    if (!(length > 0.0f)) return Vector3f(0.0f, 0.0f, 0.0f);
    return radii * scaled / length;
}

AABB GeomEllipsoid::boundingBox(const Vector3f& p) const {
    return AABB(p, radii);
}

Vector3f GeomCapsule::supportPoint(const Vector3f& d) const {
    const Vector3f n = d.normalized();
    return Vector3f(0.0f, n.y > 0.0f ? top : bottom, 0.0f) + n * radius;
}

AABB GeomCapsule::boundingBox(const Vector3f& p) const {
    // The box is centred on the position, so its half height must reach the farther end plus the
    // sphere radius: bottom -1, top 3, radius 0.5 give 3.5.
    const float half = std::fmax(std::fabs(bottom), std::fabs(top)) + radius;
    return AABB(p, Vector3f(radius, half, radius));
}

Vector3f GeomTriangle::supportPoint(const Vector3f& d) const {
    const float da = dot(d, a);
    const float db = dot(d, b);
    const float dc = dot(d, c);
    if (da > db) return da < dc ? c : a;
    return db < dc ? c : b;
}

AABB GeomTriangle::boundingBox(const Vector3f& p) const {
    const Vector3f lo(std::fmin(std::fmin(a.x, b.x), c.x), std::fmin(std::fmin(a.y, b.y), c.y),
                      std::fmin(std::fmin(a.z, b.z), c.z));
    const Vector3f hi(std::fmax(std::fmax(a.x, b.x), c.x), std::fmax(std::fmax(a.y, b.y), c.y),
                      std::fmax(std::fmax(a.z, b.z), c.z));
    // The box spans the vertices, offset by p. Vertices (0,0,0), (2,0,0) and (0,4,0) give centre p
    // + (1,2,0) and half-size (1,2,0).
    return AABB(p + (lo + hi) * 0.5f, (hi - lo) * 0.5f);
}

Vector3f CollisionShape::position() const {
    return ostrel::transformation::translation(transformation);
}

AABB CollisionShape::boundingBox() const {
    return geometry->boundingBox(position());
}

// The half-size's length reaches the box's corners, so the sphere encloses the whole box.
ostrel::Sphere CollisionShape::boundingSphere() const {
    const AABB box = boundingBox();
    return ostrel::Sphere(box.center, box.halfSize.length());
}

Vector3f CollisionShape::supportPointGlobal(const Vector3f& direction) const {
    // Only the direction is turned into the local frame, without translation; the local support
    // point is then moved back with the full transform, translation included.
    const Vector3f local = transformation.invTransformDirection(direction);
    return transformation.transformPoint(geometry->supportPoint(local));
}

}  // namespace corvale
