// The graphics tablet over a table of fake Wintab entry points, and the loader's
// three outcomes.

#include <corvale/core/tablet.h>

#include "support/event_fixture.h"

#include <gtest/gtest.h>

#include <deque>

namespace corvale {
namespace {

// The fake device behind the table.
struct FakeTablet {
    bool defaultContextFails = false;
    // When set, the pressure-axis query returns 0, and the manager then reports a maximum pressure
    // of 0.
    bool pressureQueryFails = false;
    // The upper end of the pressure axis that WTInfoW hands out; against it, the default packet
    // pressure of 512 becomes 0.5.
    std::int32_t maxPressure = 1024;
    // A copy of the context the manager passed to WTOpenW, checked field by field after setup.
    wintab::LOGCONTEXTW opened{};
    // Counts WTEnable calls; opening one context is expected to call it once.
    int enables = 0;
    // WTPacketsGet serves these one per call, front first, and packets that aren't read stay here
    // for the next update.
    std::deque<wintab::PACKET> packets;

    // The fake entry points are captureless lambdas stored as function pointers, so they reach the
    // device through this pointer, which SetUp sets and TearDown clears.
    static FakeTablet* current;
};
FakeTablet* FakeTablet::current = nullptr;

// The handle the fake WTOpenW returns; the other fakes check that they get it back.
wintab::HCTX const fakeContext = reinterpret_cast<wintab::HCTX>(0x1234);

class TabletTest : public testsupport::EventManagerFixture {
protected:
    void SetUp() override {
        // Kept so TearDown can put the real table back.
        saved = wintab::functions;
        FakeTablet::current = &device;
        // Clearing the table leaves every entry point that isn't faked below as null.
        wintab::functions = {};
        wintab::functions.WTInfoW = [](std::uint32_t category, std::uint32_t index,
                                       void* out) -> std::uint32_t {
            FakeTablet& d = *FakeTablet::current;
            // Only index 0 of the default system context is answered; its options value 1 lets the
            // open test see that the manager keeps the default's options and adds its own flag.
            if (category == wintab::WTI_DEFSYSCTX && index == 0 && !d.defaultContextFails) {
                auto* context = static_cast<wintab::LOGCONTEXTW*>(out);
                *context = {};
                context->lcOptions = 1;
                return sizeof *context;
            }
            // The pressure axis runs from 0 to maxPressure, and any other query returns 0, the
            // failure value.
            if (category == wintab::WTI_DEVICES && index == wintab::DVC_NPRESSURE && !d.pressureQueryFails) {
                *static_cast<wintab::AXIS*>(out) = {0, d.maxPressure, 0, 0};
                return sizeof(wintab::AXIS);
            }
            return 0;
        };
        wintab::functions.WTOpenW = [](void*, wintab::LOGCONTEXTW* context, int enable) {
            // The manager is expected to open the context enabled.
            EXPECT_EQ(enable, 1);
            FakeTablet::current->opened = *context;
            return fakeContext;
        };
        wintab::functions.WTEnable = [](wintab::HCTX context, int) {
            EXPECT_EQ(context, fakeContext);
            return ++FakeTablet::current->enables;
        };
        wintab::functions.WTPacketsGet = [](wintab::HCTX context, int max, void* out) {
            EXPECT_EQ(context, fakeContext);
            // The manager asks for one packet at a time and stops draining when this returns 0.
            EXPECT_EQ(max, 1);
            FakeTablet& d = *FakeTablet::current;
            if (d.packets.empty()) return 0;
            *static_cast<wintab::PACKET*>(out) = d.packets.front();
            d.packets.pop_front();
            return 1;
        };
        // The manager built in the base SetUp opens the tablet context, so host.tablet and every
        // fake must be in place first.
        host.tablet = true;
        EventManagerFixture::SetUp();
        // Packets are turned into events only while enabled is set.
        manager->graphicsTablet().enabled = true;
        // The window at (100, 50) on a 1080-pixel-high display, 800x600.
        manager->windowX = 100;
        manager->windowY = 50;
    }
    void TearDown() override {
        // The manager goes first, while the fakes and the device still exist, and only then does
        // the real table return.
        EventManagerFixture::TearDown();
        wintab::functions = saved;
        FakeTablet::current = nullptr;
    }
    // A packet at window pixel (x, y): the tablet counts y upwards from the display's bottom.
    void penAt(int x, int y, std::uint32_t pressure = 512) {
        wintab::PACKET p{};
        // Window x plus the window's left edge of 100 gives the display x.
        p.pkX = x + 100;
        // Display y counts up from the bottom, so window (0, 0) becomes packet (100, 1030) and
        // (799, 599) becomes (899, 431).
        p.pkY = 1080 - y - 50;
        p.pkNormalPressure = pressure;
        device.packets.push_back(p);
    }

    FakeTablet device;
    wintab::WintabFunctions saved;
};

TEST_F(TabletTest, OpensAContextWithEveryPacketField) {
    EXPECT_TRUE(manager->graphicsTablet().initialized());
    EXPECT_EQ(manager->graphicsTablet().maxPressure(), 1024);
    // The default's options value 1 is kept with CXO_MESSAGES added, and every packet field that
    // 0x3FFF selects is both reported and tracked for moves.
    EXPECT_EQ(device.opened.lcOptions, 1u | wintab::CXO_MESSAGES);
    EXPECT_EQ(device.opened.lcPktData, 0x3FFFu);
    EXPECT_EQ(device.opened.lcPktMode, 0u);
    EXPECT_EQ(device.opened.lcMoveMask, 0x3FFFu);
    EXPECT_EQ(device.enables, 1);
}

TEST_F(TabletTest, IsNotAvailableWithoutTheInterfaceOrItsDefaultContext) {
    for (int variant = 0; variant < 2; ++variant) {
        // Variant 0 has no tablet interface on the host; variant 1 has one whose default-context
        // query fails.
        host.tablet = variant != 0;
        device.defaultContextFails = variant == 1;
        makeManager();
        EXPECT_FALSE(manager->graphicsTablet().initialized());
        manager->graphicsTablet().enabled = true;
        // Even with enabled forced on, a queued packet gives no event because no context was
        // opened.
        penAt(0, 0);
        manager->update();
        EXPECT_EQ(manager->numEvents, 0u);
        // Packets left unread would carry over into the next variant.
        device.packets.clear();
    }
    // The loop leaves variant 1's settings in place; the manager is destroyed and the log emptied,
    // so only the warning from the next construction is checked.
    manager.reset();
    takeLog();
    manager = std::make_unique<EventManager>(host, nullptr, nullptr);
    EXPECT_NE(takeLog().find("[Warning] Graphics tablet is not available\n"), std::string::npos);
}

TEST_F(TabletTest, PacketsBecomeEventsInWindowPixels) {
    struct Case {
        int x, y;
        bool inside;
    };
    // The window is 800×600, so x 800 and y 600 lie just outside it, as does -1 on either axis; a
    // pressure of 512 out of 1024 gives 0.5.
    const Case cases[] = {
        {0, 0, true},    {799, 599, true}, {400, 300, true}, {800, 0, false},
        {0, 600, false}, {-1, 0, false},   {0, -1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
        penAt(c.x, c.y);
        manager->update();
        ASSERT_EQ(manager->numEvents, c.inside ? 1u : 0u);
        if (c.inside) {
            const Event& e = manager->eventList[0];
            EXPECT_EQ(e.type, EventType::TabletInput);
            EXPECT_EQ(e.x, c.x);
            EXPECT_EQ(e.y, c.y);
            EXPECT_FLOAT_EQ(e.pressure, 0.5f);
        }
    }
}

TEST_F(TabletTest, APacketOutsideTheWindowHoldsBackTheRestUntilTheNextUpdate) {
    penAt(1, 1);
    penAt(2, 2);
    penAt(5000, 2);
    penAt(3, 3);
    manager->update();
    // The packet at x 5000 ends this update's drain after two events.
    EXPECT_EQ(frameTypes(), std::vector<EventType>(2, EventType::TabletInput));
    manager->update();
    // The outside packet gives no event in either update; only (3, 3) arrives.
    ASSERT_EQ(manager->numEvents, 1u);
    EXPECT_EQ(manager->eventList[0].x, 3);
}

TEST_F(TabletTest, NothingWhileDisabledAndNoPressureScaleWithoutAMaximum) {
    manager->graphicsTablet().enabled = false;
    penAt(1, 1);
    manager->update();
    EXPECT_EQ(manager->numEvents, 0u);

    device.pressureQueryFails = true;
    // makeManager builds a new manager, so enabled and the window position are set on it again.
    makeManager();
    manager->graphicsTablet().enabled = true;
    manager->windowX = 100;
    manager->windowY = 50;
    EXPECT_EQ(manager->graphicsTablet().maxPressure(), 0);
    // The packet queued while the tablet was disabled is still waiting and becomes this event.
    manager->update();
    ASSERT_EQ(manager->numEvents, 1u);
    // With no pressure maximum, pressure is reported as 0.
    EXPECT_EQ(manager->eventList[0].pressure, 0.0f);
}

TEST(WintabLoaderTest, ReportsItsThreeOutcomes) {
    const wintab::WintabFunctions saved = wintab::functions;
    EXPECT_EQ(wintab::loadWintab(), LibraryLoadResult::noLibrary);  // no Wintab outside Windows
    // A failed load leaves the table's entry points null.
    EXPECT_EQ(wintab::functions.WTInfoW, nullptr);
    EXPECT_EQ(wintab::loadWintabFrom("/nonexistent/wintab32.so"), LibraryLoadResult::noLibrary);
    // A library that lacks some entry points is reported apart from one that can't be opened at
    // all.
    EXPECT_EQ(wintab::loadWintabFrom(CORVALE_PARTIAL_LIBRARY), LibraryLoadResult::missingFunctions);
    EXPECT_EQ(wintab::loadWintabFrom(CORVALE_WINTAB_LIBRARY), LibraryLoadResult::loaded);
    EXPECT_NE(wintab::functions.WTMgrDefContextEx, nullptr);
    // The loaded library is released and the table restored for the tests that follow.
    unloadLibraryTable(wintab::functions);
    wintab::functions = saved;
}

}  // namespace
}  // namespace corvale
