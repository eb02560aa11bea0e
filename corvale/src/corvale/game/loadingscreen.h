#pragma once
// LoadingScreen: a listener that draws a background (a colour, or a picture
// that keeps its aspect ratio, centred) and a progress bar while a scene's
// assets load. A game calls update from its scene's onLoading with the
// loader's progress and render from its frame.
//
// While the reported progress stays the same the bar keeps creeping (0.1 of
// its width per second) so that a long single asset does not look frozen; it
// never grows beyond its full width. Everything is drawn in drawable pixels
// (the host's window size times its pixel ratio), origin top left, y down,
// with the overlay shader and a unit quad of the screen's own. A background
// texture is not owned: it is deleted only after the screen, or once another
// (or none) is set.

#include <corvale/core/eventlistener.h>
#include <corvale/core/time.h>
#include <corvale/graphics/state.h>

#include <ostrel/image/color.h>

#include <cstdint>
#include <limits>

namespace corvale {

class Entity;
class HUDShader;
class Material;
class RenderHost;
class ShapeQuad;
class Texture;

class LoadingScreen : public EventListener {
public:
    LoadingScreen(const RenderHost* host, ostrel::Owner* owner);

    Texture* backgroundTexture = nullptr;
    float backgroundAspectRatio = 1.0f;
    Entity* background;
    Entity* bar;
    Material* backgroundMaterial;
    Material* barMaterial;
    float lastProgress = std::numeric_limits<float>::quiet_NaN();
    float shownProgress = 0.0f;
    float barWidth = 400.0f;
    float barHeight = 8.0f;
    bool centreBar = true;

    // No picture: the background is the colour.
    virtual void setBackgroundColor(const ostrel::Color4f& colour);
    // The picture (its aspect ratio kept), drawn untinted.
    virtual void setBackgroundTexture(Texture* texture);
    // The bar from the progress (0 to 1), the layout from the drawable size.
    virtual void update(Time t, float progress);
    // Clears the drawable area to black, then the background and the bar.
    virtual void render();
    virtual void renderEntity(Entity* entity);

    // The host's window size times its pixel ratio.
    std::uint32_t drawableWidth() const;
    std::uint32_t drawableHeight() const;

private:
    const RenderHost* host_;
    ShapeQuad* quad_;
    HUDShader* shader_;
    GraphicsState state_;
};

}  // namespace corvale
