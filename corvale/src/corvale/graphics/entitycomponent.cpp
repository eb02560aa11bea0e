#include <corvale/graphics/entitycomponent.h>

#include <corvale/core/event.h>

namespace corvale {

EntityComponent::EntityComponent(EventManager* eventManager, Entity* entity)
    : EventListener(eventManager, entity), entity(entity) {
    entity->addComponent(this);
}

EntityComponent::~EntityComponent() {
    if (entity != nullptr) entity->removeComponent(this);
}

void EntityComponent::processEvents(bool input) {
    EventManager* events = eventManager();
    if (!processEventsEnabled || events == nullptr) return;
    const ostrel::HolderWatch watch(*this);
    // The count is read again after every event: a handler may add events.
    for (std::uint32_t i = 0; i < events->numEvents; ++i) {
        processEvent(events->eventList[i], input);
        if (watch.holderGone()) return;
    }
}

}  // namespace corvale
