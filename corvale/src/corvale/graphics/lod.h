#pragma once
// LODDrawable: level of detail — several drawables, each drawn while the
// camera's distance to the drawn model lies in its range [start, end).
// Ranges may overlap (then several levels draw, in the order they were added)
// or leave gaps (then nothing draws). A level with a material binds it inside
// the entity's binding (PartBinding, material.h), and the pass's current shader
// takes its parameters again, around its draw. The
// levels' drawables and materials are not owned: they are deleted only after
// the LOD drawable (and never from a draw, see pipeline.h).

#include <corvale/graphics/drawable.h>

#include <ostrel/memory/owner.h>

#include <vector>

namespace corvale {

class Material;

class LODDrawable : public ostrel::Owner, public Drawable {
public:
    struct Level {
        Drawable* drawable = nullptr;
        Material* material = nullptr;
        float startDistance = 0.0f;
        float endDistance = 0.0f;
    };

    explicit LODDrawable(ostrel::Owner* owner) : ostrel::Owner(owner) {}

    std::vector<Level> levels;

    virtual void addLevel(Drawable* drawable, Material* material, float startDistance, float endDistance);
    // Nothing without a drawable; see above.
    virtual void renderLevel(const Level& level, GraphicsState* state);
    // Every level whose range holds the distance from the state's camera
    // position to the model matrix's translation.
    void render(GraphicsState* state) override;
};

}  // namespace corvale
