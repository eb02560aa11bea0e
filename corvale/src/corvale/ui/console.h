#pragma once
// Console: a one-line command line over a text view, with a blinking caret.
// Return hands the line to onCommand (which does nothing here: a subclass
// decides what a command means) and clears it. TextInput: the same editing in
// a field of its own, where Return starts a new line when it is multi-line.
//
// Keys are SDL scancodes: Return 40, Backspace 42, Right 79, Left 80. Text
// input inserts at the caret while the widget is visible and focused; the keys
// act only while it is visible, focused and the line is not empty.

#include <corvale/ui/lineeditor.h>
#include <corvale/ui/textview.h>

#include <string_view>

namespace corvale {

inline constexpr int scancodeReturn = 40;
inline constexpr int scancodeBackspace = 42;
inline constexpr int scancodeRight = 79;
inline constexpr int scancodeLeft = 80;

// What a console and a text input share: the line being edited, shown by the
// view, and its caret.
class EditableTextView : public TextView {
public:
    EditableTextView(UIManager* manager, UIWidget* parent);

    void update(Time t) override;
    void onTextInput(char32_t code) override;
    void onKeyDown(int key) override;

    // Return on a line that is not empty.
    virtual void onReturn() = 0;

    LineEditor line;
    float caretWidth = 2;
    float caretHeight = 0;  // 0: the font's height
    ostrel::Color4f caretColor{0.0f, 0.0f, 0.0f, 1.0f};
    Entity* caret = nullptr;

protected:
    // The view shows the line again.
    void lineChanged();
};

class Console : public EditableTextView {
public:
    Console(UIManager* manager, UIWidget* parent);

    // Called with the line when Return is pressed; nothing here.
    virtual void onCommand(std::string_view command);

    void onReturn() override;
    void onMouseButtonDown(int button) override;
    void onResize(int width, int height) override;
};

class TextInput : public EditableTextView {
public:
    TextInput(UIManager* manager, UIWidget* parent);

    void onReturn() override;

    bool multiline = false;
};

}  // namespace corvale
