#pragma once
// A fixture with an event manager over the scripted SDL table and a host whose
// window is 800x600 (drawable 1600x1200, display 1920x1080), with the log caught.

#include <corvale/core/event.h>

#include "fake_sdl.h"
#include "logcapture.h"

#include <memory>
#include <vector>

namespace corvale::testsupport {

struct TestHost : EventManagerHost {
    WindowMetrics windowMetrics() const override { return {800, 600, 1600, 1200, 1920, 1080}; }
    void windowSizeChanged(int width, int height) override {
        appWidth = width;
        appHeight = height;
    }
    void drawableSizeChanged(int width, int height) override {
        ++drawableCalls;
        appDrawableWidth = width;
        appDrawableHeight = height;
    }
    bool stereoRendering() const override { return stereo; }
    bool tabletInterfaceAvailable() const override { return tablet; }
    ostrel::ReadOnlyFileSystem* fileSystem() override { return files; }

    int appWidth = 0, appHeight = 0, appDrawableWidth = 0, appDrawableHeight = 0, drawableCalls = 0;
    bool stereo = false;
    bool tablet = false;
    ostrel::ReadOnlyFileSystem* files = nullptr;
};

class EventManagerFixture : public LogCapture {
protected:
    void SetUp() override {
        LogCapture::SetUp();
        makeManager();
    }
    void TearDown() override {
        manager.reset();
        LogCapture::TearDown();
    }
    // A new manager in place of the one before; the log so far is dropped.
    void makeManager() {
        manager.reset();
        manager = std::make_unique<EventManager>(host, nullptr, nullptr);
        takeLog();
    }
    std::vector<EventType> frameTypes() const {
        std::vector<EventType> types;
        for (std::uint32_t i = 0; i < manager->numEvents; ++i) types.push_back(manager->eventList[i].type);
        return types;
    }

    FakeSdl fake;
    TestHost host;
    std::unique_ptr<EventManager> manager;
};

}  // namespace corvale::testsupport
