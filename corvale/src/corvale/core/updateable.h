#pragma once
// Updateable: anything advanced once per fixed update (entities, components,
// widgets, the application itself).

#include <corvale/core/time.h>

namespace corvale {

class Updateable {
public:
    virtual void update(Time t) = 0;

protected:
    ~Updateable() = default;
};

}  // namespace corvale
