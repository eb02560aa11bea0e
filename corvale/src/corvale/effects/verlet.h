#pragma once
// VerletChain: a rope of points simulated with Verlet integration and
// distance constraints, pinned at its first point to an anchor and kept out
// of a list of boxes.
//
// One update integrates every point (velocity is the difference to the
// previous position; gravity × gravityFactor × dt² is added), then runs
// `iterations` passes, each solving the distance constraints from the anchor
// down and then pushing every point (a sphere of half a segment) out of the
// boxes it touches. A push-out also stops the point: its previous position
// becomes the position it had before the push.
//
// The first pair of each pass is measured from where the first point was
// before it was pinned, and its correction moves the freshly pinned point
// too: after an update the first point is near the anchor, not on it.
//
// Nothing here allocates per update; addBox and the constructor do.

#include <corvale/core/time.h>

#include <ostrel/container/array.h>
#include <ostrel/geometry/obb.h>
#include <ostrel/math/vector.h>
#include <ostrel/memory/owner.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace corvale {

class VerletChain : public ostrel::Owner {
public:
    // count points at rest, hanging from the anchor straight down (−Y) one
    // segment length apart.
    VerletChain(std::size_t count, const ostrel::Vector3f& anchor, ostrel::Owner* owner);
    ~VerletChain() override;

    std::uint32_t iterations = 40;
    std::uint32_t secondCount = 20;  // not read by the operations below
    float segmentLength = 0.3f;
    float gravityFactor = 1.0f;
    float stiffness = 1.0f;
    ostrel::Vector3f gravity{0.0f, -9.8f, 0.0f};
    ostrel::Vector3f anchor;
    std::vector<ostrel::Vector3f> points;
    std::vector<ostrel::Vector3f> previousPoints;
    ostrel::Array<ostrel::OBB> boxes;

    // An obstacle: a box of that extent (half-size), not turned, centred at the position.
    virtual void addBox(const ostrel::Vector3f& position, const ostrel::Vector3f& extent);
    // integrate(t.delta), then `iterations` times: solveConstraints, then
    // collidePoint for every point in order.
    virtual void update(Time t);
    virtual void integrate(double dt);
    // Pushes point i (a sphere of radius segmentLength / 2) out of every box
    // it touches, box after box; nothing for an index out of range.
    virtual void collidePoint(std::size_t i);
    // Pins the first point to the anchor and pulls every neighbouring pair
    // towards the segment length; nothing with fewer than two points.
    virtual void solveConstraints();
};

}  // namespace corvale
