/*
 * Draws a level-of-detail set by measuring the distance from the camera to the model's origin. It
 * then draws every level whose half-open range holds that distance, each level inside a binding of
 * its own material.
 */
#include <corvale/graphics/lod.h>

#include <corvale/graphics/material.h>
#include <corvale/graphics/shader.h>
#include <corvale/graphics/state.h>

#include <ostrel/math/transformation.h>

namespace corvale {

void LODDrawable::addLevel(Drawable* drawable, Material* material, float startDistance, float endDistance) {
    levels.push_back({drawable, material, startDistance, endDistance});
}

void LODDrawable::renderLevel(const Level& level, GraphicsState* state) {
    if (level.drawable == nullptr) return;
    Shader* shader = state->shader;
    // The binding's destructor runs at the end of this scope, after unbindParameters, and brings
    // back the entity's material; a null material binds nothing.
    const PartBinding binding(level.material, state);
    if (level.material != nullptr && shader != nullptr) shader->bindParameters(state);
    level.drawable->render(state);
    if (level.material != nullptr && shader != nullptr) shader->unbindParameters(state);
}

void LODDrawable::render(GraphicsState* state) {
    const float d =
        (ostrel::transformation::translation(state->modelMatrix) - state->cameraPosition).length();
    // By index, with a copy of the level: a draw that adds a level leaves the walk sound.
    for (std::size_t i = 0; i < levels.size(); ++i) {
        const Level level = levels[i];
        // Ranges are half-open: with levels [0, 10) and [10, 50), a distance of exactly 10 draws
        // only the second.
        if (level.startDistance <= d && d < level.endDistance) renderLevel(level, state);
    }
}

}  // namespace corvale
