#pragma once
// PresentRenderer: copies a finished image (a Framebuffer, e.g. the
// post-processing chain's double buffer) to its own target (the window, or its
// output framebuffer when set) with one full-screen pass over its view,
// optionally with nearest-neighbour sampling (pixel art, a scaled-down render).

#include <corvale/render/postprocshaders.h>
#include <corvale/render/renderer.h>

namespace corvale {

class Framebuffer;
class ScreenSurface;

// The present pass's shader: colour on unit 0 with its own filters, depth on
// unit 1, the nearest flag and a factor on the colour (1: an exact copy).
class PresentShader : public ScreenShader {
public:
    static constexpr const char* fragmentPath = "data/__internal/shaders/Present/Present.frag.glsl";
    explicit PresentShader(ostrel::Owner* owner);

    ShaderParameter<std::int32_t>* nearestParameter;
    ShaderParameter<float>* valueParameter;
    ShaderParameter<std::int32_t>* depthBuffer;

    GLint minFilter = GL_LINEAR;
    GLint magFilter = GL_LINEAR;
    bool nearest = false;
    float value = 1.0f;

    void bindParameters(GraphicsState* state) override;
};

class PresentPass : public RenderPass {
public:
    PresentPass(RenderPipeline* pipeline, ScreenSurface* surface);

    Framebuffer* inputBuffer = nullptr;
    ScreenSurface* surface;
    PresentShader* shader;

    // Into the pipeline's output buffer when there is one, else the window:
    // the input's colour and depth, scissor and viewport to the view, one draw.
    // Nothing without an input or a view.
    void render() override;
};

class PresentRenderer : public Renderer {
public:
    PresentRenderer(const RenderHost* host, ostrel::Owner* owner);

    PresentPass* presentPass;
    ScreenSurface* surface;
    bool nearestFiltering = false;
    float presentValue = 1.0f;

    virtual void setInputBuffer(Framebuffer* buffer);
    virtual Framebuffer* inputBuffer() const { return inputBuffer_; }
    // The shader takes the nearest flag and the value, and nearest or linear
    // filters to match, then the base render.
    void render() override;

private:
    Framebuffer* inputBuffer_ = nullptr;
};

}  // namespace corvale
