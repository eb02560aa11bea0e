/*
 * Hands one pose's bone matrices to a shader storage block. The constructor calls prepare(), which
 * finds the block, binds it and reads the driver's size limit. set() then points at a pose's
 * matrices for each draw, and upload() copies them into a buffer that only grows and binds exactly
 * that range. While blockIndex is invalid or limit_ is 0, upload() does nothing.
 */
#include <corvale/graphics/skinmatrixbuffer.h>

#include <corvale/graphics/skinpose.h>

#include <algorithm>

namespace corvale {

namespace {
constexpr std::size_t matrixBytes = sizeof(ostrel::Matrix4x4f);
static_assert(matrixBytes == 64, "the std430 stride of a mat4");
}  // namespace

SkinMatrixBuffer::SkinMatrixBuffer(Shader* shader, std::string_view name, Frame frame)
    : BaseShaderParameter(shader, name),
      frame_(frame),
      binding_(frame == Frame::previous ? previousBinding : binding) {
    prepare();
}

bool SkinMatrixBuffer::set(const SkinPose* pose) noexcept {
    count_ = skinBoneCount(pose);
    // The pointer is kept, not copied, so the pose must outlive upload(). For Frame::previous,
    // skinPreviousMatrices falls back to the current matrices, so a pose without a previous update
    // reads as still.
    data_ = count_ == 0 ? nullptr : frame_ == Frame::previous ? skinPreviousMatrices(pose) : pose->boneMatrices;
    return count_ > 0;
}

void SkinMatrixBuffer::prepare() {
    blockIndex = GL_INVALID_INDEX;
    const GLuint program = programName();
    if (program == 0) return;
    blockIndex = gl.glGetProgramResourceIndex(program, GL_SHADER_STORAGE_BLOCK, name.c_str());
    if (blockIndex == GL_INVALID_INDEX) return;
    gl.glShaderStorageBlockBinding(program, blockIndex, binding_);
    GLint64 blockBytes = 0;
    gl.glGetInteger64v(GL_MAX_SHADER_STORAGE_BLOCK_SIZE, &blockBytes);
    // The limit is counted in whole matrices: a 134217728-byte block holds 134217728 / 64 =
    // 2097152. A negative answer counts as 0, which turns upload() off.
    limit_ = static_cast<std::size_t>(std::max<GLint64>(blockBytes, 0)) / matrixBytes;
}

void SkinMatrixBuffer::upload() {
    if (count_ == 0 || limit_ == 0 || blockIndex == GL_INVALID_INDEX) return;
    // A skin past the driver's block size (hundreds of thousands of joints)
    // hands over the matrices the block can hold; the shader clamps the rest.
    const std::size_t count = std::min(count_, limit_);
    if (count > capacity_) {
        // The capacity doubles from the old one, or starts at 64, until it fits: with 64 held and
        // 150 needed it goes to 128, then 256. glBufferData drops the old contents, which is
        // harmless because the range is rewritten just below.
        std::size_t grown = std::max(capacity_ * 2, initialCapacity);
        while (grown < count) grown *= 2;
        if (!buffer_) buffer_ = GlBuffer::generate();
        gl.glBindBuffer(GL_SHADER_STORAGE_BUFFER, buffer_.name());
        gl.glBufferData(GL_SHADER_STORAGE_BUFFER, static_cast<GLsizeiptr>(grown * matrixBytes), nullptr,
                        GL_DYNAMIC_DRAW);
        capacity_ = grown;
    } else {
        gl.glBindBuffer(GL_SHADER_STORAGE_BUFFER, buffer_.name());
    }
    const auto bytes = static_cast<GLsizeiptr>(count * matrixBytes);
    gl.glBufferSubData(GL_SHADER_STORAGE_BUFFER, 0, bytes, data_->data());
    gl.glBindBuffer(GL_SHADER_STORAGE_BUFFER, 0);
    // Only the matrices of this draw: the block's array length is their count.
    gl.glBindBufferRange(GL_SHADER_STORAGE_BUFFER, binding_, buffer_.name(), 0, bytes);
}

}  // namespace corvale
