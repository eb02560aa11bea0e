// Oriented bounding box: half-extents along the box's own axes and the
// box-to-world transformation (rotation in the upper 3×3, centre in the
// translation; no scale).
#pragma once

#include <ostrel/math/matrix.h>
#include <ostrel/math/vector.h>

namespace ostrel {

struct OBB {
    Vector3f extent;
    Matrix4x4f transformation;
};

}  // namespace ostrel
