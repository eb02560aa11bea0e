/*
 * Places a widget's entity and background quad and answers its geometry and focus. The constructor
 * passes the manager as the listener's owner and registers the widget with it, and the destructor
 * takes it out; update runs the widget's events, then lays out its entity and background from x,
 * y, width and height.
 */
#include <corvale/ui/widget.h>

#include <corvale/graphics/entity.h>
#include <corvale/graphics/material.h>
#include <corvale/graphics/shapes.h>
#include <corvale/ui/uimanager.h>

#include <cmath>

namespace corvale {

UIWidget::UIWidget(UIManager* widgetManager, UIWidget* parentWidget)
    : EventListener(widgetManager->eventManager(), widgetManager),
      manager(widgetManager),
      parent(parentWidget) {
    entity = manager->createEntity(parent != nullptr ? parent->entity : nullptr);
    background = createQuadEntity(entity);
    manager->addWidget(this);
}

UIWidget::~UIWidget() {
    manager->removeWidget(this);
}

Entity* UIWidget::createQuadEntity(Entity* parentEntity) {
    Entity* quad = manager->createEntity(parentEntity);
    quad->drawable = manager->quad;
    quad->material = manager->createMaterial();
    return quad;
}

bool UIWidget::isDescendantOf(const UIWidget* w) const {
    for (const UIWidget* p = parent; p != nullptr; p = p->parent)
        if (p == w) return true;
    return false;
}

void UIWidget::hide() {
    entity->hide();
}

void UIWidget::show() {
    entity->show();
}

bool UIWidget::visible() const {
    return entity->visible;
}

void UIWidget::setX(std::int32_t x) {
    x_ = x;
}

std::int32_t UIWidget::x() const {
    return x_;
}

void UIWidget::setY(std::int32_t y) {
    y_ = y;
}

std::int32_t UIWidget::y() const {
    return y_;
}

std::int32_t UIWidget::absoluteX() const {
    return parent != nullptr ? parent->absoluteX() + x_ : x_;
}

std::int32_t UIWidget::absoluteY() const {
    return parent != nullptr ? parent->absoluteY() + y_ : y_;
}

bool UIWidget::hitTest(int px, int py) const {
    const std::int32_t ax = absoluteX();
    const std::int32_t ay = absoluteY();
    // Absolute coordinates, half-open: a widget at 10 with width 20 holds 10 to 29.
    return ax <= px && px < ax + width && ay <= py && py < ay + height;
}

bool UIWidget::mouseOver() {
    return manager->isTopmostUnderMouse(this);
}

void UIWidget::focus() {
    // The parent focuses first, then this widget: each manager focus clears all others, so the
    // parent ends raised but unfocused, and this widget, raised after it, is on top with its
    // descendants.
    if (parent != nullptr) parent->focus();
    manager->focus(this);
}

void UIWidget::update(Time) {
    processEvents(true);
    if (entity->parent != nullptr) {
        // Only a root entity takes the pixel ratio; its children are placed in its units.
        entity->position = ostrel::Vector3f(static_cast<float>(x_), static_cast<float>(y_), 0.0f);
    } else {
        const float r = manager->pixelRatio();
        entity->scale = ostrel::Vector3f(r, r, 1.0f);
        // Rounded up to whole pixels: x 3 at ratio 1.5 lands at 5.
        entity->position = ostrel::Vector3f(std::ceil(static_cast<float>(x_) * r),
                                            std::ceil(static_cast<float>(y_) * r), 0.0f);
    }
    if (fillParent) {
        if (parent != nullptr) {
            // The parent's size as it stands at this update.
            width = parent->width;
            height = parent->height;
        } else {
            width = manager->host->windowWidth();
            height = manager->host->windowHeight();
        }
    }
    background->scale = ostrel::Vector3f(static_cast<float>(width), static_cast<float>(height), 1.0f);
    background->material->baseColorFactor = focused ? focusedBackgroundColor : backgroundColor;
}

}  // namespace corvale
