#include <corvale/graphics/entitycomponent.h>

namespace corvale {

EntityComponent::EntityComponent(EventManager* eventManager, Entity* entity)
    : EventListener(eventManager, entity), entity(entity) {
    entity->addComponent(this);
}

EntityComponent::~EntityComponent() {
    if (entity != nullptr) entity->removeComponent(this);
}

}  // namespace corvale
