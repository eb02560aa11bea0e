#pragma once
// DrawableGroup: draws a list of drawables in insertion order with the same
// state. It does not own its members.

#include <corvale/graphics/drawable.h>

#include <ostrel/container/array.h>
#include <ostrel/memory/owner.h>

namespace corvale {

class DrawableGroup : public ostrel::Owner, public Drawable {
public:
    explicit DrawableGroup(ostrel::Owner* owner) : ostrel::Owner(owner) {}

    ostrel::Array<Drawable*> drawables;

    virtual void add(Drawable* drawable) { drawables.append(drawable); }
    void render(GraphicsState* state) override {
        for (std::size_t i = 0; i < drawables.length(); ++i) drawables[i]->render(state);
    }
};

}  // namespace corvale
