/*
 * Builds three GL buffers and a vertex array from the header's constant quad arrays, then draws
 * the two indexed triangles on each render call. release gives the GL objects back.
 */
#include <corvale/render/screensurface.h>

namespace corvale {

// Four 2-float vectors take 32 bytes and six 32-bit indices take 24, so each sizeof passed below
// covers exactly the data with no padding.
static_assert(sizeof ScreenSurface::vertices == 32 && sizeof ScreenSurface::texcoords == 32 &&
              sizeof ScreenSurface::indices == 24);

ScreenSurface::ScreenSurface(ostrel::Owner* owner) : ostrel::Owner(owner) {
    vertexBuffer = makeGlBuffer(GL_ARRAY_BUFFER, vertices.data(), sizeof vertices);
    texcoordBuffer = makeGlBuffer(GL_ARRAY_BUFFER, texcoords.data(), sizeof texcoords);
    indexBuffer = makeGlBuffer(GL_ELEMENT_ARRAY_BUFFER, indices.data(), sizeof indices);

    vao = makeVertexArray(indexBuffer.name(), {{0, vertexBuffer.name(), 2}, {1, texcoordBuffer.name(), 2}});
}

void ScreenSurface::render(GraphicsState*) {
    // If the vertex array failed to build, the draw is skipped and the depth state is left
    // untouched.
    if (!vao) return;
    gl.glDisable(GL_DEPTH_TEST);
    gl.glDepthMask(GL_FALSE);
    gl.glBindVertexArray(vao.name());
    // Six indices make two triangles, read from the index buffer recorded in the vertex array
    // (offset 0).
    gl.glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_INT, nullptr);
    gl.glBindVertexArray(0);
    gl.glDepthMask(GL_TRUE);
    gl.glEnable(GL_DEPTH_TEST);
}

void ScreenSurface::release() noexcept {
    vao.release();
    vertexBuffer.release();
    texcoordBuffer.release();
    indexBuffer.release();
}

}  // namespace corvale
