#pragma once
// TextLine: the drawable of an entity that shows one line of text in a font,
// from the entity's origin along the baseline (the glyphs rise above it). It
// measures the text whenever the text or the font changes, so that layout code
// can centre or align it.
//
// The line keeps its own copy of the text: callers hand it texts that they
// build and drop every frame. Replacing a text with one of the same bytes
// measures nothing again, and texts that fit the string's own buffer (the
// scores) allocate nothing.

#include <corvale/graphics/drawable.h>
#include <corvale/text/font.h>

#include <ostrel/image/color.h>
#include <ostrel/memory/owner.h>

#include <string>
#include <string_view>

namespace corvale {

class TextLine : public ostrel::Owner, public Drawable {
public:
    TextLine(Font* font, std::string_view text, ostrel::Owner* owner);

    // Blended glyphs in the colour of the material the pass has bound, or in
    // `color` when there is none. Leaves blending off. Nothing unless the font
    // is ready.
    void render(GraphicsState* state) override;
    // Measures width and height again.
    virtual void setFont(Font* font);
    // Measures the width again.
    virtual void setText(std::string_view text);

    const std::string& text() const { return text_; }

    Font* font = nullptr;
    ostrel::Color4f color{1.0f, 1.0f, 1.0f, 1.0f};
    // In unscaled font pixels: the sum of the advances, and the font's height.
    float width = 0;
    float height = 0;

private:
    std::string text_;
};

}  // namespace corvale
