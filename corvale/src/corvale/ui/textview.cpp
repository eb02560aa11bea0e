/*
 * Shows scrollable text. TextView owns a TextViewVisual, copies its settings into it on every
 * update, and derives the scroll bar and the scroll offset from the text height the visual
 * measured on its last render, so the bar follows the text one frame late. The mouse handlers
 * start and stop dragging the bar and the wheel moves it.
 */
#include <corvale/ui/textview.h>

#include <corvale/core/gl_loader.h>
#include <corvale/graphics/entity.h>
#include <corvale/graphics/material.h>
#include <corvale/graphics/state.h>
#include <corvale/text/font.h>
#include <corvale/text/fontmanager.h>
#include <corvale/ui/uimanager.h>

#include <ostrel/memory/memory.h>

#include <algorithm>
#include <cmath>

namespace corvale {

namespace {

// Puts the scissor switch and box back as they were.
class ScissorGuard {
public:
    // Reads the scissor switch and box so the destructor can restore them when the drawing scope
    // ends.
    ScissorGuard() {
        enabled_ = gl.glIsEnabled(GL_SCISSOR_TEST) == GL_TRUE;
        gl.glGetIntegerv(GL_SCISSOR_BOX, box_);
    }
    ~ScissorGuard() {
        gl.glScissor(box_[0], box_[1], box_[2], box_[3]);
        if (enabled_)
            gl.glEnable(GL_SCISSOR_TEST);
        else
            gl.glDisable(GL_SCISSOR_TEST);
    }
    ScissorGuard(const ScissorGuard&) = delete;
    ScissorGuard& operator=(const ScissorGuard&) = delete;

private:
    bool enabled_ = false;
    GLint box_[4] = {};
};

}  // namespace

void TextViewVisual::render(GraphicsState* state) {
    if (font == nullptr || !font->ready || text.empty()) return;
    gl.glEnable(GL_BLEND);
    gl.glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    {
        ScissorGuard scissor;
        gl.glEnable(GL_SCISSOR_TEST);
        const ostrel::Matrix4x4f& mv = state->modelViewMatrix;
        const float r = pixelRatio;
        // GL counts scissor rows from the bottom, so the top taken from the model-view translation
        // (elements 12 and 13) becomes the bottom edge; the box's size is scaled by the pixel
        // ratio and kept at 0 or more.
        gl.glScissor(static_cast<GLint>(std::lround(mv.elements[12])),
                     static_cast<GLint>(std::lround(state->resolution.y - mv.elements[13] - height * r)),
                     static_cast<GLsizei>(std::max(0L, std::lround(width * r))),
                     static_cast<GLsizei>(std::max(0L, std::lround(height * r))));
        font->beginRender(state, color);
        const float fontHeight = font->height;
        // Rounded up so every line starts on a whole pixel: a 16-pixel font at 1.4 steps 23, not
        // 22.4.
        const float lineStep = std::ceil(fontHeight * lineSpacing);
        // Width 320, font 16 and margin 10 wrap past 278; the check follows the glyph, so the
        // glyph that crosses stays on its line.
        const float wrapAt = width - 2 * fontHeight - margin;
        float penX = 0;
        float lineY = 0;
        forEachCodePoint(text, [&](char32_t code) {
            if (code == U'\n') {
                lineY += lineStep;
                penX = 0;
                return true;
            }
            // Code points that are not drawn take no space.
            if (!isDrawnCodePoint(code)) return true;
            penX += font->renderGlyph(code, std::ceil(paddingLeft + penX),
                                      std::ceil(fontHeight + lineY - scroll * scale));
            if (penX > wrapAt) {
                lineY += lineStep;
                penX = 0;
            }
            return true;
        });
        font->endRender();
        // One line step past the last line's top, so a single line measures one step; divided by
        // scale back into view units.
        textHeight = (lineY + lineStep) / scale;
    }
    gl.glDisable(GL_BLEND);
}

TextView::TextView(UIManager* manager, UIWidget* parent) : UIWidget(manager, parent) {
    visual = ostrel::memory::New<TextViewVisual>(this);
    textEntity = manager->createEntity(entity);
    textEntity->drawable = visual;
    scrollBar = createQuadEntity(entity);
    scrollBar->hide();
    if (FontManager* fonts = manager->fontManager()) setFont(fonts->fontSans);
}

void TextView::setText(std::string_view newText) {
    text.assign(newText);
    visual->text.assign(newText);
}

void TextView::setFont(Font* newFont) {
    font = newFont;
    visual->font = newFont;
}

ostrel::Vector2f TextView::textSize(std::size_t count) {
    if (font == nullptr) return ostrel::Vector2f(0.0f, 0.0f);
    const float r = manager->pixelRatio();
    // The wrap width in pixels; the measured size is divided back by the ratio into window pixels.
    const float maxWidth = (visual->width - 2 * font->height - visual->margin) * r;
    const ostrel::Vector2f size =
        font->wrappedTextSize(text, count, maxWidth, std::ceil(font->height * visual->lineSpacing));
    return ostrel::Vector2f(size.x / r, size.y / r);
}

void TextView::update(Time t) {
    UIWidget::update(t);
    scrollBar->material->baseColorFactor = scrollBarColor;
    visual->color = textColor;
    visual->font = font;
    visual->pixelRatio = manager->pixelRatio();
    visual->paddingLeft = paddingLeft;
    visual->margin = marginRight;
    visual->width = static_cast<float>(width);
    visual->height = static_cast<float>(height) - paddingTop - paddingBottom;
    textEntity->position = ostrel::Vector3f(0.0f, paddingTop, 0.0f);

    const float h = static_cast<float>(height);
    const float visibleHeight = visual->height;
    const float textHeight = visual->textHeight;
    // The bar is as tall as the visible share of the text: height 200, visible 180 and text 360
    // give a bar of 100 with 100 to travel; before the first measurement the bar fills the view.
    const float barHeight = textHeight == 0 ? h : h * visibleHeight / textHeight;
    scrollBarTravel = std::max(0.0f, h - barHeight);
    if (textHeight > visibleHeight) {
        scrollable = true;
        if (visible())
            scrollBar->show();
        else
            scrollBar->hide();
        maxScroll = textHeight - visibleHeight;
    } else {
        scrollable = false;
        scrollBar->hide();
        maxScroll = 0;
        scrollBarY = 0;
    }
    if (visible() && mouseOver()) {
        hovered = true;
        pressed = true;
    } else {
        hovered = dragging;
        pressed = false;
    }
    const int mouseY = manager->mouseY();
    // lastMouseY is taken on every update, so the bar moves by the mouse's travel since the last
    // update.
    if (dragging) scrollBarY += static_cast<float>(mouseY - lastMouseY);
    lastMouseY = mouseY;
    // The clamp also takes back a wheel move past either end.
    scrollBarY = std::clamp(scrollBarY, 0.0f, scrollBarTravel);
    scrollBar->position = ostrel::Vector3f(static_cast<float>(width) - scrollBarWidth, scrollBarY, 0.0f);
    // Further down the bar's place becomes the text offset: with maxScroll 180, travel 100 and
    // ratio 1, a bar at 50 scrolls 90.
    scrollBar->scale = ostrel::Vector3f(scrollBarWidth, barHeight, 1.0f);
    // A bar without travel (a view no taller than its bar) scrolls nothing.
    visual->scroll = scrollBarTravel > 0
                         ? std::trunc(maxScroll * scrollBarY / manager->pixelRatio() / scrollBarTravel)
                         : 0.0f;
}

void TextView::onMouseButtonDown(int button) {
    if (button != 1) return;
    if (mouseOver()) focus();
    // Dragging starts only on the bar of a scrollable view; the mouse Y is taken now so the first
    // move is zero.
    if (scrollable && manager->mouseOverEntity(scrollBar)) {
        dragging = true;
        lastMouseY = manager->mouseY();
    }
}

void TextView::onMouseButtonUp(int button) {
    if (button == 1) dragging = false;
}

void TextView::onMouseWheel(int, int y) {
    // A positive wheel step moves the bar up by scrollSpeed pixels.
    if (focused) scrollBarY -= static_cast<float>(y) * scrollSpeed;
}

}  // namespace corvale
