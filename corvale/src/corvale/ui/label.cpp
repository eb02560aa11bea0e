/*
 * Draws one line of text for a widget: the constructor hangs a text entity under the widget's
 * entity that draws through the label itself, taking the sans font when a font manager exists;
 * update keeps that entity one font height down.
 */
#include <corvale/ui/label.h>

#include <corvale/core/gl_loader.h>
#include <corvale/graphics/entity.h>
#include <corvale/text/font.h>
#include <corvale/text/fontmanager.h>
#include <corvale/ui/uimanager.h>

namespace corvale {

Label::Label(UIManager* manager, UIWidget* parent) : UIWidget(manager, parent) {
    textEntity = manager->createEntity(entity);
    textEntity->drawable = this;
    if (FontManager* fonts = manager->fontManager()) font = fonts->fontSans;
}

void Label::update(Time t) {
    UIWidget::update(t);
    textEntity->position = ostrel::Vector3f(0.0f, font != nullptr ? font->height : 0.0f, 0.0f);
}

void Label::render(GraphicsState* state) {
    if (font == nullptr || !font->ready || text.empty()) return;
    gl.glEnable(GL_BLEND);
    gl.glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    font->render(state, color, text);
    gl.glDisable(GL_BLEND);
}

}  // namespace corvale
