#pragma once
// EntityComponent: a behaviour attached to an entity. It receives the frame's
// events when its entity processes them, is updated after the entity's own
// matrices in each update, and can draw.
//
// A component is owned by its entity and sits in its `components` list from
// construction until it is deleted (early through the entity's
// deleteOwnedObject, or with the entity).

#include <corvale/core/eventlistener.h>
#include <corvale/core/updateable.h>
#include <corvale/graphics/drawable.h>
#include <corvale/graphics/entity.h>

namespace corvale {

class EntityComponent : public EventListener, public Updateable, public Drawable {
public:
    // Listens to the manager (which may be null: a deaf component), owned by
    // the entity and appended to its components.
    EntityComponent(EventManager* eventManager, Entity* entity);
    ~EntityComponent() override;

    Entity* entity = nullptr;
    // Not read by the base class; the camera controllers start with it set.
    bool active = false;

    void update(Time) override {}
    void render(GraphicsState*) override {}
};

}  // namespace corvale
