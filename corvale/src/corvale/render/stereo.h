#pragma once
// StereoRenderer: a renderer with a camera for each eye. The left and right
// views share the renderer's rectangle side by side (the left half and the
// right half); each eye's view and projection matrices come from its camera
// as those of any RenderView. Drawing is the base renderer's, with its own
// view: a renderer that draws the two eyes reads leftView and rightView.

#include <corvale/render/renderer.h>

namespace corvale {

class StereoRenderer : public Renderer {
public:
    StereoRenderer(const RenderHost* host, ostrel::Owner* owner);

    RenderView* leftView;
    RenderView* rightView;

    virtual void setLeftEyeCamera(Camera* camera);
    virtual Camera* leftEyeCamera() const;
    virtual void setRightEyeCamera(Camera* camera);
    virtual Camera* rightEyeCamera() const;
    // The base view, then the eye views: the left at (x, y) with width / 2,
    // the right at (x + width / 2, y) with the rest.
    void setViewport(std::int32_t x, std::int32_t y, std::uint32_t width, std::uint32_t height) override;
};

}  // namespace corvale
