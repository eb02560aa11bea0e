#pragma once
// TextView: a scrolling multi-line text area with a scroll bar at its right
// edge, dragged with the mouse or moved by the wheel while the view is focused.
// TextViewVisual draws the text, wrapped to the view's width and clipped to
// its box.

#include <corvale/graphics/drawable.h>
#include <corvale/ui/widget.h>

#include <ostrel/image/color.h>
#include <ostrel/math/vector.h>
#include <ostrel/memory/owner.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace corvale {

class TextViewVisual : public ostrel::Owner, public Drawable {
public:
    explicit TextViewVisual(ostrel::Owner* owner) : ostrel::Owner(owner) {}

    // Lines broken at line feeds and before the right margin, scrolled up by
    // `scroll`, clipped to the box of width × height at the model-view origin.
    // Nothing without a ready font or with an empty text. Measures textHeight.
    void render(GraphicsState* state) override;

    std::string text;
    Font* font = nullptr;
    ostrel::Color4f color{0.0f, 0.0f, 0.0f, 1.0f};
    float lineSpacing = 1.4f;
    float width = 320;
    float height = 100;
    float paddingLeft = 0;
    float margin = 0;
    float scroll = 0;
    float textHeight = 0;  // of the last drawing
    float scale = 1;
    float pixelRatio = 1;
};

class TextView : public UIWidget {
public:
    TextView(UIManager* manager, UIWidget* parent);

    virtual void setText(std::string_view text);
    virtual void setFont(Font* font);
    virtual Font* textFont() const { return font; }
    // The font's wrapped size of the first count code points of the text, in
    // window pixels.
    virtual ostrel::Vector2f textSize(std::size_t count);

    void update(Time t) override;
    void onMouseButtonDown(int button) override;
    void onMouseButtonUp(int button) override;
    void onMouseWheel(int x, int y) override;

    float scrollSpeed = 15;
    ostrel::Color4f textColor{0.0f, 0.0f, 0.0f, 1.0f};
    ostrel::Color4f scrollBarColor{1.0f, 1.0f, 1.0f, 0.75f};
    float paddingLeft = 10;
    float marginRight = 10;
    float paddingTop = 10;
    float paddingBottom = 10;
    float scrollBarWidth = 10;
    std::string text;
    TextViewVisual* visual = nullptr;
    Entity* textEntity = nullptr;
    Entity* scrollBar = nullptr;
    bool scrollable = false;
    bool dragging = false;
    int lastMouseY = 0;
    float maxScroll = 0;
    float scrollBarTravel = 0;
    float scrollBarY = 0;
};

}  // namespace corvale
