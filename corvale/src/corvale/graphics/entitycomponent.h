#pragma once
// EntityComponent: a behaviour attached to an entity, updated after the
// entity's own matrices in each update and able to draw.
//
// A component is owned by its entity and sits in its `components` list from
// construction until it is deleted (early through the entity's
// deleteOwnedObject, or with the entity).

#include <corvale/core/updateable.h>
#include <corvale/graphics/drawable.h>
#include <corvale/graphics/entity.h>

#include <ostrel/memory/owner.h>

namespace corvale {

class EntityComponent : public ostrel::Owner, public Updateable, public Drawable {
public:
    // Owned by the entity and appended to its components.
    explicit EntityComponent(Entity* entity);
    ~EntityComponent() override;

    Entity* entity = nullptr;
    // Not read by the base class; the camera controllers start with it set.
    bool active = false;

    void update(Time) override {}
    void render(GraphicsState*) override {}
};

}  // namespace corvale
