#pragma once
// Window: a frame with a title bar, dragged by its title bar and resized by its
// right edge, its bottom edge or the corner between them (strips 10 pixels
// wide), never below its minimum size. Its content widget fills the frame
// below the title bar; it is deleted with the window or after it, never
// before.

#include <corvale/ui/widget.h>

#include <ostrel/image/color.h>

#include <cstdint>

namespace corvale {

class Window : public UIWidget {
public:
    static constexpr std::int32_t edge = 10;

    Window(UIManager* manager, UIWidget* parent);

    void update(Time t) override;
    void onMouseButtonDown(int button) override;
    void onMouseButtonUp(int button) override;

    std::int32_t titleHeight = 24;
    ostrel::Color4f titleColorFocused{0.5f, 0.0f, 0.0f, 1.0f};
    ostrel::Color4f titleColor{0.35f, 0.0f, 0.0f, 1.0f};
    bool resizable = true;
    std::int32_t minWidth = 100;
    std::int32_t minHeight = 100;
    int lastMouseX = 0;
    int lastMouseY = 0;
    bool dragging = false;
    bool resizingX = false;
    bool resizingY = false;
    Entity* titleBar = nullptr;
    UIWidget* content = nullptr;

private:
    bool overCorner();
    bool overRightEdge();
    bool overBottomEdge();
    bool overTitleBar();
};

}  // namespace corvale
