#pragma once
// OpenGL object lifetime: one move-only handle per object name.
//
// A GlObject owns one OpenGL name of one kind (buffer, vertex array, texture,
// framebuffer, renderbuffer, program, shader). release() deletes it and zeroes
// the name; the destructor releases. Handles are moved, never copied, so a name
// is deleted exactly once.
//
// Every GL object must go while its context is current. The OpenGL table
// (gl_loader.h) is filled once the context exists and emptied before the
// context is deleted, so "the table is loaded" is the process-wide "context
// alive" flag: a handle released after that only forgets its name and logs a
// warning, instead of calling into a driver that is gone.

#include <corvale/core/gl_loader.h>

#include <cstdint>
#include <initializer_list>
#include <utility>

namespace corvale {

// True while the OpenGL table is loaded (a context exists and is current).
inline bool glContextAlive() noexcept {
    return gl.glGetError != nullptr;
}

enum class GlObjectKind : std::uint8_t {
    buffer,
    vertexArray,
    texture,
    framebuffer,
    renderbuffer,
    program,
    shader
};

namespace detail {
// Deletes one name of the kind, or logs the late release when the context is gone.
void deleteGlObject(GlObjectKind kind, GLuint name) noexcept;
}  // namespace detail

template <GlObjectKind Kind>
class GlObject {
public:
    GlObject() noexcept = default;
    // Takes ownership of an existing name (0 for none).
    explicit GlObject(GLuint name) noexcept : name_(name) {}
    GlObject(const GlObject&) = delete;
    GlObject& operator=(const GlObject&) = delete;
    GlObject(GlObject&& other) noexcept : name_(std::exchange(other.name_, 0)) {}
    GlObject& operator=(GlObject&& other) noexcept {
        if (this != &other) {
            release();
            name_ = std::exchange(other.name_, 0);
        }
        return *this;
    }
    ~GlObject() { release(); }

    // A new object of this kind (glGen*/glCreate*); releases the one held first.
    // Not for textures' targets or shader stages, which need arguments: use reset.
    static GlObject generate() noexcept;

    GLuint name() const noexcept { return name_; }
    explicit operator bool() const noexcept { return name_ != 0; }

    // Deletes the object; the name becomes 0. Nothing when it is already 0.
    void release() noexcept {
        if (name_ != 0) detail::deleteGlObject(Kind, std::exchange(name_, 0));
    }
    // Releases the object held and takes ownership of name.
    void reset(GLuint name) noexcept {
        release();
        name_ = name;
    }

private:
    GLuint name_ = 0;
};

using GlBuffer = GlObject<GlObjectKind::buffer>;
using GlVertexArray = GlObject<GlObjectKind::vertexArray>;
using GlTexture = GlObject<GlObjectKind::texture>;
using GlFramebuffer = GlObject<GlObjectKind::framebuffer>;
using GlRenderbuffer = GlObject<GlObjectKind::renderbuffer>;
using GlProgram = GlObject<GlObjectKind::program>;
using GlShader = GlObject<GlObjectKind::shader>;

template <GlObjectKind Kind>
GlObject<Kind> GlObject<Kind>::generate() noexcept {
    GLuint name = 0;
    if constexpr (Kind == GlObjectKind::buffer)
        gl.glGenBuffers(1, &name);
    else if constexpr (Kind == GlObjectKind::vertexArray)
        gl.glGenVertexArrays(1, &name);
    else if constexpr (Kind == GlObjectKind::texture)
        gl.glGenTextures(1, &name);
    else if constexpr (Kind == GlObjectKind::framebuffer)
        gl.glGenFramebuffers(1, &name);
    else if constexpr (Kind == GlObjectKind::renderbuffer)
        gl.glGenRenderbuffers(1, &name);
    else if constexpr (Kind == GlObjectKind::program)
        name = gl.glCreateProgram();
    else
        static_assert(Kind != GlObjectKind::shader, "a shader object needs its stage: use reset");
    return GlObject(name);
}

// A buffer made, bound to target and filled with bytes at once (GL_STATIC_DRAW
// unless told otherwise); the binding is left in place.
GlBuffer makeGlBuffer(GLenum target, const void* data, std::size_t bytes,
                      GLenum usage = GL_STATIC_DRAW) noexcept;

// One float attribute of a vertex array: its location, the buffer it reads and
// its component count (tightly packed).
struct FloatAttribute {
    GLuint location;
    GLuint buffer;
    GLint components;
};

// A vertex array with the index buffer bound and each attribute enabled and
// pointed at its buffer; no vertex array and no buffer is left bound.
GlVertexArray makeVertexArray(GLuint indexBuffer, std::initializer_list<FloatAttribute> attributes) noexcept;

}  // namespace corvale
