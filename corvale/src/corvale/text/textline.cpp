/*
 * Keeps a text line's measured width and height in step with its font and text. It draws the line
 * with alpha blending, in the bound material's colour or its own.
 */
#include <corvale/text/textline.h>

#include <corvale/core/gl_loader.h>
#include <corvale/graphics/material.h>
#include <corvale/graphics/state.h>

namespace corvale {

TextLine::TextLine(Font* lineFont, std::string_view text, ostrel::Owner* owner)
    : ostrel::Owner(owner), font(lineFont), text_(text) {
    width = font != nullptr ? font->width(text_) : 0.0f;
    height = font != nullptr ? font->height : 0.0f;
}

void TextLine::render(GraphicsState* state) {
    // Drawing waits until the font reports ready.
    if (font == nullptr || !font->ready) return;
    gl.glEnable(GL_BLEND);
    gl.glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // A material bound by the pass wins over the line's own colour.
    const ostrel::Color4f& lineColor = state->material != nullptr ? state->material->baseColorFactor : color;
    font->render(state, lineColor, text_);
    gl.glDisable(GL_BLEND);
}

void TextLine::setFont(Font* lineFont) {
    font = lineFont;
    width = font != nullptr ? font->width(text_) : 0.0f;
    height = font != nullptr ? font->height : 0.0f;
}

void TextLine::setText(std::string_view text) {
    // Equal bytes return early, skipping both the copy and the measuring.
    if (text == text_) return;
    text_.assign(text);
    // Height depends only on the font, so only the width is measured again.
    width = font != nullptr ? font->width(text_) : 0.0f;
}

}  // namespace corvale
