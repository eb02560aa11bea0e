/*
 * Keeps the scene's widgets in drawing order and drives them once per frame. update walks the
 * list, updating each widget and gathering hover, focus and the first cursor request, while raises
 * asked for during the walk wait in raised_ until it ends. Hit tests turn entity positions into
 * window pixels by the pixel ratio and compare them with the mouse; isTopmostAt decides which
 * widget owns a point.
 */
#include <corvale/ui/uimanager.h>

#include <corvale/core/event.h>
#include <corvale/graphics/entity.h>
#include <corvale/graphics/material.h>
#include <corvale/graphics/shapes.h>
#include <corvale/graphics/world.h>
#include <corvale/render/hud.h>
#include <corvale/ui/widget.h>

#include <ostrel/memory/memory.h>

namespace corvale {

UIManager::UIManager(UIHost* uiHost, ostrel::Owner* owner)
    : EventListener(uiHost->eventManager(), owner), host(uiHost) {
    quad = ostrel::memory::New<ShapeQuad>(this);
    shader = ostrel::memory::New<HUDShader>(this);
}

UIManager::~UIManager() {
    // The widgets reach back into the manager while they go.
    clearOwnedObjects();
    widgets.free();
    raised_.free();
}

int UIManager::mouseX() const {
    return eventManager() != nullptr ? eventManager()->mouseX : 0;
}

int UIManager::mouseY() const {
    return eventManager() != nullptr ? eventManager()->mouseY : 0;
}

void UIManager::addWidget(UIWidget* widget) {
    // A linear search keeps a widget from being listed twice.
    for (UIWidget* w : widgets)
        if (w == widget) return;
    widgets.append(widget);
}

Material* UIManager::createMaterial() {
    Material* material = host->addMaterial();
    material->useCulling = false;
    material->depthWrite = false;
    material->blendMode = BlendMode::Transparent;
    material->shader = shader;
    return material;
}

Entity* UIManager::createEntity(Entity* parent) {
    return host->addHUDEntity(parent);
}

FontManager* UIManager::fontManager() {
    return host->fontManager();
}

bool UIManager::mouseInRect(float x, float y, float w, float h) {
    const float mx = static_cast<float>(mouseX());
    const float my = static_cast<float>(mouseY());
    return x <= mx && mx < x + w && y <= my && my < y + h;
}

bool UIManager::mouseOverEntity(Entity* entity) {
    const float r = host->pixelRatio();
    const ostrel::Vector3f position = entity->positionAbsolute();
    const ostrel::Vector3f scale = entity->scaleAbsolute();
    // Entity positions and scales carry the pixel ratio; dividing by it gives window pixels: at
    // ratio 2 an entity at 200 and 100 wide tests 100 to 150.
    return mouseInRect(position.x / r, position.y / r, scale.x / r, scale.y / r);
}

bool UIManager::mouseOverEntityRegion(Entity* entity, float dx, float dy, float w, float h) {
    const float r = host->pixelRatio();
    const ostrel::Vector3f position = entity->positionAbsolute();
    return mouseInRect(position.x / r + dx, position.y / r + dy, w, h);
}

bool UIManager::isTopmostAt(UIWidget* widget, int x, int y) {
    // Walks from the top of the list down: the first widget hit decides, so a widget under another
    // answers false there.
    for (std::uint32_t i = widgets.length(); i-- > 0;)
        if (widgets[i]->hitTest(x, y)) return widgets[i] == widget;
    return false;
}

bool UIManager::isTopmostUnderMouse(UIWidget* widget) {
    return isTopmostAt(widget, mouseX(), mouseY());
}

void UIManager::bringEntityToFront(Entity* entity) {
    if (World* world = host->world()) world->moveEntityToEnd(entity);
    for (Entity* child : entity->children) bringEntityToFront(child);
}

void UIManager::focus(UIWidget* widget) {
    // Every widget loses focus before this one gains it, so focus ends on this widget and its
    // descendants only.
    for (UIWidget* w : widgets) w->focused = false;
    widget->focused = true;
    bringToFront(widget);
    bringEntityToFront(widget->entity);
    focusChildren(widget);
}

void UIManager::focusChildren(UIWidget* widget) {
    for (UIWidget* w : widgets)
        if (w->isDescendantOf(widget)) w->focused = true;
}

void UIManager::bringToFront(UIWidget* widget) {
    if (walking_) {
        raised_.append(widget);
        return;
    }
    // A widget not in the list is not added.
    if (widgets.removeFirst(widget)) widgets.append(widget);
}

void UIManager::removeWidget(UIWidget* widget) {
    widgets.removeFirst(widget);
    // Every queued raise of it goes, so the replay after the walk never reaches a deleted widget.
    while (raised_.removeFirst(widget)) {
    }
    // Its children read it no more.
    for (UIWidget* w : widgets)
        if (w->parent == widget) w->parent = nullptr;
}

void UIManager::lockCursor(std::int32_t c) {
    host->setSystemCursor(c);
    cursor = c;
    cursorLocked = true;
}

void UIManager::unlockCursor(std::int32_t c) {
    host->setSystemCursor(c);
    cursor = c;
    cursorLocked = false;
}

void UIManager::update(Time t) {
    processEvents(true);
    anyHovered = false;
    anyFocused = false;
    std::int32_t request = 0;
    // A handler that focuses a widget brings it to the front; the move waits
    // until the walk is over, so that every widget is updated once, in the
    // order the update started with.
    walking_ = true;
    for (std::uint32_t i = 0; i < widgets.length(); ++i) {
        UIWidget* widget = widgets[i];
        widget->update(t);
        anyHovered |= widget->hovered;
        // The first widget with a nonzero request wins; with none, the arrow (0) is asked for.
        if (request == 0) request = widget->cursorRequest;
        anyFocused |= widget->focused;
    }
    walking_ = false;
    // walking_ is already false, so each queued raise moves its widget now, in the order they were
    // asked.
    for (UIWidget* widget : raised_) bringToFront(widget);
    raised_.removeBack(raised_.length());
    // The host hears only of a change, and never while the cursor is locked.
    if (!cursorLocked && request != cursor) {
        host->setSystemCursor(request);
        cursor = request;
    }
}

}  // namespace corvale
