#pragma once
// SkinMatrixBuffer: the bone matrices of a skinned draw, handed to a vertex
// shader in a shader storage block, so that a skin may have any number of
// joints. Every skinned vertex shader declares the block through
// "#include <skinning.glsl>" and reads it with skinMatrix(joints, weights).
//
// Per draw, set(pose) takes the pose's matrices (not copied) and the upload
// writes exactly those into the buffer and binds that range, so the block's
// array is as long as the pose's matrices and no longer. The buffer grows
// geometrically and is never shrunk: once it holds the largest pose drawn, a
// frame allocates nothing (glBufferSubData into the same storage).
// Without a pose (a rigid draw) nothing is uploaded and the shader's
// "skinned" flag, which the shader class sets from set()'s answer, keeps the
// block unread.
//
// A second buffer of the same kind hands over the pose's previous matrices
// (Frame::previous, block "PrevBoneMatrices" at binding 1), read with
// prevSkinMatrix by the vertex shaders that write the velocity; a program
// without that block uploads nothing for it.

#include <corvale/graphics/globject.h>
#include <corvale/graphics/shader.h>

#include <ostrel/math/matrix.h>

#include <cstddef>

namespace corvale {

struct SkinPose;

class SkinMatrixBuffer : public BaseShaderParameter {
public:
    // The storage block's name in skinning.glsl and its binding point.
    static constexpr const char* blockName = "BoneMatrices";
    static constexpr GLuint binding = 0;
    // The block and binding of the previous update's matrices.
    static constexpr const char* previousBlockName = "PrevBoneMatrices";
    static constexpr GLuint previousBinding = 1;
    // Which of the pose's matrices the buffer hands over.
    enum class Frame { current, previous };
    // The first allocation, in matrices.
    static constexpr std::size_t initialCapacity = 64;

    // The block of the shader's program is looked up and bound to `binding`.
    SkinMatrixBuffer(Shader* shader, std::string_view name = blockName, Frame frame = Frame::current);

    // The block's index in the program; GL_INVALID_INDEX without a program or block.
    GLuint blockIndex = GL_INVALID_INDEX;

    // The draw's matrices: all of the pose's (skinBoneCount). True when the
    // draw is skinned (the pose has matrices), false for a rigid draw.
    bool set(const SkinPose* pose) noexcept;

    const ostrel::Matrix4x4f* data() const noexcept { return data_; }
    std::size_t count() const noexcept { return count_; }
    // The matrices the buffer holds room for.
    std::size_t capacity() const noexcept { return capacity_; }
    GLuint bufferName() const noexcept { return buffer_.name(); }

    void prepare() override;
    void upload() override;

private:
    Frame frame_;
    GLuint binding_;
    const ostrel::Matrix4x4f* data_ = nullptr;
    std::size_t count_ = 0;
    std::size_t capacity_ = 0;
    // The most matrices the driver's storage blocks hold.
    std::size_t limit_ = 0;
    GlBuffer buffer_;
};

}  // namespace corvale
