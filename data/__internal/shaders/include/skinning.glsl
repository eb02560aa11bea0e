// Skinning for the vertex stages: the draw's bone matrices live in a storage
// block, as many as the skin has joints (the engine binds exactly the pose's
// matrices, so boneMatrices.length() is their count). A joint index past the
// last matrix names no joint of the skin (invalid glTF): it is clamped to the
// last one, so the vertex stays finite and no read goes past the block.
// Read only while "skinned" is set: a rigid draw binds no matrices.
// The stages that write the velocity also read the previous update's
// matrices of the same joints (as many) through prevSkinMatrix.
layout(std430, binding = 0) readonly buffer BoneMatrices
{
    mat4 boneMatrices[];
};

layout(std430, binding = 1) readonly buffer PrevBoneMatrices
{
    mat4 prevBoneMatrices[];
};

mat4 boneMatrix(uint joint)
{
    uint last = uint(max(boneMatrices.length(), 1)) - 1u;
    return boneMatrices[min(joint, last)];
}

mat4 prevBoneMatrix(uint joint)
{
    uint last = uint(max(prevBoneMatrices.length(), 1)) - 1u;
    return prevBoneMatrices[min(joint, last)];
}

// The weighted sum of the four influences' matrices.
mat4 skinMatrix(uvec4 joints, vec4 weights)
{
    return weights.x * boneMatrix(joints.x) + weights.y * boneMatrix(joints.y)
         + weights.z * boneMatrix(joints.z) + weights.w * boneMatrix(joints.w);
}

// The same with the previous update's matrices.
mat4 prevSkinMatrix(uvec4 joints, vec4 weights)
{
    return weights.x * prevBoneMatrix(joints.x) + weights.y * prevBoneMatrix(joints.y)
         + weights.z * prevBoneMatrix(joints.z) + weights.w * prevBoneMatrix(joints.w);
}
