#pragma once
// Five cameras four units from the origin looking at it, from the sides, from
// behind and from above, with the rotation (degrees, as Entity::setRotation
// takes them) that turns a camera or a light that way.

#include <ostrel/math/vector.h>

namespace corvale::testsupport {

struct ViewSide {
    const char* name;
    ostrel::Vector3f position;
    ostrel::Vector3f rotation;
};

inline const ViewSide viewSides[] = {
    {"from +z", ostrel::Vector3f(0.0f, 0.0f, 4.0f), ostrel::Vector3f(0.0f, 0.0f, 0.0f)},
    {"from +x", ostrel::Vector3f(4.0f, 0.0f, 0.0f), ostrel::Vector3f(0.0f, 90.0f, 0.0f)},
    {"from -x", ostrel::Vector3f(-4.0f, 0.0f, 0.0f), ostrel::Vector3f(0.0f, -90.0f, 0.0f)},
    {"from -z", ostrel::Vector3f(0.0f, 0.0f, -4.0f), ostrel::Vector3f(0.0f, 180.0f, 0.0f)},
    {"from above", ostrel::Vector3f(0.0f, 4.0f, 0.0f), ostrel::Vector3f(-90.0f, 0.0f, 0.0f)},
};

}  // namespace corvale::testsupport
