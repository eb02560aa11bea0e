#pragma once
// FullscreenMediaView: a texture shown as large as fits inside the widget and
// centred in it; the widget takes the window's size when the window is resized.
// The texture is not owned: it is deleted only after the view, or once another
// (or none) is set.

#include <corvale/ui/widget.h>

#include <cstdint>

namespace corvale {

class Texture;

class FullscreenMediaView : public UIWidget {
public:
    FullscreenMediaView(UIManager* manager, UIWidget* parent);

    // Shows the texture (null shows none).
    virtual void setTexture(Texture* texture);

    void update(Time t) override;
    void onResize(int width, int height) override;

    Entity* media = nullptr;
    std::uint32_t mediaWidth = 0;
    std::uint32_t mediaHeight = 0;
    float aspectRatio = 0;  // width / height; 0 while there is no picture
};

}  // namespace corvale
