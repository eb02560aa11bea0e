// An OpenGL table of functions that do nothing, for fuzz programs that run the
// engine's main-thread parts without a driver: every function returns zero but
// for the few whose answers the texture code needs (names, sizes, a texture that
// exists). Data handed to the "driver" is not looked at.
#pragma once

#include <corvale/core/gl_loader.h>

#include <algorithm>
#include <type_traits>

namespace fuzzref {

template <class F>
struct GlStub;
template <class R, class... A>
struct GlStub<R(APIENTRY*)(A...)> {
    static R APIENTRY call(A...) {
        if constexpr (!std::is_void_v<R>) return R{};
    }
};

inline void installStubGl() {
#define CORVALE_GL_FUNCTION(type, name) corvale::gl.name = &GlStub<type>::call;
#include <corvale/core/gl_functions.inc>
#undef CORVALE_GL_FUNCTION
    corvale::gl.glGetIntegerv = [](GLenum name, GLint* value) {
        *value = name == GL_UNPACK_ALIGNMENT || name == GL_PACK_ALIGNMENT ? 4 : 16384;
    };
    corvale::gl.glGenTextures = [](GLsizei n, GLuint* names) { std::fill(names, names + std::max(n, 0), 1u); };
    corvale::gl.glIsTexture = [](GLuint name) -> GLboolean { return name != 0 ? GL_TRUE : GL_FALSE; };
}

}  // namespace fuzzref
