#pragma once
// Something whose resources are released by calling free().

namespace ostrel {

class Freeable {
public:
    virtual ~Freeable() = default;
    virtual void free() = 0;
};

}  // namespace ostrel
