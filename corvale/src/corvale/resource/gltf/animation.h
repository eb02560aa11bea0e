#pragma once
// glTF animations and the players that apply them.
//
// A GLTFAnimation is samplers (key times and values) and channels (a sampler,
// a target node and a path: "translation", "rotation" or "scale"; other paths
// are ignored). Three players:
// - GLTFAnimationComponent animates one entity with every channel, whatever
//   their target nodes;
// - GLTFPose drives the joints of a skin from one animation and fills the
//   joint matrices for skinned drawing, which its skinPose hands to the
//   renderers;
// - GLTFBlendedPose cross-fades a skin from one animation to another.
//
// Skinning as glTF defines it: a vertex goes where its joints' global
// transformations (every ancestor's motion included) times their inverse bind
// matrices carry it, and the skinned mesh node's own transformation is
// ignored. The draw applies the mesh entity's world matrix on top of the joint
// matrices, so the poses take them relative to the skinned node: joint matrix
// i = (global of the skinned node)⁻¹ × global of joint i × inverse bind matrix
// i. Then a mesh at the root and a mesh parented to the animated armature (as
// Blender writes it) both draw where glTF puts them, with the model's root
// entity on top. The nodes a pose drives are the skin's joints, the skinned
// node and every ancestor of these: channels on any of them move the joints,
// and each update makes their matrices (and their entities') again from their
// pose values.
//
// Sampling: the elapsed time wraps at the sampler's last key time (fmod in
// double precision), so in an animation whose channels end at different times
// each channel plays again from its start after its own last key, where glTF
// holds its last value until the longest channel ends; the loader warns once
// for each such animation. Between two keys translation and scale are interpolated
// linearly and rotation spherically, whatever the sampler's "interpolation"
// says. A CUBICSPLINE sampler stores three outputs per key (in-tangent, value,
// out-tangent): its values are the middle ones. Outputs are floats; rotations
// may also be normalized bytes or shorts (signed or not), read as floats the
// way glTF converts them. A sampler with no key, or whose outputs are fewer
// than its keys or not of the path's type, changes nothing, and the loader
// warns once for each channel of such a sampler; one with one key holds it,
// and one whose keys all lie at 0 s or before holds its last value.
//
// Every player, the component as the poses, takes the factor between two keys
// alike: 0 where the two key times are equal (or fall), and clamped to 0..1,
// so that before a channel's first key its first value holds, as glTF wants.
//
// Key times: glTF wants them finite, from 0 and strictly increasing. A sampler
// with a key time that is not finite (NaN or infinite) is not played: its
// channels leave their targets as they are, and it counts for no end time.
// Negative or not increasing times (Blender writes negative ones for keys at
// negative frames) play as they stand: the key search takes the first pair
// around the time. The loader says so in one line per animation: an error
// naming the animation where a sampler is not played, a warning where times
// are negative or do not increase. Whatever the key times, the factor stays in
// 0..1, so sampling gives one of the outputs or a value between two, never a
// value that is not finite where the outputs are finite. A sampler checks its
// times once per input accessor: the loader checks every sampler it reads
// (those of weights channels and of channels it rejects too), so no const call
// of a loaded animation (duration, sampling) writes anything; a sampler made
// by code is checked on its first keyTimes(), duration() or sampling, which
// must not run on two threads at once.
//
// Both poses start each joint from its current pose values, and a channel
// replaces only the value of its path: a joint that the playing animation does
// not key keeps whatever the previous animation or the caller left there
// (a head turned by hand stays turned; an animation that keys only the bones
// that move, as Blender's "optimize animation size" writes, moves only them).
// Without an animation GLTFPose puts every node it drives back to its rest
// values.
//
// Threads: an update writes only what it changes. A driven node's pose
// values, local matrix and entity matrices are compared, bit for bit, with
// what the update makes of them and left alone where they are the same, so
// the nodes whose values stay put are only read (a blended pose leaves a
// rotation that both its animations leave alone exactly as it is). Two poses (on two skins of
// one model, say) may therefore be updated at the same time, on two threads,
// when neither changes a node the other drives: their animations move no node
// they share (nor does either put one back at rest), and the nodes they share
// are settled — made for their current values and parents by an earlier update
// of either pose or of the world, which holds from the second update on as
// long as nobody moves them or the model's root entity. Poses whose
// animations move a shared node may not be updated at the same time, and
// after the model's root entity moves, the world's update (addToWorld) or one
// pose must run before the others run together. Each pose's own members
// (time, joint matrices, buffers) are its own.
//
// A player starts paused with a NaN time: reset (elapsed := 0) and play before
// it animates. Updates allocate nothing (but the first update of a blended
// pose after `current` or `next` was set through the field, not through the
// constructor, switchTo or blendTo, finds that animation's channels).

#include <corvale/core/time.h>
#include <corvale/graphics/entitycomponent.h>
#include <corvale/graphics/skinpose.h>
#include <corvale/resource/gltf/gltf.h>

#include <ostrel/math/matrix.h>
#include <ostrel/math/quaternion.h>
#include <ostrel/math/vector.h>
#include <ostrel/memory/owner.h>

#include <cstdint>
#include <limits>
#include <string>
#include <unordered_map>
#include <vector>

namespace corvale {

class GLTFAnimationSampler : public ostrel::Owner {
public:
    explicit GLTFAnimationSampler(ostrel::Owner* owner) : ostrel::Owner(owner) {}

    // How the key times stand to glTF's rule: finite, from 0 and strictly increasing.
    enum class KeyTimes : std::uint8_t { valid, irregular, notFinite };

    // The last key time; 0 without keys, or when the sampler is not played
    // (a key time that is not finite).
    virtual float endTime() const;
    // The key times checked (once per input accessor; again when `input`
    // changes). Without keys they are valid.
    KeyTimes keyTimes() const;
    // Whether keyTimes() is known for the current input (the loader checks
    // every sampler it reads): then it, and every const call, writes nothing.
    bool keyTimesChecked() const noexcept;
    // Whether sampling gives one value at every time: fewer than two keys
    // (the first), or every key at time 0 or before (the last).
    bool holdsOneValue() const;
    // The key index k whose interval [t0, t1] holds the wrapped time t.
    // Needs at least two keys.
    virtual std::size_t findKeyframes(const Time& time, float& t0, float& t1, float& t) const;

    // The value of the path at the time; false (out untouched) when the sampler
    // cannot give one, or is not played.
    bool sample(const Time& time, ostrel::Vector3f& out) const;
    bool sample(const Time& time, ostrel::Quaternionf& out) const;

    // The number of usable keys (0 when the input is not scalar floats).
    std::size_t keyCount() const noexcept;
    // Why the sampler cannot give values of this data type (VEC3 for
    // translation and scale, VEC4 for rotation), as a clause for a warning;
    // empty when it can, or when an accessor is missing.
    std::string fault(std::uint32_t dataType) const;

    std::string interpolation = "LINEAR";
    GLTFAccessor* input = nullptr;
    GLTFAccessor* output = nullptr;
    const ostrel::JSONValue* extras = nullptr;

private:
    // Element of the output for key k.
    std::size_t outputIndex(std::size_t k) const noexcept;
    // Key pair and factor for the time; false when there are no usable outputs
    // of that data type.
    bool keys(const Time& time, std::uint32_t dataType, std::size_t& a, std::size_t& b, float& factor) const;
    template <class T>
    bool sampleAs(const Time& time, std::uint32_t dataType, T& out) const;

    // keyTimes() of the input and key count it was last checked for.
    mutable const GLTFAccessor* checkedInput_ = nullptr;
    mutable std::size_t checkedCount_ = 0;
    mutable KeyTimes checked_ = KeyTimes::valid;
};

class GLTFAnimationChannel : public ostrel::Owner {
public:
    enum class Path { other, translation, rotation, scale };

    explicit GLTFAnimationChannel(ostrel::Owner* owner) : ostrel::Owner(owner) {}

    GLTFAnimationSampler* sampler = nullptr;
    std::string path;
    // The path as read, so that the players do not compare texts per update.
    Path target = Path::other;
    GLTFNode* node = nullptr;
    const ostrel::JSONValue* extras = nullptr;
};

class GLTFAnimation : public ostrel::Owner {
public:
    explicit GLTFAnimation(ostrel::Owner* owner) : ostrel::Owner(owner) {}

    // The largest end time over the samplers of its channels (0 without channels).
    virtual float duration() const;

    std::string name;
    std::vector<GLTFAnimationSampler*> samplers;
    std::vector<GLTFAnimationChannel*> channels;
    const ostrel::JSONValue* extras = nullptr;
};

// Translation, rotation and scale of one joint.
struct JointPose {
    ostrel::Vector3f translation{0.0f, 0.0f, 0.0f};
    ostrel::Quaternionf rotation = ostrel::Quaternionf::identity();
    ostrel::Vector3f scale{1.0f, 1.0f, 1.0f};
};

class Pose : public ostrel::Owner {
public:
    // One joint matrix per joint of the skin (none without a skin), relative
    // to `skinnedNode` (null: the skin's node).
    Pose(GLTFSkin* skin, ostrel::Owner* owner, GLTFNode* skinnedNode = nullptr);

    virtual void update(Time t) = 0;
    virtual void play() { playing = true; }
    virtual void pause() { playing = false; }
    virtual void reset() { time.elapsed = 0.0; }

    GLTFSkin* skin = nullptr;
    // The node whose mesh the pose skins; the joint matrices are relative to
    // it. Nodes that share a skin draw right with one pose when their global
    // transformations are equal; otherwise each needs a pose made for it.
    GLTFNode* skinnedNode = nullptr;
    // The nodes the pose drives, each once: the skin's joints in order, then
    // the other nodes on the joints' and the skinned node's paths to their
    // roots. Making a pose takes time linear in their number.
    std::vector<GLTFNode*> nodes;
    std::vector<ostrel::Matrix4x4f> jointMatrices;
    // The joint matrices of the previous update, from which a skinned
    // vertex's velocity is drawn. The first update has no previous one and
    // takes its own matrices; after that nothing cuts the history (a reset
    // or a switch of animations moves the joints as any other update does).
    // Each update exchanges the two arrays' storage: read them through the
    // vectors or skinPose, not through a pointer kept from an earlier update.
    std::vector<ostrel::Matrix4x4f> prevJointMatrices;
    // The joint matrices as the skinned draw reads them, with the previous
    // ones: point the skinned mesh's entity at it (Entity::drawObject =
    // &pose->skinPose).
    SkinPose skinPose;
    Time time{std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::quiet_NaN()};
    bool playing = false;

protected:
    // Each driven node's matrices, then its entity's, from its pose values
    // (parents before children); then joint matrix i := (global matrix of the
    // skinned node)⁻¹ × global matrix of joint i × inverse bind matrix i.
    void updateJointMatrices();
    // The node takes the values as its pose and its entity's (its matrices are
    // not made again); only the values that change are written.
    static void setNodePose(GLTFNode& node, const JointPose& pose);

    // Each node's index in `nodes`.
    std::unordered_map<const GLTFNode*, std::size_t> recordOf_;

private:
    static constexpr std::size_t noSlot = static_cast<std::size_t>(-1);
    // `nodes` with parents before children.
    std::vector<GLTFNode*> parentsFirst_;
    // In that order: each node's parent's place (noSlot for a root) and the
    // global matrices an update makes; the places of the joints (in the
    // skin's order) and of the skinned node (noSlot: none).
    std::vector<std::size_t> parentSlot_;
    std::vector<ostrel::Matrix4x4f> globals_;
    std::vector<std::size_t> jointSlot_;
    std::size_t skinnedSlot_ = noSlot;
    // Whether jointMatrices hold an update's matrices yet.
    bool hasHistory_ = false;
};

class GLTFPose : public Pose {
public:
    GLTFPose(GLTFSkin* skin, GLTFAnimation* animation, ostrel::Owner* owner, GLTFNode* skinnedNode = nullptr);

    void update(Time t) override;

    GLTFAnimation* animation = nullptr;
};

class GLTFBlendedPose : public Pose {
public:
    enum EndMode : std::uint32_t { keepPlaying = 0, returnToPrevious = 1, holdEnd = 2 };

    GLTFBlendedPose(GLTFSkin* skin, GLTFAnimation* animation, ostrel::Owner* owner,
                    GLTFNode* skinnedNode = nullptr);

    void update(Time t) override;
    // Each driven node's values of the animation at the time (its rest values
    // without one); one record per node of `nodes`, the joints first. No
    // search: each channel's record is found once per animation.
    virtual void samplePose(GLTFAnimation* animation, const Time& t, std::vector<JointPose>& buffer);
    // Switches on the next update.
    virtual void switchTo(GLTFAnimation* animation, std::uint32_t mode);
    // Blends over `duration` seconds (a duration of 0 or less switches).
    virtual void blendTo(GLTFAnimation* animation, float duration, std::uint32_t mode);

    std::vector<JointPose> bufferA;
    std::vector<JointPose> bufferB;
    GLTFAnimation* previous = nullptr;
    GLTFAnimation* current = nullptr;
    GLTFAnimation* next = nullptr;
    float blend = 0.0f;
    float blendSpeed = 0.0f;
    float savedBlendSpeed = 0.0f;
    float endTime = 0.0f;
    std::uint32_t endMode = keepPlaying;
    float speed = 1.0f;

private:
    static constexpr std::size_t noRecord = static_cast<std::size_t>(-1);
    // The record of `nodes` that each channel of an animation drives
    // (noRecord: none), found when the animation is set (the constructor,
    // switchTo, blendTo), or else on its first sampling, and again when its
    // channel count changes. Two are kept, for the animations an update
    // samples (current and next); a third displaces the one used least
    // recently.
    struct ChannelRecords {
        const GLTFAnimation* animation = nullptr;
        std::vector<std::size_t> record;
    };
    const std::vector<std::size_t>& channelRecords(const GLTFAnimation& animation);
    ChannelRecords channelRecords_[2];
    const ChannelRecords* lastUsed_ = nullptr;
};

class GLTFAnimationComponent : public EntityComponent {
public:
    GLTFAnimationComponent(EventManager* eventManager, Entity* entity, GLTFAnimation* animation);

    void update(Time t) override;
    virtual void play() { playing = true; }
    virtual void pause() { playing = false; }
    virtual void reset() { time.elapsed = 0.0; }

    GLTFAnimation* animation = nullptr;
    Time time{std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::quiet_NaN()};
    bool playing = false;
};

}  // namespace corvale
