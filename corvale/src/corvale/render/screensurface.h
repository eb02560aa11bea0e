#pragma once
// ScreenSurface: the full-screen quad every screen-space pass draws (filters,
// deferred lighting, presentation).
//
// Four vertices at (0, 0), (0, 1), (1, 0), (1, 1) with the texture coordinates
// (0, 1), (0, 0), (1, 1), (1, 0), two triangles (0, 1, 2) and (2, 1, 3);
// attribute 0 reads the positions (2 floats), attribute 1 the texture
// coordinates (2 floats). The positions grow downwards like window rows, so the
// vertex shader maps them with (x, y) -> (2x - 1, 1 - 2y): the triangles are
// then counter-clockwise (front-facing, not culled) and the texture's top row
// (t = 1) lands at the top of the target. vertexShaderPath is that shader; it
// hands the texture coordinate on as `texCoord`.
//
// render draws with whatever program is bound, with depth test and depth
// writes off for the draw and back on (the usual state) afterwards.

#include <corvale/graphics/drawable.h>
#include <corvale/graphics/globject.h>

#include <ostrel/math/vector.h>
#include <ostrel/memory/owner.h>

#include <array>
#include <cstdint>
#include <string_view>

namespace corvale {

class ScreenSurface : public ostrel::Owner, public Drawable {
public:
    // The vertex shader of screen-space passes (see above).
    static constexpr std::string_view vertexShaderPath = "data/__internal/shaders/Screen/Screen.vert.glsl";

    // Builds the buffers and the vertex array at once (needs the context).
    explicit ScreenSurface(ostrel::Owner* owner);

    static constexpr std::array<ostrel::Vector2f, 4> vertices{
        ostrel::Vector2f(0.0f, 0.0f), ostrel::Vector2f(0.0f, 1.0f), ostrel::Vector2f(1.0f, 0.0f),
        ostrel::Vector2f(1.0f, 1.0f)};
    static constexpr std::array<ostrel::Vector2f, 4> texcoords{
        ostrel::Vector2f(0.0f, 1.0f), ostrel::Vector2f(0.0f, 0.0f), ostrel::Vector2f(1.0f, 1.0f),
        ostrel::Vector2f(1.0f, 0.0f)};
    static constexpr std::array<std::uint32_t, 6> indices{0, 1, 2, 2, 1, 3};

    GlVertexArray vao;
    GlBuffer vertexBuffer;
    GlBuffer texcoordBuffer;
    GlBuffer indexBuffer;

    void render(GraphicsState* state) override;
    // Deletes the vertex array and the buffers (the destructor does too).
    void release() noexcept;
};

}  // namespace corvale
