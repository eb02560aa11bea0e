/*
 * Deletes OpenGL names by kind for the GlObject handles, and builds filled buffers and vertex
 * arrays. Every release ends in deleteGlObject, which calls the driver only while the function
 * table is loaded. The make functions return a freshly generated handle, so the caller owns the
 * name.
 */
#include <corvale/graphics/globject.h>

#include <corvale/core/logger.h>

namespace corvale {

namespace {

// Names the kind for the late-release warning; the final return covers a value outside the
// enumerators.
const char* kindName(GlObjectKind kind) noexcept {
    switch (kind) {
        case GlObjectKind::buffer:
            return "buffer";
        case GlObjectKind::vertexArray:
            return "vertex array";
        case GlObjectKind::texture:
            return "texture";
        case GlObjectKind::framebuffer:
            return "framebuffer";
        case GlObjectKind::renderbuffer:
            return "renderbuffer";
        case GlObjectKind::program:
            return "program";
        case GlObjectKind::shader:
            return "shader";
    }
    return "object";
}

}  // namespace

void detail::deleteGlObject(GlObjectKind kind, GLuint name) noexcept {
    // The handle has already zeroed its name, so a late release is only logged and never retried.
    if (!glContextAlive()) {
        logger::logWarning("OpenGL ", kindName(kind), " ", name, " released after its context was gone");
        return;
    }
    switch (kind) {
        case GlObjectKind::buffer:
            gl.glDeleteBuffers(1, &name);
            break;
        case GlObjectKind::vertexArray:
            gl.glDeleteVertexArrays(1, &name);
            break;
        case GlObjectKind::texture:
            gl.glDeleteTextures(1, &name);
            break;
        case GlObjectKind::framebuffer:
            gl.glDeleteFramebuffers(1, &name);
            break;
        case GlObjectKind::renderbuffer:
            gl.glDeleteRenderbuffers(1, &name);
            break;
        case GlObjectKind::program:
            gl.glDeleteProgram(name);
            break;
        case GlObjectKind::shader:
            gl.glDeleteShader(name);
            break;
    }
}

GlBuffer makeGlBuffer(GLenum target, const void* data, std::size_t bytes, GLenum usage) noexcept {
    GlBuffer buffer = GlBuffer::generate();
    gl.glBindBuffer(target, buffer.name());
    // A null data pointer reserves the bytes without filling them; the buffer stays bound to
    // target.
    gl.glBufferData(target, static_cast<GLsizeiptr>(bytes), data, usage);
    return buffer;
}

GlVertexArray makeVertexArray(GLuint indexBuffer, std::initializer_list<FloatAttribute> attributes) noexcept {
    GlVertexArray vao = GlVertexArray::generate();
    gl.glBindVertexArray(vao.name());
    // Bound while the vertex array is bound, so the index buffer is recorded in the array.
    gl.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer);
    for (const FloatAttribute& attribute : attributes) {
        gl.glEnableVertexAttribArray(attribute.location);
        gl.glBindBuffer(GL_ARRAY_BUFFER, attribute.buffer);
        gl.glVertexAttribPointer(attribute.location, attribute.components, GL_FLOAT, GL_FALSE, 0, nullptr);
    }
    // The array is unbound before the element buffer, so the unbind below does not detach the
    // index buffer from it.
    gl.glBindVertexArray(0);
    gl.glBindBuffer(GL_ARRAY_BUFFER, 0);
    gl.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    return vao;
}

}  // namespace corvale
