// A loaded model used from two threads at once, as a game that updates its
// characters on a thread pool does: the const calls of a loaded animation, and
// two poses on two skins that share only nodes no animation moves. The
// ThreadSanitizer build (corvale_tsan) runs these too and fails on any race.
#include <corvale/core/vfs.h>
#include <corvale/graphics/entity.h>
#include <corvale/graphics/world.h>
#include <corvale/resource/gltf/animation.h>
#include <corvale/resource/gltf/gltf.h>

#include <ostrel/memory/memory.h>

#include "support/gltf_writer.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <latch>
#include <span>
#include <string>
#include <thread>
#include <vector>

namespace corvale {
namespace {

class GLTFThreadsTest : public ::testing::Test {
protected:
    void TearDown() override { ostrel::memory::Delete(manager_); }

    // The model's thread-safe part (all it needs: nothing here is drawn).
    GLTFAsset* load(const std::string& json) {
        auto* asset = ostrel::memory::New<GLTFAsset>(manager_);
        ostrel::ArrayStream input(std::span(reinterpret_cast<const std::uint8_t*>(json.data()), json.size()));
        EXPECT_TRUE(asset->loadThreadSafePart("model.gltf", input, vfs_, *manager_));
        return asset;
    }

    // The model of twoSkinsUnderOneRoot() in a world of its own under `root`,
    // each skin's pose playing its skin's wave; blended poses halfway through a
    // long blend into the other skin's wave (which keys none of their nodes).
    struct TwoSkins {
        GLTFAsset* asset;
        World* world;
        std::array<Pose*, 2> poses;

        // The world's update of the model's entities.
        void updateWorld(const Time& t) const {
            world->forEach([&](Entity& entity) {
                entity.update(t);
                return 0;
            });
        }
    };
    TwoSkins loadTwoSkins(ostrel::Owner& root, bool blended);

    VirtualFileSystem vfs_;
    AssetManager* manager_ = ostrel::memory::New<AssetManager>(nullptr, vfs_, nullptr);
};

// Both calls start together, each on a thread of its own.
template <class A, class B>
void together(A a, B b) {
    std::latch start(2);
    std::thread first([&] {
        start.arrive_and_wait();
        a();
    });
    start.arrive_and_wait();
    b();
    first.join();
}

std::string samplerText(std::size_t input, std::size_t output) {
    return R"({"input": )" + std::to_string(input) + R"(, "output": )" + std::to_string(output) + "}";
}

// The key times of a weights channel's sampler (shape keys) were checked on
// the first duration(), a const call that wrote three members.
TEST_F(GLTFThreadsTest, TwoThreadsAskALoadedAnimationItsDuration) {
    testsupport::GLTFBuilder b;
    const std::size_t times = b.accessor(R"("bufferView": )" + std::to_string(b.view<float>({0, 1, 2})) +
                                         R"(, "count": 3, "type": "SCALAR")");
    const std::size_t weights = b.accessor(R"("bufferView": )" + std::to_string(b.view<float>({0, 1, 0})) +
                                           R"(, "count": 3, "type": "SCALAR")");
    GLTFAsset* asset = load(b.text(R"("nodes": [{"name": "face"}], "animations": [{"name": "blink",
        "samplers": [)" + samplerText(times, weights) + R"(],
        "channels": [{"sampler": 0, "target": {"node": 0, "path": "weights"}}]}])"));
    const GLTFAnimation& blink = *asset->animations.at(0);
    float first = 0.0f, second = 0.0f;
    together([&] { first = blink.duration(); }, [&] { second = blink.duration(); });
    EXPECT_EQ(first, 2.0f);
    EXPECT_EQ(second, 2.0f);
}

// Two skins under one root that no animation moves (assimp hangs everything
// under "$dummy_root", here turned and moved), each with its skinned node
// beside it; "waveA" moves the first skin's arm and hand, "waveB" the
// second's arm.
std::string twoSkinsUnderOneRoot() {
    testsupport::GLTFBuilder b;
    const std::size_t times = b.accessor(R"("bufferView": )" + std::to_string(b.view<float>({0, 1})) +
                                         R"(, "count": 2, "type": "SCALAR")");
    const std::size_t moves = b.accessor(R"("bufferView": )" +
                                         std::to_string(b.view<float>({0, 0, 0, 2, 0, 0})) +
                                         R"(, "count": 2, "type": "VEC3")");
    const std::string channels = R"(, "samplers": [)" + samplerText(times, moves) + R"(], "channels": [)";
    return b.text(R"("nodes": [
        {"name": "$dummy_root", "children": [1, 2, 5, 6], "translation": [0, 0, -3],
         "rotation": [0.1, 0.2, 0.3, 0.9273618]},
        {"name": "armA", "children": [3]}, {"name": "armB", "children": [4]},
        {"name": "handA", "translation": [0, 1, 0]}, {"name": "handB", "translation": [0, 1, 0]},
        {"name": "bodyA", "skin": 0}, {"name": "bodyB", "skin": 1}],
      "skins": [{"joints": [1, 3]}, {"joints": [2, 4]}],
      "animations": [{"name": "waveA")" + channels + R"({"sampler": 0, "target": {"node": 1, "path": "translation"}},
                      {"sampler": 0, "target": {"node": 3, "path": "scale"}}]},
                     {"name": "waveB")" + channels + R"({"sampler": 0, "target": {"node": 2, "path": "translation"}}]}])");
}

GLTFThreadsTest::TwoSkins GLTFThreadsTest::loadTwoSkins(ostrel::Owner& root, bool blended) {
    GLTFAsset* asset = load(twoSkinsUnderOneRoot());
    auto* world = ostrel::memory::New<World>(&root);
    asset->addToWorld(*world);
    GLTFAnimation* waves[2] = {asset->findAnimation("waveA"), asset->findAnimation("waveB")};
    std::array<Pose*, 2> poses{};
    for (std::size_t k = 0; k < 2; ++k) {
        GLTFSkin* skin = asset->skins[k];
        if (blended) {
            auto* pose = ostrel::memory::New<GLTFBlendedPose>(skin, waves[k], asset);
            pose->blendTo(waves[1 - k], 1000.0f, GLTFBlendedPose::keepPlaying);
            pose->blend = 0.3f;
            poses[k] = pose;
        } else {
            poses[k] = ostrel::memory::New<GLTFPose>(skin, waves[k], asset);
        }
        poses[k]->reset();
        poses[k]->play();
    }
    return {asset, world, poses};
}

// Each frame the world updates the model's entities (addToWorld), then the
// two poses update on two threads: neither writes the shared root, so they do
// not race, and each moves its own arm. Blended poses do the same halfway
// through a blend from their animation to the other skin's: the shared root's
// rotation blended with itself stays as it is.
TEST_F(GLTFThreadsTest, PosesOnTwoSkinsUnderAnUnanimatedRootUpdateOnTwoThreads) {
    for (const bool blended : {false, true}) {
        SCOPED_TRACE(blended ? "blended poses" : "poses");
        ostrel::Owner root(nullptr);
        const TwoSkins model = loadTwoSkins(root, blended);
        const auto& [asset, world, poses] = model;
        const Time step{0.125, 0.0};
        for (int frame = 0; frame < 4; ++frame) {
            model.updateWorld(step);
            together([&] { poses[0]->update(step); }, [&] { poses[1]->update(step); });
        }
        // Each arm moved alike: halfway (x = 1) after four steps of 1/8 s, or
        // (blended with where it stood) somewhat less.
        const float x = asset->findNode("armA")->poseTranslation.x;
        if (!blended) EXPECT_FLOAT_EQ(x, 1.0f);
        EXPECT_GT(x, 0.5f);
        EXPECT_EQ(asset->findNode("armB")->poseTranslation.x, x);
        for (const Pose* pose : poses) EXPECT_NEAR(pose->jointMatrices[0][12], x, 1e-5f);
        manager_->deleteOwnedObject(asset);
    }
}

// What lets the poses run together, on one thread: once settled, the shared
// root keeps every bit of its pose values, local matrix and entity, update
// after update of either pose, blended or not.
TEST_F(GLTFThreadsTest, ASharedNodeNoAnimationMovesKeepsItsBitsThroughThePosesUpdates) {
    // The node's pose values and local matrix, its entity's values and matrices.
    const auto bitsOf = [](const GLTFNode& n) {
        std::vector<unsigned char> bits;
        const auto put = [&](const auto& value) {
            const auto* bytes = reinterpret_cast<const unsigned char*>(&value);
            bits.insert(bits.end(), bytes, bytes + sizeof value);
        };
        const Entity& e = *n.entity;
        put(n.poseTranslation);
        put(n.poseRotation);
        put(n.poseScale);
        put(n.localMatrix);
        put(e.position);
        put(e.rotation);
        put(e.scale);
        for (const ostrel::Matrix4x4f* m : {&e.transformation, &e.invTransformation, &e.absoluteTransformation,
                                            &e.invAbsoluteTransformation, &e.prevTransformation,
                                            &e.prevAbsoluteTransformation})
            put(*m);
        return bits;
    };
    for (const bool blended : {false, true}) {
        SCOPED_TRACE(blended ? "blended poses" : "poses");
        ostrel::Owner root(nullptr);
        const TwoSkins model = loadTwoSkins(root, blended);
        const auto& [asset, world, poses] = model;
        const Time step{0.125, 0.0};
        // Settled by the world's update and one of each pose.
        model.updateWorld(step);
        for (Pose* pose : poses) pose->update(step);
        const GLTFNode& shared = *asset->findNode("$dummy_root");
        const std::vector<unsigned char> settled = bitsOf(shared);
        // A rotation blended with itself by slerp's weights would move by a
        // rounding step now and then: this one does within a few updates.
        for (int frame = 0; frame < 24; ++frame) {
            for (Pose* pose : poses) pose->update(step);
            EXPECT_TRUE(bitsOf(shared) == settled) << "frame " << frame;
        }
        manager_->deleteOwnedObject(asset);
    }
}

}  // namespace
}  // namespace corvale
