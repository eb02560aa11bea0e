/*
 * Runs compute programs over a 3-D range of work items, and resamples one texture into another
 * with such a program. dispatch checks the group size, converts item counts to group counts, and
 * checks them against the driver limits it reads once and caches. Then it binds the program and
 * the parameters and launches. bindImageTexture is called from bindParameters overrides and can
 * veto the launch through a flag that dispatch reads after binding and then clears. ResampleShader
 * compiles its program for one image format and refuses textures of any other format.
 */
#include <corvale/compute/computeshader.h>

#include <corvale/core/logger.h>
#include <corvale/graphics/texture.h>

#include <limits>

namespace corvale {

ComputeShader::ComputeShader(BaseShaderProgram* program, std::uint32_t gx, std::uint32_t gy, std::uint32_t gz,
                             ostrel::Owner* owner, const char* dottedName)
    : Shader(program, owner, dottedName), gx(gx), gy(gy), gz(gz) {
    // The shader owns the program, so the program is released with the shader.
    if (program != nullptr) addOwnedObject(program);
}

std::uint64_t ComputeShader::groupCount(std::uint32_t items, std::uint32_t groupSize) noexcept {
    if (groupSize == 0) return 0;
    // Computed in 64 bits so that items near 2^32 plus groupSize - 1 cannot wrap. For 100 items in
    // groups of 8, (100 + 7) / 8 = 13.
    return (std::uint64_t{items} + groupSize - 1) / groupSize;
}

bool ComputeShader::isImageFormat(GLenum f) noexcept {
    switch (f) {
        case GL_RGBA32F:
        case GL_RGBA16F:
        case GL_RG32F:
        case GL_RG16F:
        case GL_R11F_G11F_B10F:
        case GL_R32F:
        case GL_R16F:
        case GL_RGBA32UI:
        case GL_RGBA16UI:
        case GL_RGB10_A2UI:
        case GL_RGBA8UI:
        case GL_RG32UI:
        case GL_RG16UI:
        case GL_RG8UI:
        case GL_R32UI:
        case GL_R16UI:
        case GL_R8UI:
        case GL_RGBA32I:
        case GL_RGBA16I:
        case GL_RGBA8I:
        case GL_RG32I:
        case GL_RG16I:
        case GL_RG8I:
        case GL_R32I:
        case GL_R16I:
        case GL_R8I:
        case GL_RGBA16:
        case GL_RGB10_A2:
        case GL_RGBA8:
        case GL_RG16:
        case GL_RG8:
        case GL_R16:
        case GL_R8:
        case GL_RGBA16_SNORM:
        case GL_RGBA8_SNORM:
        case GL_RG16_SNORM:
        case GL_RG8_SNORM:
        case GL_R16_SNORM:
        case GL_R8_SNORM:
            return true;
        default:
            return false;
    }
}

void ComputeShader::bindParameters(GraphicsState*) {
    // Without a linked program nothing is uploaded; the state argument is not used.
    if (programName() == 0) return;
    for (BaseShaderParameter* parameter : parameters())
        if (parameter->autoBind) parameter->upload();
}

bool ComputeShader::bindImageTexture(GLuint unit, Texture& texture, GLenum access) {
    if (!texture.valid()) {
        logger::logError(className(), ": no texture to bind to image unit ", unit);
        // The flag stops the next dispatch even though the caller may ignore the false.
        imageRefused_ = true;
        return false;
    }
    if (!isImageFormat(texture.format.internalFormat)) {
        logger::logError(className(), ": a texture of internal format ", texture.format.internalFormat,
                         " cannot be bound as an image");
        imageRefused_ = true;
        return false;
    }
    // The texture unit is made active first so that texture.bind lands on the unit with the same
    // number as the image unit.
    gl.glActiveTexture(GL_TEXTURE0 + unit);
    // Level 0, not layered, layer 0, in the texture's own internal format.
    gl.glBindImageTexture(unit, texture.texture, 0, GL_FALSE, 0, access,
                          static_cast<GLenum>(texture.format.internalFormat));
    texture.bind();
    return true;
}

bool ComputeShader::dispatch(std::uint32_t x, std::uint32_t y, std::uint32_t z, GLbitfield barriers) {
    if (programName() == 0) return false;
    if (gx == 0 || gy == 0 || gz == 0) {
        logger::logError(className(), ": work-group size ", gx, "x", gy, "x", gz, " has a 0");
        return false;
    }
    const std::uint64_t groups[3] = {groupCount(x, gx), groupCount(y, gy), groupCount(z, gz)};
    // A negative cached limit means the driver has not been asked yet, so each axis is queried at
    // most once per shader.
    for (GLuint axis = 0; axis < 3; ++axis) {
        if (maxGroups_[axis] < 0)
            gl.glGetIntegeri_v(GL_MAX_COMPUTE_WORK_GROUP_COUNT, axis, &maxGroups_[axis]);
        if (groups[axis] > static_cast<std::uint64_t>(maxGroups_[axis])) {
            logger::logError(className(), ": ", groups[0], "x", groups[1], "x", groups[2],
                             " work groups exceed the driver's maximum");
            return false;
        }
    }
    bind();
    // bindParameters runs before launch is decided, because overrides call bindImageTexture there,
    // and that can set imageRefused_ for this very dispatch.
    bindParameters(&defaultState_);
    // An item count of 0 on any axis gives 0 groups: the program is bound and unbound but nothing
    // launches, and false is returned.
    const bool launch = !imageRefused_ && groups[0] != 0 && groups[1] != 0 && groups[2] != 0;
    if (launch) {
        gl.glDispatchCompute(static_cast<GLuint>(groups[0]), static_cast<GLuint>(groups[1]),
                             static_cast<GLuint>(groups[2]));
        if (barriers != 0) gl.glMemoryBarrier(barriers);
    }
    // Cleared whether or not anything launched, so a refusal affects only one dispatch.
    imageRefused_ = false;
    unbind();
    // bindImageTexture left another unit active; unit 0 is restored.
    gl.glActiveTexture(GL_TEXTURE0);
    return launch;
}

// ---- ResampleShader -----------------------------------------------------------

namespace {

// The shader's image format qualifier. Formats other than the two float ones fall back to rgba8.
const char* imageFormatDefines(GLenum format) {
    switch (format) {
        case GL_RGBA16F:
            return "#define IMAGE_FORMAT rgba16f\n";
        case GL_RGBA32F:
            return "#define IMAGE_FORMAT rgba32f\n";
        default:
            return "#define IMAGE_FORMAT rgba8\n";
    }
}

GLenum knownResampleFormat(GLenum format) {
    // Mirrors the fallback above, so imageFormat always names the format the program was compiled
    // for; GL_RGB8, for example, becomes GL_RGBA8.
    return format == GL_RGBA16F || format == GL_RGBA32F ? format : GLenum{GL_RGBA8};
}

}  // namespace

// 8 × 8 × 1 work groups, with the program loaded with the format define.
ResampleShader::ResampleShader(ostrel::Owner* owner, GLenum format)
    : ComputeShader(loadComputeProgram(sourcePath, imageFormatDefines(format)), 8, 8, 1, owner,
                    "corvale.compute.ResampleShader"),
      inputSize(createParameter<ShaderParameter<ostrel::Vector2f>>("inputSize")),
      outputSize(createParameter<ShaderParameter<ostrel::Vector2f>>("outputSize")),
      imageFormat(knownResampleFormat(format)) {}

void ResampleShader::bindParameters(GraphicsState* state) {
    // Input on image and texture unit 0, output on 1. The sizes are set before the base class
    // uploads the auto-bound parameters.
    if (inputTexture != nullptr) {
        bindImageTexture(0, *inputTexture, GL_READ_ONLY);
        inputSize->set(ostrel::Vector2f(static_cast<float>(inputTexture->width()),
                                        static_cast<float>(inputTexture->height())));
    }
    if (outputTexture != nullptr) {
        bindImageTexture(1, *outputTexture, GL_WRITE_ONLY);
        outputSize->set(ostrel::Vector2f(static_cast<float>(outputTexture->width()),
                                         static_cast<float>(outputTexture->height())));
    }
    ComputeShader::bindParameters(state);
}

bool ResampleShader::resample() {
    // A missing texture returns false without a log message.
    if (inputTexture == nullptr || outputTexture == nullptr) return false;
    for (const Texture* texture : {inputTexture, outputTexture}) {
        if (texture->format.target != GL_TEXTURE_2D || texture->format.internalFormat != imageFormat) {
            logger::logError(className(), ": textures must be 2D of internal format ", imageFormat, ", not ",
                             texture->format.internalFormat);
            return false;
        }
    }
    // One work item per output texel: a 1000 × 600 output gives 125 × 75 × 1 groups.
    return dispatch(outputTexture->width(), outputTexture->height(), 1, GL_ALL_BARRIER_BITS);
}

}  // namespace corvale
