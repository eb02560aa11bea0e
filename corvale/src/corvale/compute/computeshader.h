#pragma once
// ComputeShader: a Shader whose program is a compute program, dispatched over
// a grid of work items in work groups of gx × gy × gz; ResampleShader, a
// compute shader that copies one texture into another of a different size.
//
// dispatch launches ceil(x / gx) × ceil(y / gy) × ceil(z / gz) groups, after
// binding the program and uploading the auto-bound parameters (no subroutine
// selections), and waits on the given memory barriers. Nothing is launched
// (and the reason is logged) without a program, with a work-group size of 0,
// with more groups than the driver allows, or when a texture could not be
// bound as an image for it: a texture's internal format must be one of the
// formats image load/store accepts (GL_RGBA8, GL_RGBA16F, GL_R32F, ... ; not
// GL_RGB8, compressed or depth formats), which bindImageTexture checks.
//
// Afterwards program 0 is in use and texture unit 0 is active again; image
// units keep their textures. The input and output textures are not owned: they
// outlive the dispatches that name them.

#include <corvale/compute/computeprogram.h>
#include <corvale/graphics/shader.h>
#include <corvale/graphics/state.h>

#include <array>
#include <cstdint>

namespace corvale {

class Texture;

class ComputeShader : public Shader {
public:
    // Takes ownership of the program (which may be null or unlinked).
    ComputeShader(BaseShaderProgram* program, std::uint32_t gx, std::uint32_t gy, std::uint32_t gz,
                  ostrel::Owner* owner, const char* dottedName = "corvale.compute.ComputeShader");

    std::uint32_t gx;
    std::uint32_t gy;
    std::uint32_t gz;

    // Uploads every auto-bound parameter; no subroutine selections.
    void bindParameters(GraphicsState* state) override;
    // Binds level 0 of the texture (not layered) to the image unit with the
    // texture's internal format, and the texture itself to the texture unit of
    // the same number. False (logged, and the next dispatch refused) when the
    // texture has no GL name or its format cannot be an image.
    virtual bool bindImageTexture(GLuint unit, Texture& texture, GLenum access);
    // See above; true when the work was launched.
    virtual bool dispatch(std::uint32_t x, std::uint32_t y, std::uint32_t z, GLbitfield barriers);

    // ceil(items / groupSize) in 64 bits; 0 for a group size of 0.
    static std::uint64_t groupCount(std::uint32_t items, std::uint32_t groupSize) noexcept;
    // Whether image load/store accepts the internal format.
    static bool isImageFormat(GLenum internalFormat) noexcept;

private:
    GraphicsState defaultState_;
    // Set by a refused bindImageTexture; the next dispatch launches nothing and clears it.
    bool imageRefused_ = false;
    std::array<GLint, 3> maxGroups_{-1, -1, -1};
};

// Copies inputTexture into outputTexture, each output texel from the input
// area it covers: bilinear between the two nearest texels on an axis that is
// enlarged, the mean of the covered texels (at most 16 taps, evenly spread) on
// an axis that is reduced. Both textures are 2D and of the image format the
// shader was made for (GL_RGBA8 by default; GL_RGBA16F and GL_RGBA32F too).
class ResampleShader : public ComputeShader {
public:
    static constexpr std::string_view sourcePath = "data/__internal/shaders/Resample/Resample.comp.glsl";

    explicit ResampleShader(ostrel::Owner* owner, GLenum imageFormat = GL_RGBA8);

    Texture* inputTexture = nullptr;
    Texture* outputTexture = nullptr;
    ShaderParameter<ostrel::Vector2f>* inputSize;
    ShaderParameter<ostrel::Vector2f>* outputSize;
    const GLenum imageFormat;

    void bindParameters(GraphicsState* state) override;
    // With both textures: dispatch over the output size with every barrier bit.
    // A texture of another format than imageFormat is refused (logged).
    virtual bool resample();
};

}  // namespace corvale
