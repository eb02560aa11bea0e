// The asset manager's reload events reach the event manager's next update.
#include <corvale/resource/asset.h>

#include "../../ostrel/tests/support/temp_directory.h"
#include "support/event_fixture.h"

#include <gtest/gtest.h>

namespace corvale {
namespace {

// Counts each thread-safe load, so a reload shows up as a second call; both parts always report
// success.
class CountingAsset : public Asset {
public:
    using Asset::Asset;
    bool loadThreadSafePart(std::string_view, ostrel::InputStream&, ostrel::ReadOnlyFileSystem&,
                            AssetManager&) override {
        ++loads;
        return true;
    }
    bool loadThreadUnsafePart() override { return true; }
    void release() override {}
    int loads = 0;
};

class AssetEventsTest : public testsupport::EventManagerFixture {};

TEST_F(AssetEventsTest, ChangedFileGivesOneReloadEventWithItsName) {
    ::testsupport::TempDirectory folder;
    folder.write("tex/a.png", "first");
    VirtualFileSystem vfs;
    AssetManager assets(manager.get(), vfs, nullptr);
    assets.mountDirectory(folder.path().string());
    CountingAsset asset(nullptr);
    assets.addAndLoadAssetNow(&asset, "tex/a.png");
    assets.liveUpdateEnabled = true;
    folder.write("tex/a.png", "second version");
    // The file changed since its first load, so this call reloads it at once and the count is 2
    // before any event update.
    assets.liveUpdate(5.0);
    EXPECT_EQ(asset.loads, 2);
    // The reload reaches the event list only through this update, as exactly one AssetReload
    // carrying the asset's name.
    manager->update();
    ASSERT_EQ(frameTypes(), (std::vector{EventType::AssetReload}));
    EXPECT_EQ(manager->eventList[0].fileName, "tex/a.png");
    assets.liveUpdate(5.0);  // unchanged since: nothing more
    manager->update();
    EXPECT_EQ(manager->numEvents, 0u);
    // The asset is a local, so it is unregistered here before it goes out of scope.
    assets.removeAsset("tex/a.png");
}

}  // namespace
}  // namespace corvale
