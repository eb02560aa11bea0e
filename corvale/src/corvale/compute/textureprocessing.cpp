/*
 * Draws full-screen passes into texture images: channel combining into a 2D texture, generation of
 * cube faces from a 2D source, and prefiltering of cube map levels. Each shader class owns its
 * screen program, binds its sources to texture units in bindParameters and binds texture 0 back in
 * unbindParameters. renderToTexture attaches one image of the target to a temporary framebuffer
 * and sets the viewport to that level's size. It then runs bind, bindParameters, the surface's
 * render, unbindParameters and unbind, and finally restores the previous draw framebuffer,
 * viewport and scissor. renderFaces repeats this for the six faces of one cube level.
 */
#include <corvale/compute/textureprocessing.h>

#include <corvale/core/logger.h>
#include <corvale/graphics/globject.h>
#include <corvale/graphics/shaderprogram.h>
#include <corvale/graphics/texture.h>
#include <corvale/render/pipeline.h>
#include <corvale/render/screensurface.h>

#include <algorithm>
#include <string>

namespace corvale {

namespace {

BaseShaderProgram* loadScreenProgram(std::string_view fragmentPath) {
    // Pairs the screen surface's vertex shader with the given fragment shader.
    return loadShaderProgram(ScreenSurface::vertexShaderPath, fragmentPath);
}

// Binds the texture (or texture 0 of the target) to a unit.
void bindUnit(GLuint unit, Texture* texture, GLenum target) {
    // The unit is made active first so that the bind goes to it. Binding 0 for a null or invalid
    // texture keeps a stale texture from being sampled.
    gl.glActiveTexture(GL_TEXTURE0 + unit);
    if (texture != nullptr && texture->valid())
        texture->bind();
    else
        gl.glBindTexture(target, 0);
}

}  // namespace

// ---- TextureCombinerShader ----------------------------------------------------------

TextureCombinerShader::TextureCombinerShader(ostrel::Owner* owner)
    : Shader(loadScreenProgram(fragmentPath), owner,
             "corvale.compute.textureprocessing.TextureCombinerShader") {
    // The shader owns its program.
    addOwnedObject(program);
    // Uniform names are suffixed with the unit index: source0 to source3, defaultValue0 to
    // defaultValue3, present0 to present3.
    for (std::size_t k = 0; k < 4; ++k) {
        const std::string suffix = std::to_string(k);
        samplers_[k] = createParameter<ShaderParameter<std::int32_t>>("source" + suffix);
        defaults_[k] = createParameter<ShaderParameter<float>>("defaultValue" + suffix);
        present_[k] = createParameter<ShaderParameter<std::int32_t>>("present" + suffix);
    }
}

void TextureCombinerShader::bindParameters(GraphicsState* state) {
    if (programName() == 0) return;
    for (std::size_t k = 0; k < 4; ++k) {
        // present tells the program which sources are really bound; the default value is always
        // uploaded as 0.
        const bool present = sources[k] != nullptr && sources[k]->valid();
        bindUnit(static_cast<GLuint>(k), present ? sources[k] : nullptr, GL_TEXTURE_2D);
        samplers_[k]->set(static_cast<std::int32_t>(k));
        defaults_[k]->set(0.0f);
        present_[k]->set(present ? 1 : 0);
    }
    // Binding left unit 3 active; unit 0 is made active again before the base upload.
    gl.glActiveTexture(GL_TEXTURE0);
    Shader::bindParameters(state);
}

void TextureCombinerShader::unbindParameters(GraphicsState* state) {
    // All four units are cleared, whichever had sources.
    for (GLuint unit = 0; unit < 4; ++unit) bindUnit(unit, nullptr, GL_TEXTURE_2D);
    gl.glActiveTexture(GL_TEXTURE0);
    Shader::unbindParameters(state);
}

// ---- CubemapGeneratorShader ---------------------------------------------------------

CubemapGeneratorShader::CubemapGeneratorShader(ostrel::Owner* owner)
    : Shader(loadScreenProgram(fragmentPath), owner,
             "corvale.compute.textureprocessing.CubemapGeneratorShader"),
      sampler_(createParameter<ShaderParameter<std::int32_t>>("sourceTexture")),
      faceMatrix_(createParameter<ShaderParameter<ostrel::Matrix4x4f>>("faceMatrix")) {
    addOwnedObject(program);
}

void CubemapGeneratorShader::bindParameters(GraphicsState* state) {
    if (programName() == 0) return;
    bindUnit(0, source, GL_TEXTURE_2D);
    sampler_->set(0);
    // The face matrix follows the shader's current face, which renderFaces sets before each draw.
    faceMatrix_->set(texture::cubeFaceMatrix(face));
    Shader::bindParameters(state);
}

void CubemapGeneratorShader::unbindParameters(GraphicsState* state) {
    bindUnit(0, nullptr, GL_TEXTURE_2D);
    Shader::unbindParameters(state);
}

// ---- CubemapPrefilterShader ---------------------------------------------------------

CubemapPrefilterShader::CubemapPrefilterShader(ostrel::Owner* owner)
    : Shader(loadScreenProgram(fragmentPath), owner,
             "corvale.compute.textureprocessing.CubemapPrefilterShader"),
      resolution_(createParameter<ShaderParameter<float>>("resolution")),
      faceIndex_(createParameter<ShaderParameter<std::int32_t>>("faceIndex")),
      roughness_(createParameter<ShaderParameter<float>>("roughness")),
      lodBias_(createParameter<ShaderParameter<float>>("lodBias")),
      sampleCountLog2_(createParameter<ShaderParameter<float>>("sampleCountLog2")),
      roughnessExponent_(createParameter<ShaderParameter<float>>("roughnessExponent")),
      sampler_(createParameter<ShaderParameter<std::int32_t>>("sourceCubemap")) {
    addOwnedObject(program);
}

void CubemapPrefilterShader::bindParameters(GraphicsState* state) {
    if (programName() == 0) return;
    // Only a cube map source is sampled; any other source binds texture 0 and sets resolution to
    // 1.
    const bool cube = source != nullptr && source->isCubemap();
    resolution_->set(cube ? static_cast<float>(source->width()) : 1.0f);
    // The six face enums are consecutive in GL, so subtracting positive X gives 0 to 5, with
    // negative Y giving 3. Any other value uploads 0.
    const bool knownFace = face >= GL_TEXTURE_CUBE_MAP_POSITIVE_X && face <= GL_TEXTURE_CUBE_MAP_NEGATIVE_Z;
    faceIndex_->set(knownFace ? static_cast<std::int32_t>(face - GL_TEXTURE_CUBE_MAP_POSITIVE_X) : 0);
    roughness_->set(roughness);
    lodBias_->set(lodBias);
    sampleCountLog2_->set(sampleCountLog2);
    roughnessExponent_->set(roughnessExponent);
    bindUnit(0, cube ? source : nullptr, GL_TEXTURE_CUBE_MAP);
    sampler_->set(0);
    Shader::bindParameters(state);
}

void CubemapPrefilterShader::unbindParameters(GraphicsState* state) {
    bindUnit(0, nullptr, GL_TEXTURE_CUBE_MAP);
    Shader::unbindParameters(state);
}

// ---- Drawing ------------------------------------------------------------------------

namespace textureprocessing {

bool renderToTexture(Shader& shader, ScreenSurface& surface, Texture& target, GLenum imageTarget,
                     std::uint32_t level) {
    // Without a linked program nothing is drawn and nothing is logged.
    if (shader.programName() == 0) return false;
    if (!target.valid()) {
        logger::logError(shader.className(), ": no texture to draw into");
        return false;
    }
    // The image must be of the texture's own kind, or GL refuses the attachment.
    const bool cubeFace =
        imageTarget >= GL_TEXTURE_CUBE_MAP_POSITIVE_X && imageTarget <= GL_TEXTURE_CUBE_MAP_NEGATIVE_Z;
    // A cube face needs a cube map target, and GL_TEXTURE_2D needs a 2D texture; any other image
    // target is refused.
    const bool fits =
        cubeFace ? target.isCubemap() : imageTarget == GL_TEXTURE_2D && target.bindTarget() == GL_TEXTURE_2D;
    if (!fits) {
        logger::logError(shader.className(), ": cannot draw into image target ", imageTarget,
                         " of a texture of target ", target.bindTarget());
        return false;
    }
    // GL refuses a level past what the largest texture could have; past the
    // texture's own chain there is nothing to draw into either.
    const std::uint32_t levels = texture::fullMipChain(target.width(), target.height());
    if (level >= levels) {
        logger::logError(shader.className(), ": level ", level, " is beyond the ", levels,
                         " levels of the texture");
        return false;
    }
    // The caller's draw framebuffer, viewport and scissor are saved so they can be restored on
    // every path after the attachment.
    GLint previousFramebuffer = 0;
    GLint viewport[4] = {};
    GLint scissor[4] = {};
    gl.glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &previousFramebuffer);
    gl.glGetIntegerv(GL_VIEWPORT, viewport);
    gl.glGetIntegerv(GL_SCISSOR_BOX, scissor);

    GlFramebuffer framebuffer = GlFramebuffer::generate();
    gl.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffer.name());
    gl.glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, imageTarget, target.texture,
                              static_cast<GLint>(level));
    const GLenum status = gl.glCheckFramebufferStatus(GL_DRAW_FRAMEBUFFER);
    const bool complete = status == GL_FRAMEBUFFER_COMPLETE;
    if (complete) {
        // Each level halves the size, with a floor of 1: width 256 at level 3 gives 32, and width
        // 4 at level 5 gives 1.
        const auto w = static_cast<GLsizei>(std::max(1u, target.width() >> level));
        const auto h = static_cast<GLsizei>(std::max(1u, target.height() >> level));
        gl.glViewport(0, 0, w, h);
        // The scissor is set with the viewport so that a scissor test the caller enabled cannot
        // clip the pass.
        gl.glScissor(0, 0, w, h);
        shader.bind();
        // The parameter binding comes after bind so that the uploads go to this program.
        shader.bindParameters(nullptr);
        surface.render(nullptr);
        shader.unbindParameters(nullptr);
        shader.unbind();
    } else {
        logger::logError(shader.className(), ": cannot draw into the texture (framebuffer status ", status,
                         ")");
    }
    // Restored whether or not the framebuffer was complete.
    gl.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(previousFramebuffer));
    forgetDrawFramebuffer();
    gl.glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    gl.glScissor(scissor[0], scissor[1], scissor[2], scissor[3]);
    return complete;
}

namespace {

// The draw order of the faces in renderFaces.
constexpr GLenum cubeFaces[6] = {GL_TEXTURE_CUBE_MAP_POSITIVE_X, GL_TEXTURE_CUBE_MAP_NEGATIVE_X,
                                 GL_TEXTURE_CUBE_MAP_POSITIVE_Y, GL_TEXTURE_CUBE_MAP_NEGATIVE_Y,
                                 GL_TEXTURE_CUBE_MAP_POSITIVE_Z, GL_TEXTURE_CUBE_MAP_NEGATIVE_Z};

// Draws each face of one level with the shader's face set to it.
template <class S>
bool renderFaces(S& shader, ScreenSurface& surface, Texture& cubemap, std::uint32_t level) {
    if (!cubemap.isCubemap()) {
        logger::logError(shader.className(), ": the target is not a cube map");
        return false;
    }
    // The shader's face is saved and put back, so the caller's setting survives the loop.
    const GLenum previous = shader.face;
    bool done = true;
    for (const GLenum face : cubeFaces) {
        shader.face = face;
        // The && short-circuits, so after the first failed face the remaining faces are not drawn.
        done = done && renderToTexture(shader, surface, cubemap, face, level);
    }
    shader.face = previous;
    return done;
}

}  // namespace

bool generateCubemap(CubemapGeneratorShader& shader, ScreenSurface& surface, Texture& cubemap) {
    // Generation always fills level 0 of each face.
    return renderFaces(shader, surface, cubemap, 0);
}

bool prefilterCubemap(CubemapPrefilterShader& shader, ScreenSurface& surface, Texture& cubemap,
                      std::uint32_t level) {
    // The caller chooses the level, and the shader's roughness and other settings apply to all six
    // faces alike.
    return renderFaces(shader, surface, cubemap, level);
}

bool combineTextures(TextureCombinerShader& shader, ScreenSurface& surface, Texture& output) {
    // Always level 0 of a 2D target; a cube map output is refused by renderToTexture.
    return renderToTexture(shader, surface, output, GL_TEXTURE_2D, 0);
}

}  // namespace textureprocessing
}  // namespace corvale
