#pragma once
// TriangleSet: a shape whose triangles collision and tools can walk. The
// callback must not delete the set it walks.

#include <ostrel/geometry/triangle.h>

#include <functional>

namespace corvale {

class TriangleSet {
public:
    // Receives each triangle in object space; a non-zero result stops the walk.
    using TriangleCallback = std::function<int(ostrel::Triangle&)>;

    // The first non-zero result of the callback, 0 after the last triangle.
    virtual int forEach(const TriangleCallback& callback) = 0;

protected:
    ~TriangleSet() = default;
};

}  // namespace corvale
