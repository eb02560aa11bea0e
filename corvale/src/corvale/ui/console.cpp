/*
 * Editable text widgets. EditableTextView turns text input and key presses into edits of its line
 * and mirrors the line into the shown text. It also places a blinking caret after the text that
 * comes before the caret. Console hands the line over as a command on Return and clears it;
 * TextInput adds a newline on Return when multiline.
 */
#include <corvale/ui/console.h>

#include <corvale/core/sdl_loader.h>
#include <corvale/graphics/entity.h>
#include <corvale/graphics/material.h>
#include <corvale/text/font.h>
#include <corvale/ui/uimanager.h>

#include <cmath>

namespace corvale {

// onKeyDown compares raw SDL scancodes against these constants, so each must equal its SDL value.
static_assert(scancodeReturn == SDL_SCANCODE_RETURN && scancodeBackspace == SDL_SCANCODE_BACKSPACE &&
              scancodeRight == SDL_SCANCODE_RIGHT && scancodeLeft == SDL_SCANCODE_LEFT);

EditableTextView::EditableTextView(UIManager* manager, UIWidget* parent) : TextView(manager, parent) {
    caret = createQuadEntity(entity);
    caret->hide();
}

void EditableTextView::lineChanged() {
    setText(line.text());
}

void EditableTextView::update(Time t) {
    TextView::update(t);
    const ostrel::Vector2f beforeCaret = textSize(line.caret());
    // A caretHeight of 0 or less falls back to the font's height, and to 0 without a font.
    const float h = caretHeight > 0 ? caretHeight : (font != nullptr ? font->height : 0.0f);
    // The caret sits after the text before it, offset by the padding.
    caret->position = ostrel::Vector3f(paddingLeft + beforeCaret.x, paddingTop + beforeCaret.y, 0.0f);
    caret->scale = ostrel::Vector3f(caretWidth, h, 1.0f);
    caret->material->baseColorFactor = caretColor;
    double whole = 0;
    // The caret shows in the first half of each second: at elapsed 3.2 the fraction 0.2 shows it,
    // and at 3.7 it is hidden.
    const bool blinkOn = std::modf(t.elapsed, &whole) < 0.5;
    if (blinkOn && visible() && focused)
        caret->show();
    else
        caret->hide();
}

void EditableTextView::onTextInput(char32_t code) {
    if (!visible() || !focused) return;
    line.insert(code);
    lineChanged();
}

void EditableTextView::onKeyDown(int key) {
    // With an empty line every key is ignored, Return and Backspace included.
    if (!visible() || !focused || line.empty()) return;
    switch (key) {
        case scancodeReturn:
            onReturn();
            break;
        case scancodeBackspace:
            line.backspace();
            lineChanged();
            break;
        // Arrow keys only move the caret; the text is unchanged, so lineChanged is not called.
        case scancodeRight:
            line.right();
            break;
        case scancodeLeft:
            line.left();
            break;
        default:
            break;
    }
}

Console::Console(UIManager* manager, UIWidget* parent) : EditableTextView(manager, parent) {}

void Console::onCommand(std::string_view) {}

void Console::onReturn() {
    // The command sees the line before it is cleared.
    onCommand(line.text());
    line.clear();
    lineChanged();
}

void Console::onMouseButtonDown(int button) {
    // Focus is taken only when no other widget is hovered and the pointer is over the console.
    if (button == 1 && !manager->anyHovered && mouseOver()) focus();
}

void Console::onResize(int newWidth, int) {
    // Only the width follows the window; the height is kept.
    width = newWidth;
}

TextInput::TextInput(UIManager* manager, UIWidget* parent) : EditableTextView(manager, parent) {}

void TextInput::onReturn() {
    // A single-line input ignores Return.
    if (!multiline) return;
    line.insert(U'\n');
    lineChanged();
}

}  // namespace corvale
