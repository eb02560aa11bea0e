/*
 * Samples glTF animation samplers, turns the sampled values into skinned poses and single-entity
 * transforms, and loads animations from the asset's JSON. loadAnimations builds samplers before
 * channels, so channel indices can resolve to them, and calls keyTimes on every sampler so its
 * cached check exists before any const use. Sampling runs from keys through findKeyframes and
 * outputIndex to a lerp or slerp of two output values. Pose orders the skin's joints and all their
 * ancestors parents first, once, in its constructor. GLTFPose and GLTFBlendedPose write node poses
 * through setNodePose and then call updateJointMatrices; GLTFAnimationComponent writes its
 * entity's transformation directly.
 */
#include <corvale/resource/gltf/animation.h>

#include <corvale/core/logger.h>
#include <corvale/graphics/entity.h>
#include <corvale/resource/gltf/json.h>

#include <ostrel/core/numeric.h>
#include <ostrel/math/interpolation.h>
#include <ostrel/math/transformation.h>
#include <ostrel/memory/memory.h>

#include <algorithm>
#include <cmath>
#include <unordered_set>

namespace corvale {

using ostrel::JSONValue;
using ostrel::Quaternionf;
using ostrel::Vector3f;
using namespace gltfjson;

// ---------------------------------------------------------------- sampling

std::size_t GLTFAnimationSampler::keyCount() const noexcept {
    // Only a SCALAR float input counts; any other input, or none, gives 0 keys, so keys, endTime
    // and fault all treat such a sampler as empty.
    return input != nullptr && input->holds(GLTFAccessor::scalar, gltf::floatType) ? input->count : 0;
}

// The result is cached by input pointer and key count and scanned again only when either changes.
// A non-finite key stops the scan, so it overrides an earlier irregular result; an irregular one
// keeps scanning. Keys 0, 1, 1 give irregular; 0, NaN, 2 give notFinite.
GLTFAnimationSampler::KeyTimes GLTFAnimationSampler::keyTimes() const {
    const std::size_t n = keyCount();
    if (checkedInput_ == input && checkedCount_ == n) return checked_;
    // An empty slice when there are no keys, so getSlice is never called on a missing or unusable
    // input.
    const GLTFSlice<float> keys = n == 0 ? GLTFSlice<float>() : input->getSlice<float>();
    KeyTimes times = KeyTimes::valid;
    for (std::size_t i = 0; i < n && times != KeyTimes::notFinite; ++i) {
        const float key = keys[i];
        if (!std::isfinite(key))
            times = KeyTimes::notFinite;
        else if (key < 0.0f || (i > 0 && !(key > keys[i - 1])))
            times = KeyTimes::irregular;
    }
    // These writes are the only ones a const call makes; after the load-time call they are skipped
    // while input and count stay the same.
    checkedInput_ = input;
    checkedCount_ = n;
    checked_ = times;
    return times;
}

// True when keyTimes would return the cached result without scanning.
bool GLTFAnimationSampler::keyTimesChecked() const noexcept {
    return checkedInput_ == input && checkedCount_ == keyCount();
}

// The last key time, or 0 when there are no keys or a key is not finite; duration takes the
// largest of these.
float GLTFAnimationSampler::endTime() const {
    const std::size_t n = keyCount();
    return n == 0 || keyTimes() == KeyTimes::notFinite ? 0.0f : input->getSlice<float>()[n - 1];
}

// Fewer than two keys, or a last key at or below 0 (the negation also catches NaN), means one
// value holds. The n < 2 test keeps the index in range. Keys -1, 0 hold.
bool GLTFAnimationSampler::holdsOneValue() const {
    const std::size_t n = keyCount();
    return n < 2 || !(input->getSlice<float>()[n - 1] > 0.0f);
}

// Needs at least two keys and a last key above 0, which keys ensures by testing holdsOneValue
// first, so fmod's divisor is positive and n - 2 is a valid pair. Keys 0, 1, 2 at elapsed 5.5: t =
// 5.5 mod 2 = 1.5, the pair is k = 1, t0 = 1, t1 = 2.
std::size_t GLTFAnimationSampler::findKeyframes(const Time& time, float& t0, float& t1, float& t) const {
    const GLTFSlice<float> keys = input->getSlice<float>();
    const std::size_t n = keyCount();
    const float last = keys[n - 1];
    t = static_cast<float>(std::fmod(time.elapsed, static_cast<double>(last)));
    // The last pair is kept when no pair brackets t, as with falling keys or a NaN t from an
    // infinite elapsed time.
    std::size_t k = n - 2;
    // A negative elapsed time gives a negative fmod result, which lands here and takes the first
    // pair.
    if (t < keys[0]) {
        k = 0;
    } else if (t < last) {
        for (std::size_t i = 0; i + 1 < n; ++i) {
            if (keys[i] <= t && t < keys[i + 1]) {
                k = i;
                break;
            }
        }
    }
    t0 = keys[k];
    t1 = keys[k + 1];
    return k;
}

// CUBICSPLINE outputs hold in-tangent, value and out-tangent for each key, so key k's value is at
// 3k + 1 (key 2 at 5); other interpolations hold one value per key.
std::size_t GLTFAnimationSampler::outputIndex(std::size_t k) const noexcept {
    return interpolation == "CUBICSPLINE" ? 3 * k + 1 : k;
}

namespace {

// Whether an output holds values of `dataType` that the players read: floats,
// and for rotations (VEC4) normalized bytes and shorts as well, as glTF allows.
bool readableAs(const GLTFAccessor& output, std::uint32_t dataType) noexcept {
    // Only VEC4 outputs may be normalized 1- or 2-byte integers; every other type must be float.
    if (!output.valid || output.dataType != dataType) return false;
    if (output.componentType == gltf::floatType) return true;
    const std::uint32_t size = gltf::componentSize(output.componentType);
    return dataType == GLTFAccessor::vec4 && output.normalized && (size == 1 || size == 2);
}

// Names for fault's messages; unknown codes are shown by number.
std::string componentName(std::uint32_t componentType) {
    switch (componentType) {
        case gltf::byteType:
            return "byte";
        case gltf::unsignedByteType:
            return "unsigned byte";
        case gltf::shortType:
            return "short";
        case gltf::unsignedShortType:
            return "unsigned short";
        case gltf::unsignedIntType:
            return "unsigned int";
        case gltf::floatType:
            return "float";
        default:
            return "component type " + std::to_string(componentType);
    }
}

}  // namespace

// Returns an empty string when the players can read the sampler for dataType, else why not. The
// checks run from input to output type, component and count, so each message names the first fault
// found.
std::string GLTFAnimationSampler::fault(std::uint32_t dataType) const {
    // A missing accessor was logged when the sampler was read.
    if (input == nullptr || output == nullptr) return {};
    if (!input->valid) return "its key times cannot be read (their accessor is not usable)";
    if (keyCount() == 0)
        return "its key times cannot be read (" + std::string(gltf::dataTypeName(input->dataType)) + " of " +
               componentName(input->componentType) + ", not SCALAR of float)";
    const std::string cannot = "its output cannot be read (";
    if (!output->valid) return cannot + "its accessor is not usable)";
    if (output->dataType != dataType)
        return cannot + std::string(gltf::dataTypeName(output->dataType)) + ", not " +
               std::string(gltf::dataTypeName(dataType)) + ")";
    if (!readableAs(*output, dataType)) {
        const std::string component = componentName(output->componentType);
        if (dataType != GLTFAccessor::vec4)
            return cannot + component + "; this path is read from floats only)";
        const std::uint32_t size = gltf::componentSize(output->componentType);
        return cannot + component + ((size == 1 || size == 2) ? ", not normalized)" : ")");
    }
    // The output must reach the last key's value: 4 linear keys need 4 values, 4 CUBICSPLINE keys
    // need 3 * 3 + 1 + 1 = 11.
    const std::size_t needed = outputIndex(keyCount() - 1) + 1;
    if (output->count < needed)
        return cannot + std::to_string(output->count) + " values for " + std::to_string(keyCount()) +
               " keys" + (needed > keyCount() ? " of CUBICSPLINE, three per key" : "") + ")";
    return {};
}

bool GLTFAnimationSampler::keys(const Time& time, std::uint32_t dataType, std::size_t& a, std::size_t& b,
                                float& factor) const {
    const std::size_t n = keyCount();
    if (n == 0 || output == nullptr || !readableAs(*output, dataType)) return false;
    // The same count rule as fault: the last key's value must exist.
    if (output->count <= outputIndex(n - 1)) return false;
    if (keyTimes() == KeyTimes::notFinite) return false;
    if (holdsOneValue()) {
        // One key holds; keys that all lie at 0 s or before hold the last, as
        // every time the players reach lies past them.
        a = b = outputIndex(n - 1);
        factor = 0.0f;
        return true;
    }
    float t0, t1, t;
    const std::size_t k = findKeyframes(time, t0, t1, t);
    a = outputIndex(k);
    b = outputIndex(k + 1);
    // Equal or falling key times give the first key of the pair; a time before
    // the first key gives its value (0), one past the pair's end the second (1).
    factor = t1 > t0 ? (t - t0) / (t1 - t0) : 0.0f;
    // A NaN factor fails the first test and becomes 0.
    factor = factor >= 0.0f ? std::min(factor, 1.0f) : 0.0f;
    return true;
}

namespace {

// sampleAs picks one of these by T: a linear mix for vectors, slerp for rotations.
Vector3f interpolate(const Vector3f& a, const Vector3f& b, float t) {
    return ostrel::interpolation::lerp(a, b, t);
}
Quaternionf interpolate(const Quaternionf& a, const Quaternionf& b, float t) {
    return ostrel::quaternion::slerp(a, b, t);
}

}  // namespace

// Instantiated in this file for Vector3f and Quaternionf only; out is written only when keys
// succeeds, so a failed sample leaves it as it was.
template <class T>
bool GLTFAnimationSampler::sampleAs(const Time& time, std::uint32_t dataType, T& out) const {
    std::size_t a, b;
    float factor;
    if (!keys(time, dataType, a, b, factor)) return false;
    const GLTFSlice<T> values = output->getSlice<T>();
    out = interpolate(values[a], values[b], factor);
    return true;
}

// Translations and scales are read as VEC3 outputs.
bool GLTFAnimationSampler::sample(const Time& time, Vector3f& out) const {
    return sampleAs(time, GLTFAccessor::vec3, out);
}

// Rotations are read as VEC4 outputs.
bool GLTFAnimationSampler::sample(const Time& time, Quaternionf& out) const {
    return sampleAs(time, GLTFAccessor::vec4, out);
}

// Channels without a sampler are skipped; a sampler with non-finite keys gives 0, so an animation
// of only such channels lasts 0 s.
float GLTFAnimation::duration() const {
    float longest = 0.0f;
    for (const GLTFAnimationChannel* channel : channels)
        if (channel->sampler != nullptr) longest = std::max(longest, channel->sampler->endTime());
    return longest;
}

namespace {

// The channel's value at the time into the pose's member of its path.
void applyChannel(const GLTFAnimationChannel& channel, const Time& time, JointPose& pose) {
    // A sample that fails leaves the pose member untouched, so the value given before the call
    // stays.
    switch (channel.target) {
        case GLTFAnimationChannel::Path::translation:
            channel.sampler->sample(time, pose.translation);
            break;
        case GLTFAnimationChannel::Path::rotation:
            channel.sampler->sample(time, pose.rotation);
            break;
        case GLTFAnimationChannel::Path::scale:
            channel.sampler->sample(time, pose.scale);
            break;
        case GLTFAnimationChannel::Path::other:
            break;
    }
}

// When paused, neither elapsed nor delta changes; speed scales only the elapsed time, delta is
// stored as given.
void advance(Time& time, const Time& step, bool playing, double speed = 1.0) {
    if (!playing) return;
    time.elapsed += speed * step.delta;
    time.delta = step.delta;
}

}  // namespace

// ------------------------------------------------------------------- poses

Pose::Pose(GLTFSkin* skin, ostrel::Owner* owner, GLTFNode* skinned) : ostrel::Owner(owner), skin(skin) {
    // Every joint starts at identity. skinPose points into both vectors, so any change to their
    // buffers has to set its pointers again, as the swap in updateJointMatrices does.
    jointMatrices.assign(skin != nullptr ? skin->joints.size() : 0, ostrel::Matrix4x4f::identity());
    prevJointMatrices = jointMatrices;
    skinPose = SkinPose{jointMatrices.data(), jointMatrices.size(), prevJointMatrices.data()};
    if (skin == nullptr) return;
    // Without a given node the skin's own node is the skinned one.
    skinnedNode = skinned != nullptr ? skinned : skin->node;
    // Each node once, found by a mark, not a search; a path to the root is
    // climbed only up to a node already climbed from, whose ancestors are all
    // in already, so that every node is climbed through once.
    recordOf_.reserve(2 * skin->joints.size());
    // Runs parallel to nodes: whether each node has been climbed from.
    std::vector<bool> climbed;
    auto addOnce = [&](GLTFNode* node) {
        // nodes.size() is the index a new node will take; a node already in keeps its index.
        const auto [at, fresh] = recordOf_.try_emplace(node, nodes.size());
        if (fresh) {
            nodes.push_back(node);
            climbed.push_back(false);
        }
        return at->second;
    };
    auto climb = [&](GLTFNode* node) {
        // Each node is marked before moving to its parent. Joints A and C under B under root R:
        // climbing A adds B and R; climbing C stops at B, already climbed.
        for (std::size_t k = addOnce(node); !climbed[k] && node->parent != nullptr; k = addOnce(node)) {
            climbed[k] = true;
            node = node->parent;
        }
    };
    // Joints take the first places in nodes in skin order; a repeated joint keeps its first place.
    for (GLTFNode* joint : skin->joints) addOnce(joint);
    for (GLTFNode* joint : skin->joints) climb(joint);
    if (skinnedNode != nullptr) climb(skinnedNode);
    // Parents before children: by depth, in `nodes` order within a depth. The
    // nodes hold every ancestor of theirs, so each depth is its parent's + 1.
    std::vector<std::size_t> parentOf(nodes.size(), noSlot);
    // at() finds every parent, since climbing added all ancestors of the joints and the skinned
    // node.
    for (std::size_t k = 0; k < nodes.size(); ++k)
        if (nodes[k]->parent != nullptr) parentOf[k] = recordOf_.at(nodes[k]->parent);
    std::vector<std::size_t> depth(nodes.size(), noSlot);
    std::vector<std::size_t> path;
    std::size_t deepest = 0;
    // Walks up to the first node whose depth is known, then fills depths on the way back down, so
    // each node's depth is set once.
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        for (std::size_t k = i; k != noSlot && depth[k] == noSlot; k = parentOf[k]) path.push_back(k);
        while (!path.empty()) {
            const std::size_t k = path.back();
            path.pop_back();
            depth[k] = parentOf[k] != noSlot ? depth[parentOf[k]] + 1 : 0;
            deepest = std::max(deepest, depth[k]);
        }
    }
    // A counting sort by depth: firstAt[d + 1] counts the nodes at depth d, and the sums give each
    // depth's first slot. Depths 0, 1, 1, 2 give firstAt 0, 1, 3, 4.
    std::vector<std::size_t> firstAt(deepest + 2, 0);
    for (const std::size_t d : depth) ++firstAt[d + 1];
    for (std::size_t d = 1; d < firstAt.size(); ++d) firstAt[d] += firstAt[d - 1];
    parentsFirst_.resize(nodes.size());
    std::vector<std::size_t> slotOf(nodes.size());
    for (std::size_t k = 0; k < nodes.size(); ++k) {
        // The increment hands the next node at the same depth the following slot, keeping nodes
        // order within a depth.
        slotOf[k] = firstAt[depth[k]]++;
        parentsFirst_[slotOf[k]] = nodes[k];
    }
    // Where each global matrix is found in that order: a node's parent's, each
    // joint's and the skinned node's.
    parentSlot_.assign(nodes.size(), noSlot);
    for (std::size_t k = 0; k < nodes.size(); ++k)
        if (parentOf[k] != noSlot) parentSlot_[slotOf[k]] = slotOf[parentOf[k]];
    jointSlot_.resize(skin->joints.size());
    for (std::size_t i = 0; i < skin->joints.size(); ++i) jointSlot_[i] = slotOf[recordOf_.at(skin->joints[i])];
    skinnedSlot_ = skinnedNode != nullptr ? slotOf[recordOf_.at(skinnedNode)] : noSlot;
    // Sized once here and reused by every update.
    globals_.resize(nodes.size());
}

void Pose::updateJointMatrices() {
    if (skin == nullptr) return;
    // Only what changes is written (see the header): a node that stays put,
    // as the ones that two skins share, is only read.
    // Each node's global matrix is made once, from its parent's (made before
    // it), so that an update takes time linear in the nodes, however deep.
    for (std::size_t j = 0; j < parentsFirst_.size(); ++j) {
        GLTFNode* node = parentsFirst_[j];
        node->updateLocalTransformation();
        node->entity->updateTransformationIfChanged();
        // The parent's matrix was made earlier in this same loop, because of the parents-first
        // order.
        globals_[j] = parentSlot_[j] == noSlot ? node->localMatrix : globals_[parentSlot_[j]] * node->localMatrix;
    }
    // The skinned node's own transformation is undone: its entity's world
    // matrix applies it again on top. A node that flattens everything (scale
    // 0) has no inverse; its mesh is flat whatever the joints do.
    ostrel::Matrix4x4f space = ostrel::Matrix4x4f::identity();
    if (skinnedSlot_ != noSlot) {
        const ostrel::Matrix4x4f inverse = globals_[skinnedSlot_].inverse();
        if (std::all_of(inverse.elements.begin(), inverse.elements.end(),
                        [](float e) { return std::isfinite(e); }))
            space = inverse;
    }
    // Last update's matrices become the previous ones by exchanging the two
    // arrays (every joint matrix is made again below), so nothing is copied.
    if (hasHistory_) {
        jointMatrices.swap(prevJointMatrices);
        skinPose.boneMatrices = jointMatrices.data();
        skinPose.previousBoneMatrices = prevJointMatrices.data();
    }
    for (std::size_t i = 0; i < skin->joints.size(); ++i)
        jointMatrices[i] = space * (globals_[jointSlot_[i]] * skin->inverseBindMatrices[i]);
    if (!hasHistory_) std::copy(jointMatrices.begin(), jointMatrices.end(), prevJointMatrices.begin());
    hasHistory_ = true;
}

// The node's pose fields and its entity's position, rotation and scale get the same values.
void Pose::setNodePose(GLTFNode& node, const JointPose& pose) {
    ostrel::assignChanged(node.poseTranslation, pose.translation);
    ostrel::assignChanged(node.poseRotation, pose.rotation);
    ostrel::assignChanged(node.poseScale, pose.scale);
    ostrel::assignChanged(node.entity->position, pose.translation);
    ostrel::assignChanged(node.entity->rotation, pose.rotation);
    ostrel::assignChanged(node.entity->scale, pose.scale);
}

GLTFPose::GLTFPose(GLTFSkin* skin, GLTFAnimation* animation, ostrel::Owner* owner, GLTFNode* skinnedNode)
    : Pose(skin, owner, skinnedNode), animation(animation) {}

// Time moves before sampling, so a frame shows the advanced time. Each channel starts from its
// node's current pose, so paths it does not key stay as they were; channels on nodes outside this
// pose are written as well. Without an animation every pose node returns to its rest pose.
void GLTFPose::update(Time t) {
    advance(time, t, playing);
    if (skin == nullptr) return;
    if (animation != nullptr) {
        for (const GLTFAnimationChannel* channel : animation->channels) {
            if (channel->node == nullptr || channel->sampler == nullptr) continue;
            GLTFNode& node = *channel->node;
            JointPose pose{node.poseTranslation, node.poseRotation, node.poseScale};
            applyChannel(*channel, time, pose);
            setNodePose(node, pose);
        }
    } else {
        for (GLTFNode* node : nodes)
            setNodePose(*node, JointPose{node->restTranslation, node->restRotation, node->restScale});
    }
    updateJointMatrices();
}

// Both buffers follow nodes' order; the current animation's channel records are made now rather
// than on the first update.
GLTFBlendedPose::GLTFBlendedPose(GLTFSkin* skin, GLTFAnimation* animation, ostrel::Owner* owner,
                                 GLTFNode* skinnedNode)
    : Pose(skin, owner, skinnedNode), current(animation) {
    bufferA.resize(nodes.size());
    bufferB.resize(nodes.size());
    if (current != nullptr) channelRecords(*current);
}

// Two cached channel-to-node maps, found by animation pointer and channel count. Each entry gives
// the channel's index in nodes, or noRecord for a channel without node or sampler or whose node is
// not in this pose.
const std::vector<std::size_t>& GLTFBlendedPose::channelRecords(const GLTFAnimation& animation) {
    for (ChannelRecords& records : channelRecords_) {
        if (records.animation == &animation && records.record.size() == animation.channels.size()) {
            lastUsed_ = &records;
            return records.record;
        }
    }
    // The one not used last makes room: the two an update samples stay.
    ChannelRecords& records = lastUsed_ == &channelRecords_[0] ? channelRecords_[1] : channelRecords_[0];
    records.animation = &animation;
    records.record.assign(animation.channels.size(), noRecord);
    for (std::size_t k = 0; k < animation.channels.size(); ++k) {
        const GLTFAnimationChannel& channel = *animation.channels[k];
        if (channel.node == nullptr || channel.sampler == nullptr) continue;
        if (const auto found = recordOf_.find(channel.node); found != recordOf_.end())
            records.record[k] = found->second;
    }
    lastUsed_ = &records;
    return records.record;
}

// No animation gives the rest pose; otherwise the nodes start from their pose fields, which hold
// the last blended result, and the animation's channels change only what they key.
void GLTFBlendedPose::samplePose(GLTFAnimation* animation, const Time& t, std::vector<JointPose>& buffer) {
    for (std::size_t j = 0; j < nodes.size(); ++j) {
        const GLTFNode& node = *nodes[j];
        buffer[j] = animation == nullptr ? JointPose{node.restTranslation, node.restRotation, node.restScale}
                                         : JointPose{node.poseTranslation, node.poseRotation, node.poseScale};
    }
    if (animation == nullptr) return;
    const std::vector<std::size_t>& records = channelRecords(*animation);
    for (std::size_t k = 0; k < records.size(); ++k)
        if (records[k] != noRecord) applyChannel(*animation->channels[k], t, buffer[records[k]]);
}

// The current animation is sampled at its time, the next at 0, its first frame, and the two are
// mixed with blend 0 showing current and 1 next. blendTo over 0.5 s at steps of 0.1 s gives
// blendSpeed 2: blend reaches 1 after five updates and the next update makes next current,
// restarting its time at 0.
void GLTFBlendedPose::update(Time t) {
    samplePose(current, time, bufferA);
    samplePose(next, Time{0.0, 0.0}, bufferB);
    for (std::size_t j = 0; j < nodes.size(); ++j) {
        const JointPose& a = bufferA[j];
        const JointPose& b = bufferB[j];
        // A rotation blended with itself stays as it is: slerp's weights
        // would move it by a rounding step on many updates, so that a node
        // neither animation keys would drift and be written all along.
        const Quaternionf rotation = ostrel::sameBits(a.rotation, b.rotation)
                                         ? a.rotation
                                         : ostrel::quaternion::slerp(a.rotation, b.rotation, blend);
        setNodePose(*nodes[j], JointPose{ostrel::interpolation::lerp(a.translation, b.translation, blend),
                                         rotation, ostrel::interpolation::lerp(a.scale, b.scale, blend)});
    }
    updateJointMatrices();
    if (!playing) return;
    advance(time, t, true, speed);
    if (blend < 1.0f) {
        blend = std::min(blend + blendSpeed * static_cast<float>(t.delta), 1.0f);
        // While a blend toward an animation runs, its end is not checked.
        if (next != nullptr) return;
    } else {
        time.elapsed = 0.0;
        previous = current;
        current = next;
        next = nullptr;
        blend = 0.0f;
        // Kept so that returnToPrevious can blend back at the same rate.
        savedBlendSpeed = blendSpeed;
        blendSpeed = 0.0f;
    }
    // Under keepPlaying nothing is done here and fmod loops each channel.
    if (endTime > time.elapsed) return;
    if (endMode == holdEnd) {
        next = nullptr;
        previous = current;
        endTime = current != nullptr ? current->duration() * speed : 0.0f;
        blend = 0.0f;
        blendSpeed = 0.0f;
        // At speed 1 the time comes back to one step before the end on every update (2 s, steps of
        // 0.016 s: sampled at 1.984 s), so fmod never wraps to the first key.
        time.elapsed = endTime - t.delta;
    } else if (endMode == returnToPrevious) {
        time.elapsed = 0.0;
        next = previous;
        previous = nullptr;
        endTime = next != nullptr ? next->duration() * speed : 0.0f;
        blend = 0.0f;
        blendSpeed = savedBlendSpeed;
        // The return happens once; the previous animation then plays on.
        endMode = keepPlaying;
    }
}

// blend 1 makes the next update show the new animation fully and then make it current.
void GLTFBlendedPose::switchTo(GLTFAnimation* animation, std::uint32_t mode) {
    if (animation == current) return;
    next = animation;
    if (next != nullptr) channelRecords(*next);
    endTime = animation != nullptr ? animation->duration() * speed : 0.0f;
    blend = 1.0f;
    endMode = mode;
}

// blend moves by blendSpeed per second of delta, so duration seconds take it from 0 to 1.
void GLTFBlendedPose::blendTo(GLTFAnimation* animation, float duration, std::uint32_t mode) {
    if (animation == current) return;
    // 1 / 0 would make the factor infinite (and NaN on a zero step).
    if (!(duration > 0.0f)) return switchTo(animation, mode);
    next = animation;
    if (next != nullptr) channelRecords(*next);
    endTime = animation != nullptr ? animation->duration() * speed : 0.0f;
    blend = 0.0f;
    blendSpeed = 1.0f / duration;
    endMode = mode;
}

// --------------------------------------------------------------- component

GLTFAnimationComponent::GLTFAnimationComponent(EventManager* eventManager, Entity* entity,
                                               GLTFAnimation* animation)
    : EntityComponent(eventManager, entity), animation(animation) {}

// Every channel with a sampler acts on this one entity, whatever its node. The entity's position,
// rotation and scale are read but never written, so each update starts from the same values and
// unkeyed paths keep them.
void GLTFAnimationComponent::update(Time t) {
    advance(time, t, playing);
    JointPose pose{entity->position, entity->rotation, entity->scale};
    if (animation != nullptr)
        for (const GLTFAnimationChannel* channel : animation->channels)
            if (channel->sampler != nullptr) applyChannel(*channel, time, pose);
    entity->transformation =
        ostrel::transformation::translationRotationScale(pose.translation, pose.rotation, pose.scale);
    entity->updateAbsoluteTransformation();
}

// ----------------------------------------------------------------- loading

void GLTFAsset::loadAnimations() {
    // Samplers are read before channels so a channel's sampler index can refer to them.
    forEachElement(member("animations"), [&](const JSONValue& json) {
        auto* animation = ostrel::memory::New<GLTFAnimation>(this);
        animation->name = stringOf(field(&json, "name"));
        animation->extras = field(&json, "extras");
        auto accessorOf = [&](const JSONValue* index) -> GLTFAccessor* {
            const std::optional<std::uint64_t> i = asIndex(index);
            if (index != nullptr && i && *i < accessors.size())
                return accessors[static_cast<std::size_t>(*i)];
            // Also reached when the index is missing or not a usable index.
            logger::logError("Nonexistent accessor ", indexText(index));
            return nullptr;
        };
        forEachElement(field(&json, "samplers"), [&](const JSONValue& s) {
            auto* sampler = ostrel::memory::New<GLTFAnimationSampler>(animation);
            if (const JSONValue* interpolation = field(&s, "interpolation"))
                sampler->interpolation = stringOf(interpolation);
            // The players mix STEP keys linearly and read only the values of CUBICSPLINE keys, so
            // both are noted as not fully read.
            if (sampler->interpolation == "STEP") noteUnread(Unread::stepInterpolation);
            if (sampler->interpolation == "CUBICSPLINE") noteUnread(Unread::cubicSplineInterpolation);
            sampler->input = accessorOf(field(&s, "input"));
            sampler->output = accessorOf(field(&s, "output"));
            sampler->extras = field(&s, "extras");
            // Checked now, whatever its channels, so that no const call of the
            // loaded animation (duration() from any thread) writes.
            sampler->keyTimes();
            animation->samplers.push_back(sampler);
        });
        forEachElement(field(&json, "channels"), [&](const JSONValue& c) {
            auto* channel = ostrel::memory::New<GLTFAnimationChannel>(animation);
            // The channel's index, taken before it is added.
            const std::size_t number = animation->channels.size();
            if (c.type != ostrel::JSONType::object) {
                // Kept, empty, so that the channels after it keep their places.
                logger::logError("Animation ", animations.size(), " (", quotedName(animation->name),
                                 "): channel ", number, " is not an object: ", indexText(&c));
                animation->channels.push_back(channel);
                return;
            }
            const JSONValue* samplerIndex = field(&c, "sampler");
            const std::optional<std::uint64_t> s = asIndex(samplerIndex);
            // A channel without a usable sampler is still added, with no sampler, so the players
            // skip it.
            if (samplerIndex != nullptr && s && *s < animation->samplers.size())
                channel->sampler = animation->samplers[static_cast<std::size_t>(*s)];
            else
                logger::logError("Nonexistent animation sampler ",
                                 samplerIndex != nullptr ? indexText(samplerIndex) : "(none given)",
                                 " in channel ", number, " of animation ", animations.size(), " (",
                                 quotedName(animation->name), ")");
            // Any other path, such as weights, leaves target as it was made, and the channel is
            // not played.
            if (const JSONValue* target = field(&c, "target")) {
                channel->path = stringOf(field(target, "path"));
                if (channel->path == "translation") channel->target = GLTFAnimationChannel::Path::translation;
                if (channel->path == "rotation") channel->target = GLTFAnimationChannel::Path::rotation;
                if (channel->path == "scale") channel->target = GLTFAnimationChannel::Path::scale;
                const JSONValue* nodeIndex = field(target, "node");
                const std::optional<std::uint64_t> n = asIndex(nodeIndex);
                if (nodeIndex != nullptr && n && *n < nodes.size())
                    channel->node = nodes[static_cast<std::size_t>(*n)];
                else
                    logger::logError("Nonexistent target node");
            } else {
                logger::logError("Nonexistent animation target object");
            }
            channel->extras = field(&c, "extras");
            animation->channels.push_back(channel);
        });
        // A channel the players read that would change nothing says why, once.
        static constexpr std::uint32_t dataTypes[] = {0, GLTFAccessor::vec3, GLTFAccessor::vec4,
                                                      GLTFAccessor::vec3};
        const std::string label = animation->name.empty()
                                      ? std::to_string(animations.size())
                                      : quotedName(animation->name);
        // The first and the last time at which a channel that plays over its
        // keys ends (one that holds one value never ends).
        float firstEnd = 0.0f;
        float lastEnd = 0.0f;
        bool looping = false;
        // The played samplers whose key times break glTF's rule, each once.
        std::unordered_set<const GLTFAnimationSampler*> notFinite;
        std::unordered_set<const GLTFAnimationSampler*> irregular;
        for (std::size_t k = 0; k < animation->channels.size(); ++k) {
            const GLTFAnimationChannel& channel = *animation->channels[k];
            const GLTFAnimationSampler* sampler = channel.sampler;
            if (sampler == nullptr || channel.target == GLTFAnimationChannel::Path::other) continue;
            const std::string fault = sampler->fault(dataTypes[static_cast<int>(channel.target)]);
            if (!fault.empty()) {
                logger::logWarning("Animation ", label, ", channel ", k, " (",
                                   quotedName(channel.path), "): ", fault);
                continue;
            }
            // fault gives no message for a missing output, which was logged at load; such a
            // channel is skipped here.
            if (sampler->output == nullptr) continue;
            const GLTFAnimationSampler::KeyTimes times = sampler->keyTimes();
            if (times != GLTFAnimationSampler::KeyTimes::valid)
                (times == GLTFAnimationSampler::KeyTimes::notFinite ? notFinite : irregular).insert(sampler);
            // Channels that hold one value, or will not be played, do not take part in the end
            // times.
            if (times == GLTFAnimationSampler::KeyTimes::notFinite || sampler->holdsOneValue()) continue;
            const float end = sampler->endTime();
            firstEnd = looping ? std::min(firstEnd, end) : end;
            lastEnd = looping ? std::max(lastEnd, end) : end;
            looping = true;
        }
        // Key times outside glTF's rule (finite, from 0 and increasing): said once for each kind.
        auto samplers = [](std::size_t count) {
            return std::to_string(count) + (count == 1 ? " sampler" : " samplers");
        };
        if (!notFinite.empty())
            logger::logError("Animation ", label, ": the key times of ", samplers(notFinite.size()),
                             " are not all finite numbers; the channels of ",
                             notFinite.size() == 1 ? "that sampler" : "those samplers", " are not played");
        if (!irregular.empty())
            logger::logWarning("Animation ", label, ": the key times of ", samplers(irregular.size()),
                               " are negative or do not increase, where glTF wants them from 0 and "
                               "increasing; they are played as they stand");
        // Each channel loops over its own last key time, where glTF holds a
        // channel's last value until the animation ends: said once.
        if (firstEnd != lastEnd)
            logger::logWarning("Animation ", label, ": its channels end at different times (", firstEnd,
                               " s to ", lastEnd,
                               " s); each plays again from its start after its own last key, where "
                               "glTF holds a channel's last value until the animation ends");
        // Added only after the checks, so animations.size() in the messages above is this
        // animation's index.
        animations.push_back(animation);
    });
}

}  // namespace corvale
