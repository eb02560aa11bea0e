#pragma once
// Drawable: the one-operation interface of everything an entity can be drawn
// with (meshes, quads, text lines, components, widgets). render draws with the
// pass's current state; it is called only while a program is bound, inside a
// pass's walk: what it may delete there is said in pipeline.h.

namespace corvale {

struct GraphicsState;

class Drawable {
public:
    virtual void render(GraphicsState* state) = 0;

protected:
    ~Drawable() = default;
};

}  // namespace corvale
