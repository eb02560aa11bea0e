#pragma once
// The widgets of one scene: their list (front to back: later is on top), the
// shared unit quad and overlay shader they draw their backgrounds with, the
// mouse hit tests, keyboard focus and the system cursor the widgets ask for.
//
// Widgets are event listeners laid out in pixels over overlay entities (layer
// 2) of the scene's world, so the overlay renderer draws them. The manager
// reaches its scene and the application through a UIHost, which the scene
// implements; the manager's event handling is that of any EventListener.
// Widgets are deleted outside the manager's update (see UIWidget).
//
// System cursor numbers are SDL's: 5 diagonal resize, 7 horizontal resize, 8
// vertical resize, 9 move; 0 is the arrow.

#include <corvale/core/eventlistener.h>
#include <corvale/core/time.h>

#include <ostrel/container/array.h>

#include <cstdint>

namespace corvale {

class Entity;
class EventManager;
class FontManager;
class HUDShader;
class Material;
class ShapeQuad;
class UIWidget;
class World;

inline constexpr std::int32_t cursorArrow = 0;
inline constexpr std::int32_t cursorSizeNWSE = 5;
inline constexpr std::int32_t cursorSizeWE = 7;
inline constexpr std::int32_t cursorSizeNS = 8;
inline constexpr std::int32_t cursorSizeAll = 9;

// What the UI manager takes from its scene and the application.
class UIHost {
public:
    virtual EventManager* eventManager() = 0;
    virtual World* world() = 0;
    // A material owned by the scene.
    virtual Material* addMaterial() = 0;
    // An overlay entity (layer 2) of the scene's world, under the parent when one is given.
    virtual Entity* addHUDEntity(Entity* parent) = 0;
    virtual FontManager* fontManager() = 0;
    virtual float pixelRatio() = 0;
    virtual int windowWidth() = 0;
    virtual int windowHeight() = 0;
    virtual void setSystemCursor(std::int32_t cursor) = 0;

protected:
    ~UIHost() = default;
};

class UIManager : public EventListener {
public:
    UIManager(UIHost* host, ostrel::Owner* owner);
    ~UIManager() override;

    // Appends the widget unless it is in the list already.
    virtual void addWidget(UIWidget* widget);
    // A scene material for widgets: no culling, no depth writes, blended, the
    // manager's shader.
    virtual Material* createMaterial();
    virtual Entity* createEntity(Entity* parent = nullptr);
    virtual FontManager* fontManager();
    // x ≤ mouse x < x + w and y ≤ mouse y < y + h, in window pixels.
    virtual bool mouseInRect(float x, float y, float w, float h);
    // The rectangle of the entity's absolute position and scale, in window pixels.
    virtual bool mouseOverEntity(Entity* entity);
    // The rectangle (dx, dy, w, h) from the entity's position, in window pixels.
    virtual bool mouseOverEntityRegion(Entity* entity, float dx, float dy, float w, float h);
    // The widget is the last one in the list whose hitTest holds at (x, y).
    virtual bool isTopmostAt(UIWidget* widget, int x, int y);
    virtual bool isTopmostUnderMouse(UIWidget* widget);
    // Moves the entity and then its children, recursively, to the end of the
    // world's list, so that the subtree is drawn last.
    virtual void bringEntityToFront(Entity* entity);
    // The only focused widget (with its descendants), brought to the front.
    virtual void focus(UIWidget* widget);
    virtual void focusChildren(UIWidget* widget);
    // Moves the widget to the end of the list; during update, once every
    // widget has been updated.
    virtual void bringToFront(UIWidget* widget);
    virtual void lockCursor(std::int32_t cursor);
    virtual void unlockCursor(std::int32_t cursor);
    // Once per update: the manager's events, every widget's update, and the
    // system cursor the first widget asking for one wants (unless locked).
    virtual void update(Time t);

    // The host's pixel ratio, and the event manager's mouse position in window pixels.
    float pixelRatio() { return host->pixelRatio(); }
    int mouseX() const;
    int mouseY() const;

    UIHost* host = nullptr;
    ShapeQuad* quad = nullptr;
    HUDShader* shader = nullptr;
    ostrel::Array<UIWidget*> widgets;
    bool anyHovered = false;
    bool anyFocused = false;
    std::int32_t cursor = cursorArrow;
    bool cursorLocked = false;

private:
    friend class UIWidget;
    // A widget that goes leaves the list and the moves still to be made, and
    // its children their parent link.
    void removeWidget(UIWidget* widget);

    bool walking_ = false;
    ostrel::Array<UIWidget*> raised_;  // brought to the front during the walk, in order
};

}  // namespace corvale
