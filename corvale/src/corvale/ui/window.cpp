/*
 * Frame behaviour for the window widget: the button-down handler starts a drag or a resize and
 * locks the manager's cursor, update applies the mouse motion since the previous update to
 * position or size, and the button-up handler clears the flags and unlocks the cursor. lastMouseX
 * and lastMouseY are shared by the down handler and update, and the four region tests ask the
 * manager whether the mouse lies in a strip of the root entity. Each update also sets hovered,
 * pressed and the cursor request, and lays out the title bar and the content widget below it.
 */
#include <corvale/ui/window.h>

#include <corvale/graphics/entity.h>
#include <corvale/graphics/material.h>
#include <corvale/ui/uimanager.h>

#include <ostrel/memory/memory.h>

#include <algorithm>

namespace corvale {

// The title bar is a quad under the root entity; the content widget has this window as its parent
// and gets its place and size in each update.
Window::Window(UIManager* manager, UIWidget* parent) : UIWidget(manager, parent) {
    titleBar = createQuadEntity(entity);
    content = ostrel::memory::New<UIWidget>(manager, this);
}

// The corner is the edge × edge square at the bottom right: for 300 × 200 it starts at (290, 190)
// and is 10 × 10.
bool Window::overCorner() {
    return manager->mouseOverEntityRegion(entity, static_cast<float>(width - edge),
                                          static_cast<float>(height - edge), edge, edge);
}

bool Window::overRightEdge() {
    return manager->mouseOverEntityRegion(entity, static_cast<float>(width - edge), 0, edge,
                                          static_cast<float>(height));
}

bool Window::overBottomEdge() {
    return manager->mouseOverEntityRegion(entity, 0, static_cast<float>(height - edge),
                                          static_cast<float>(width), edge);
}

bool Window::overTitleBar() {
    return manager->mouseOverEntityRegion(entity, 0, 0, static_cast<float>(width),
                                          static_cast<float>(titleHeight));
}

void Window::update(Time t) {
    // Events first (the base update), then the motion they started.
    UIWidget::update(t);
    const int mouseX = manager->mouseX();
    const int mouseY = manager->mouseY();
    // The down handler resets lastMouseX/Y, so the first update after a press sees dx = dy = 0 and
    // a drag starts without a jump.
    const int dx = mouseX - lastMouseX;
    const int dy = mouseY - lastMouseY;
    lastMouseX = mouseX;
    lastMouseY = mouseY;
    if (focused && dragging) {
        setX(x() + dx);
        setY(y() + dy);
    }
    // The size never goes below the minimum: width 105, minWidth 100, dx = -20 gives max(100, 85)
    // = 100.
    if (resizingX) width = std::max(minWidth, width + dx);
    if (resizingY) height = std::max(minHeight, height + dy);

    if (visible() && mouseOver()) {
        hovered = true;
        pressed = true;
        cursorRequest = 0;
        if (resizable) {
            // The corner is tested first because it lies inside both edge strips and would
            // otherwise show a one-way cursor.
            if (overCorner())
                cursorRequest = cursorSizeNWSE;
            else if (overRightEdge())
                cursorRequest = cursorSizeWE;
            else if (overBottomEdge())
                cursorRequest = cursorSizeNS;
        }
    } else {
        // A drag or resize keeps the window hovered when fast motion leaves the cursor outside the
        // frame.
        hovered = dragging || resizingX || resizingY;
        pressed = false;
        cursorRequest = 0;
    }
    titleBar->material->baseColorFactor = focused ? titleColorFocused : titleColor;
    titleBar->scale = ostrel::Vector3f(static_cast<float>(width), static_cast<float>(titleHeight), 1.0f);
    content->setX(0);
    content->setY(titleHeight);
    content->width = width;
    content->height = height - titleHeight;
}

void Window::onMouseButtonDown(int button) {
    // pressed was set by the previous update only while the mouse was over this window, so a click
    // elsewhere does not take focus.
    if (button != 1 || !visible() || manager->anyHovered) return;
    if (pressed) focus();
    lastMouseX = manager->mouseX();
    lastMouseY = manager->mouseY();
    // The title bar is tested first, so at its right end a press drags rather than resizes.
    if (overTitleBar()) {
        dragging = true;
        manager->lockCursor(cursorSizeAll);
    } else if (resizable && overCorner()) {
        resizingX = resizingY = true;
        manager->lockCursor(cursorSizeNWSE);
    } else if (resizable && overRightEdge()) {
        resizingX = true;
        manager->lockCursor(cursorSizeWE);
    } else if (resizable && overBottomEdge()) {
        resizingY = true;
        manager->lockCursor(cursorSizeNS);
    }
}

void Window::onMouseButtonUp(int button) {
    if (button != 1) return;
    // The cursor is unlocked only when this window locked it in its down handler.
    const bool held = dragging || resizingX || resizingY;
    dragging = resizingX = resizingY = false;
    if (held) manager->unlockCursor(cursorArrow);
}

}  // namespace corvale
