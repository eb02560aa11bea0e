/*
 * Sets up the scene-wide environment and creates its terrain material, which the environment owns.
 */
#include <corvale/graphics/environment.h>

#include <corvale/terrain/terrainmaterial.h>

#include <ostrel/memory/memory.h>

namespace corvale {

Environment::Environment(ostrel::Owner* owner) : ostrel::Owner(owner) {
    terrainMaterial = ostrel::memory::New<TerrainMaterial>(this);
}

}  // namespace corvale
