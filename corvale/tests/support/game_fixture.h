#pragma once
// A game shell of type G started for each test in folders of its own (see
// AppFolders), with the log caught, and a helper that updates it until its
// current scene has loaded.

#include <corvale/core/time.h>
#include <corvale/resource/scene.h>

#include "logcapture.h"
#include "app_folders.h"
#include "../../../ostrel/tests/support/deadline.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <thread>

namespace corvale::testsupport {

template <class G>
class GameFixture : public ::testing::Test {
protected:
    void SetUp() override {
        log_.emplace();
        game = new G();
    }
    void TearDown() override {
        delete game;
        log_.reset();
    }
    void update() { game->update(step); }
    // Updates until the current scene is ready.
    void updateUntilReady() {
        ASSERT_TRUE(::testsupport::waitUntil([&] { return bool(game->currentScene->ready); }, [&] {
            update();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }));
    }

    static constexpr Time step{1.0 / 60.0, 0.0};
    G* game = nullptr;

private:
    AppFolders folders_;
    std::optional<ScopedLogCapture> log_;
};

}  // namespace corvale::testsupport
