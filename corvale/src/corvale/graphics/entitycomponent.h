#pragma once
// EntityComponent: a behaviour attached to an entity. It receives the frame's
// events when its entity processes them, is updated after the entity's own
// matrices in each update, and can draw.
//
// A component is owned by its entity and sits in its `components` list from
// construction until it is deleted (early through the entity's
// deleteOwnedObject, or with the entity).
//
// Its update and its event handlers may delete the component itself, its
// entity (with every component) or other entities: the entity's walk and the
// walk over the frame's events end there for what was deleted. A component is
// a ListHolder (a subclass may list what it follows, and a HolderWatch tells
// whether the component is still there after a call it makes).

#include <corvale/core/eventlistener.h>
#include <corvale/core/updateable.h>
#include <corvale/graphics/drawable.h>
#include <corvale/graphics/entity.h>

#include <ostrel/memory/listed.h>

namespace corvale {

class EntityComponent : public EventListener, public Updateable, public Drawable, public ostrel::ListHolder {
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
    // The frame's events, as EventListener does, ending once a handler has
    // deleted this component (or its entity).
    void processEvents(bool input) override;

protected:
    void forgetListed(ostrel::Listed&) override {}
};

}  // namespace corvale
