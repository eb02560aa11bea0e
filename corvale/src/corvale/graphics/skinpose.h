#pragma once
// SkinPose: the bone matrices of a skinned draw. An entity whose mesh is
// skinned points its drawObject at the pose that animates it (a glTF pose
// keeps one over its joint matrices); every pass copies that pointer into the
// graphics state's entityObject before the draw, and the shaders with
// skinning upload the matrices and set their "skinned" flag from it.
// The pose outlives the draws that read it; the matrices are not copied.

#include <ostrel/math/matrix.h>

#include <algorithm>
#include <cstddef>

namespace corvale {

struct SkinPose {
    const ostrel::Matrix4x4f* boneMatrices = nullptr;
    std::size_t boneCount = 0;
};

// The number of bone matrices a draw uploads: 0 without a pose or matrices
// (the draw is rigid), else the pose's count up to the shader's array size.
inline std::size_t skinBoneCount(const SkinPose* pose, std::size_t capacity) noexcept {
    if (pose == nullptr || pose->boneMatrices == nullptr) return 0;
    return std::min(pose->boneCount, capacity);
}

}  // namespace corvale
