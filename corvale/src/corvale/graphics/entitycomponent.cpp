#include <corvale/graphics/entitycomponent.h>

namespace corvale {

EntityComponent::EntityComponent(Entity* entity) : ostrel::Owner(entity), entity(entity) {
    entity->addComponent(this);
}

EntityComponent::~EntityComponent() {
    if (entity != nullptr) entity->removeComponent(this);
}

}  // namespace corvale
