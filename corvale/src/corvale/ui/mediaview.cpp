/*
 * Fits a texture inside the widget: setTexture puts the texture on the quad's material and derives
 * the aspect ratio, onResize takes the new size, and update either hides the quad or scales and
 * centres it.
 */
#include <corvale/ui/mediaview.h>

#include <corvale/graphics/entity.h>
#include <corvale/graphics/material.h>
#include <corvale/graphics/texture.h>
#include <corvale/ui/uimanager.h>

namespace corvale {

FullscreenMediaView::FullscreenMediaView(UIManager* manager, UIWidget* parent) : UIWidget(manager, parent) {
    media = createQuadEntity(entity);
    media->hide();
}

void FullscreenMediaView::setTexture(Texture* texture) {
    media->material->baseColorTexture = texture;
    mediaWidth = texture != nullptr ? texture->size.width : 0;
    mediaHeight = texture != nullptr ? texture->size.height : 0;
    // A texture without pixels has no shape to fit: nothing is shown.
    aspectRatio = mediaWidth > 0 && mediaHeight > 0
                      ? static_cast<float>(mediaWidth) / static_cast<float>(mediaHeight)
                      : 0.0f;
}

void FullscreenMediaView::onResize(int newWidth, int newHeight) {
    width = newWidth;
    height = newHeight;
}

void FullscreenMediaView::update(Time t) {
    UIWidget::update(t);
    if (aspectRatio <= 0 || width <= 0 || height <= 0) {
        media->hide();
        return;
    }
    // Shown with the widget only: a hidden view keeps its picture hidden.
    if (visible())
        media->show();
    else
        media->hide();
    const float w = static_cast<float>(width);
    const float h = static_cast<float>(height);
    float mediaW = w;
    // Fit to the width first, then to the height if that is too tall: 800×600 with a 1920×1080
    // texture gives 800×450 at (0, 75); a 1000×2000 texture would be 1600 high, so it becomes
    // 300×600 at (250, 0).
    float mediaH = w / aspectRatio;
    if (mediaH > h) {
        mediaW = aspectRatio * h;
        mediaH = h;
    }
    media->scale = ostrel::Vector3f(mediaW, mediaH, 1.0f);
    media->position = ostrel::Vector3f((w - mediaW) / 2, (h - mediaH) / 2, 0.0f);
}

}  // namespace corvale
