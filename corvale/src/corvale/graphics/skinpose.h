#pragma once
// SkinPose: the bone matrices of a skinned draw. An entity whose mesh is
// skinned points its drawObject at the pose that animates it (a glTF pose
// keeps one over its joint matrices); every pass copies that pointer into the
// graphics state's entityObject before the draw, and the shaders with
// skinning upload the matrices (SkinMatrixBuffer) and set their "skinned" flag
// from it. The pose outlives the draws that read it; the matrices are not
// copied on the CPU side.
//
// Every matrix of the pose reaches the shader, whatever the count. A vertex's
// joint index past the last matrix (invalid glTF, which the reader names when
// it loads the file) is clamped to the last matrix in the shader: the vertex
// stays finite and drawn, and no shader reads past the matrices uploaded.
//
// The previous matrices (as many, of the pose's previous update) give a
// skinned vertex its motion, as an entity's previous matrix gives a rigid
// one its own; without them (null) the joints are taken as still.

#include <ostrel/math/matrix.h>

#include <cstddef>

namespace corvale {

struct SkinPose {
    const ostrel::Matrix4x4f* boneMatrices = nullptr;
    std::size_t boneCount = 0;
    const ostrel::Matrix4x4f* previousBoneMatrices = nullptr;
};

// The number of bone matrices a draw uploads: 0 without a pose or matrices
// (the draw is rigid), else all of the pose's.
inline std::size_t skinBoneCount(const SkinPose* pose) noexcept {
    if (pose == nullptr || pose->boneMatrices == nullptr) return 0;
    return pose->boneCount;
}

// The matrices of the pose's previous update, or its current ones when it
// keeps none (null without matrices).
inline const ostrel::Matrix4x4f* skinPreviousMatrices(const SkinPose* pose) noexcept {
    if (skinBoneCount(pose) == 0) return nullptr;
    return pose->previousBoneMatrices != nullptr ? pose->previousBoneMatrices : pose->boneMatrices;
}

}  // namespace corvale
