#pragma once
// UIWidget: an event listener laid out in pixels over overlay entities. Its
// root entity sits at (x, y) from its parent widget's, or, for a widget
// without a parent, at the device pixel ceil(coordinate × pixel ratio) with the
// pixel ratio as its scale, so that everything below it is laid out in window
// pixels. Its background is a quad entity scaled to the widget's size whose
// material shows the background colour (the focused one while focused).
//
// A widget's event handlers run inside its update, in the manager's list
// order. The constructor makes the two entities, the background material and
// registers the widget with the manager, which owns it.
//
// Deleting widgets: the updates (UIWidget's and its subclasses') go on after
// the handlers, and the manager's walk after each update, so no widget's
// update or handler may delete a widget (itself, its parent or any other).
// Hide it there and delete it from the scene's onUpdate or afterUpdate, or
// with a delayed call. A widget deleted before its children leaves them with
// no parent widget. Its entities belong to the world and stay (hide or delete
// them apart); they must not be deleted while the widget lives, nor the
// font it draws with.

#include <corvale/core/eventlistener.h>
#include <corvale/core/time.h>
#include <corvale/core/updateable.h>

#include <ostrel/image/color.h>

#include <cstdint>

namespace corvale {

class Entity;
class Font;
class Material;
class UIManager;

class UIWidget : public EventListener, public Updateable {
public:
    // parent: the widget this one is laid out in, or null.
    UIWidget(UIManager* manager, UIWidget* parent);
    // Leaves the manager's list (the entities stay with the world).
    ~UIWidget() override;

    // w is the parent of this widget or one of its ancestors.
    virtual bool isDescendantOf(const UIWidget* w) const;
    virtual void hide();
    virtual void show();
    virtual bool visible() const;
    virtual void setX(std::int32_t x);
    virtual std::int32_t x() const;
    virtual void setY(std::int32_t y);
    virtual std::int32_t y() const;
    virtual std::int32_t absoluteX() const;
    virtual std::int32_t absoluteY() const;
    // absoluteX ≤ px < absoluteX + width and absoluteY ≤ py < absoluteY + height.
    virtual bool hitTest(int px, int py) const;
    // The widget is the topmost one under the mouse.
    virtual bool mouseOver();
    // The parent's focus first, then this widget's.
    virtual void focus();
    void update(Time t) override;

    UIManager* manager = nullptr;
    UIWidget* parent = nullptr;
    Entity* entity = nullptr;
    Entity* background = nullptr;
    Font* font = nullptr;
    std::int32_t width = 100;
    std::int32_t height = 100;
    bool fillParent = false;
    ostrel::Color4f color{1.0f, 1.0f, 1.0f, 1.0f};
    ostrel::Color4f focusedBackgroundColor{0.0f, 0.0f, 0.0f, 0.0f};
    ostrel::Color4f backgroundColor{0.0f, 0.0f, 0.0f, 0.0f};
    bool focused = false;
    bool hovered = false;
    bool pressed = false;
    std::int32_t cursorRequest = 0;

protected:
    // A quad entity under parentEntity with a widget material of its own.
    Entity* createQuadEntity(Entity* parentEntity);

    std::int32_t x_ = 0;
    std::int32_t y_ = 0;
};

}  // namespace corvale
