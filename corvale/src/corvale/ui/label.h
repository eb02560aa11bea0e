#pragma once
// Label: a line of text in the widget's font and colour, with its top at the
// widget's top (the baseline one font height below it).

#include <corvale/graphics/drawable.h>
#include <corvale/ui/widget.h>

#include <string>
#include <string_view>

namespace corvale {

class Label : public UIWidget, public Drawable {
public:
    Label(UIManager* manager, UIWidget* parent);

    // Blended glyphs; nothing without a ready font or a text.
    void render(GraphicsState* state) override;
    void update(Time t) override;

    std::string text;
    Entity* textEntity = nullptr;
};

}  // namespace corvale
