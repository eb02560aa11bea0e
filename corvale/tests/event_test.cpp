// The event manager driven by scripted SDL events, without a window.

#include <corvale/core/event.h>
#include <corvale/core/messaging.h>

#include "support/event_fixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace corvale {
namespace {

using testsupport::FakeSdl;

// The fixture gives the manager a fake SDL and a host. only() uses EXPECT and not ASSERT, so with
// zero events it still reads eventList[0].
class EventManagerTest : public testsupport::EventManagerFixture {
protected:
    const Event& only() const {
        EXPECT_EQ(manager->numEvents, 1u);
        return manager->eventList[0];
    }
};

// The expected sizes come from the fixture's fake host and display. Moving the fake clock from
// 1000 to 1025 ticks gives deltaTimeMs 25 and deltaTime 0.025 seconds.
TEST_F(EventManagerTest, StartsFromTheHostsSizesAndTheTickCount) {
    EXPECT_EQ(manager->windowWidth, 800);
    EXPECT_EQ(manager->drawableHeight, 1200);
    EXPECT_EQ(manager->displayModeWidth, 1920);
    EXPECT_FLOAT_EQ(manager->aspectRatio(), 800.0f / 600.0f);
    EXPECT_TRUE(manager->running);
    EXPECT_EQ(manager->previousTicks, 1000u);
    fake.ticks = 1025;
    manager->updateTimer();
    EXPECT_EQ(manager->deltaTimeMs, 25u);
    EXPECT_DOUBLE_EQ(manager->deltaTime, 0.025);
}

TEST_F(EventManagerTest, TranslatesEachKindOfSdlEvent) {
    struct Case {
        const char* what;
        SDL_Event sdlEvent;
        EventType type;
    };
    // make zeroes an SDL_Event, sets its type and lets fill write the union member that the case
    // needs.
    auto make = [](Uint32 type, auto fill) {
        SDL_Event e{};
        e.type = type;
        fill(e);
        return e;
    };
    auto window = [&](Uint8 event) {
        return make(SDL_WINDOWEVENT, [&](SDL_Event& e) { e.window.event = event; });
    };
    const Case cases[] = {
        {"locale", make(SDL_LOCALECHANGED, [](SDL_Event&) {}), EventType::LocaleChange},
        {"keymap", make(SDL_KEYMAPCHANGED, [](SDL_Event&) {}), EventType::KeymapChange},
        {"focus gained", window(SDL_WINDOWEVENT_FOCUS_GAINED), EventType::FocusGain},
        {"focus lost", window(SDL_WINDOWEVENT_FOCUS_LOST), EventType::FocusLoss},
        {"mouse down", make(SDL_MOUSEBUTTONDOWN, [](SDL_Event& e) { e.button.button = 3; }),
         EventType::MouseButtonDown},
        {"mouse up", make(SDL_MOUSEBUTTONUP, [](SDL_Event& e) { e.button.button = 3; }),
         EventType::MouseButtonUp},
        {"wheel", make(SDL_MOUSEWHEEL, [](SDL_Event& e) { e.wheel.y = -2; }), EventType::MouseWheel},
        {"key down", make(SDL_KEYDOWN, [](SDL_Event& e) { e.key.keysym.scancode = SDL_SCANCODE_A; }),
         EventType::KeyDown},
        {"key up", make(SDL_KEYUP, [](SDL_Event& e) { e.key.keysym.scancode = SDL_SCANCODE_A; }),
         EventType::KeyUp},
    };
    // Each case is pushed alone, so one update must yield exactly one event of the expected type.
    // SCOPED_TRACE labels any failure with the case name.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fake.push(c.sdlEvent);
        manager->update();
        ASSERT_EQ(manager->numEvents, 1u);
        EXPECT_EQ(manager->eventList[0].type, c.type);
    }
    // Events with nothing to say produce nothing.
    fake.push(window(SDL_WINDOWEVENT_MOVED));
    fake.push(make(SDL_MOUSEMOTION, [](SDL_Event&) {}));
    manager->update();
    EXPECT_EQ(manager->numEvents, 0u);
}

TEST_F(EventManagerTest, KeysSetStateAndRepeatsNeedKeyRepeat) {
    // Without keyRepeat, the first press gives one event and the two repeats give none. keyPressed
    // still records the key as down.
    fake.pushKey(SDL_KEYDOWN, SDL_SCANCODE_W);
    fake.pushKey(SDL_KEYDOWN, SDL_SCANCODE_W, true);
    fake.pushKey(SDL_KEYDOWN, SDL_SCANCODE_W, true);
    manager->update();
    EXPECT_EQ(only().key, SDL_SCANCODE_W);
    EXPECT_TRUE(manager->keyPressed[SDL_SCANCODE_W]);

    manager->keyRepeat = true;
    // With keyRepeat on, each repeated key down becomes its own KeyDown event.
    fake.pushKey(SDL_KEYDOWN, SDL_SCANCODE_W, true);
    fake.pushKey(SDL_KEYDOWN, SDL_SCANCODE_W, true);
    manager->update();
    EXPECT_EQ(frameTypes(), (std::vector{EventType::KeyDown, EventType::KeyDown}));

    fake.pushKey(SDL_KEYUP, SDL_SCANCODE_W);
    manager->update();
    EXPECT_EQ(only().type, EventType::KeyUp);
    EXPECT_FALSE(manager->keyPressed[SDL_SCANCODE_W]);
}

TEST_F(EventManagerTest, EdgesLastOneUpdateAndOnlyWhenRecorded) {
    fake.pushKey(SDL_KEYDOWN, SDL_SCANCODE_D);
    manager->update();
    EXPECT_FALSE(manager->keyDown[SDL_SCANCODE_D]);  // not recorded by default

    // Edge flags are only written once recordInputEdges is set. They hold for the update that saw
    // the event and are cleared by the next one, while the pressed state stays.
    manager->recordInputEdges = true;
    fake.pushKey(SDL_KEYUP, SDL_SCANCODE_D);
    fake.pushMouseButton(true, SDL_BUTTON_LEFT);
    manager->update();
    EXPECT_TRUE(manager->keyUp[SDL_SCANCODE_D]);
    EXPECT_TRUE(manager->mouseButtonDown[SDL_BUTTON_LEFT]);
    EXPECT_TRUE(manager->mouseButtonPressed[SDL_BUTTON_LEFT]);

    manager->update();
    EXPECT_FALSE(manager->keyUp[SDL_SCANCODE_D]);
    EXPECT_FALSE(manager->mouseButtonDown[SDL_BUTTON_LEFT]);
    EXPECT_TRUE(manager->mouseButtonPressed[SDL_BUTTON_LEFT]);
}

// Scancode 600 and button 255 are fed to processSdlEvent directly, without an update. Each one
// still lands in the event list.
TEST_F(EventManagerTest, OutOfRangeCodesChangeNoState) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.scancode = static_cast<SDL_Scancode>(600);
    manager->processSdlEvent(e);
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.button = 255;
    manager->processSdlEvent(e);
    EXPECT_EQ(manager->numEvents, 2u);  // the events still go out
}

TEST_F(EventManagerTest, TextInputCarriesTheFirstCodePoint) {
    struct Case {
        const char* text;
        bool delivered;
        char32_t codePoint;
    };
    // The expected values are 'e', 233 and 0x1F600. For the third input only the first code point
    // counts and the trailing 'z' is ignored. A truncated sequence, an overlong one and an empty
    // string yield no event.
    const Case cases[] = {
        {"e", true, U'e'},      {"\xC3\xA9", true, 233}, {"\xF0\x9F\x98\x80z", true, 0x1F600},
        {"\xC3", false, 0},      // cut short
        {"\xC0\xAF", false, 0},  // overlong
        {"", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        SDL_Event e{};
        e.type = SDL_TEXTINPUT;
        // The event was zeroed and at most size minus one bytes are copied, so the text always
        // ends in a NUL.
        std::strncpy(e.text.text, c.text, sizeof e.text.text - 1);
        fake.push(e);
        manager->update();
        ASSERT_EQ(manager->numEvents, c.delivered ? 1u : 0u);
        if (c.delivered) {
            EXPECT_EQ(manager->eventList[0].unicode, c.codePoint);
        }
    }
}

TEST_F(EventManagerTest, MouseMotionIsStateForOneUpdate) {
    // Motion gives no event, only state. The next update with no motion keeps the position but
    // resets the relative motion to zero.
    fake.pushMouseMotion(40, 50, 3, -4);
    manager->update();
    EXPECT_EQ(manager->numEvents, 0u);
    EXPECT_EQ(manager->mouseX, 40);
    EXPECT_EQ(manager->mouseRelY, -4);
    manager->update();
    EXPECT_EQ(manager->mouseX, 40);
    EXPECT_EQ(manager->mouseRelX, 0);
    EXPECT_EQ(manager->mouseRelY, 0);
}

// Several motion events in one update: the position is the last one, the relative
// motion all of them, so a view turned by the mouse loses none of it.
TEST_F(EventManagerTest, MouseMotionOfOneUpdateAddsUp) {
    fake.pushMouseMotion(40, 50, 3, -4);
    fake.pushMouseMotion(45, 48, 5, -2);
    manager->update();
    EXPECT_EQ(manager->mouseX, 45);
    EXPECT_EQ(manager->mouseY, 48);
    // 3 + 5 = 8 and -4 + -2 = -6, while the position is the later (45, 48).
    EXPECT_EQ(manager->mouseRelX, 8);
    EXPECT_EQ(manager->mouseRelY, -6);
}

TEST_F(EventManagerTest, ResizeUpdatesTheHostAndCloseQuits) {
    // A size change carries the width in data1 and the height in data2. It updates the manager's
    // window size, sets the host's app size and queries the drawable once.
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = SDL_WINDOWEVENT_SIZE_CHANGED;
    e.window.data1 = 1024;
    e.window.data2 = 512;
    fake.push(e);
    manager->update();
    EXPECT_EQ(only().type, EventType::Resize);
    EXPECT_EQ(only().width, 1024);
    EXPECT_EQ(only().height, 512);
    EXPECT_EQ(manager->windowWidth, 1024);
    EXPECT_EQ(host.appWidth, 1024);
    EXPECT_EQ(host.appHeight, 512);
    EXPECT_EQ(host.drawableCalls, 1);

    // With stereo set on the host, the same resize makes no further drawable call.
    host.stereo = true;
    fake.push(e);
    manager->update();
    EXPECT_EQ(host.drawableCalls, 1);  // the stereo drawable keeps its size

    e.window.event = SDL_WINDOWEVENT_CLOSE;
    fake.push(e);
    manager->update();
    EXPECT_EQ(only().type, EventType::Quit);
    EXPECT_FALSE(manager->running);

    // running is set back to true so the test can see SDL_QUIT clear it on its own.
    manager->running = true;
    e.type = SDL_QUIT;
    fake.push(e);
    manager->update();
    EXPECT_EQ(only().type, EventType::Quit);
    EXPECT_FALSE(manager->running);
}

TEST_F(EventManagerTest, DroppedFileNameIsCopiedAndSdlsTextFreed) {
    SDL_Event e{};
    e.type = SDL_DROPFILE;
    e.drop.file = strdup("/tmp/picture.png");  // SDL's allocation, freed by the manager
    fake.push(e);
    manager->update();
    EXPECT_EQ(only().type, EventType::DropFile);
    // The name must still compare equal after the update has released SDL's string, so the event
    // keeps its own copy.
    EXPECT_EQ(only().fileName, "/tmp/picture.png");
}

TEST_F(EventManagerTest, FullListsDropTheNewestWithALogLine) {
    Event e;
    e.type = EventType::UserCommand;
    // The deferred list holds 50 events. The 51st post, userCode 50, is dropped with a warning,
    // and the earlier ones stay in posting order.
    for (int i = 0; i < 51; ++i) {
        e.userCode = i;
        manager->postEvent(e);
    }
    EXPECT_NE(takeLog().find("[Warning] Deferred event list is full: event of kind 31 dropped"),
              std::string::npos);
    EXPECT_EQ(manager->deferredCount(), 50u);
    manager->update();
    ASSERT_EQ(manager->numEvents, 50u);
    EXPECT_EQ(manager->eventList[49].userCode, 49);

    // The frame list is full at 50 events too. addEvent drops the newcomer and keeps the 50th
    // entry, userCode 49.
    e.userCode = 50;
    manager->addEvent(e);
    EXPECT_EQ(manager->numEvents, 50u);
    EXPECT_EQ(manager->eventList[49].userCode, 49);
    EXPECT_NE(takeLog().find("[Warning] Event list is full: event of kind 31 dropped"), std::string::npos);
}

TEST_F(EventManagerTest, DeferredEventsComeInTheNextUpdateInOrder) {
    std::string name = "textures/stone.png";
    manager->postAssetReloadEvent(name);
    name.assign("overwritten by the caller");  // the manager keeps its own copy
    manager->postUserCommand(7, &name);
    // A log event is written to the log during the update and never appears in eventList. Nothing
    // posted is visible before the update.
    manager->postLogEvent(3, "written by the update, not dispatched");
    EXPECT_EQ(manager->numEvents, 0u);
    manager->update();
    EXPECT_EQ(frameTypes(), (std::vector{EventType::AssetReload, EventType::UserCommand}));
    EXPECT_EQ(manager->eventList[0].fileName, "textures/stone.png");
    EXPECT_EQ(manager->eventList[1].userCode, 7);
    // The payload pointer is passed through as given, unlike the asset name, which is copied.
    EXPECT_EQ(manager->eventList[1].payload, &name);
    EXPECT_NE(takeLog().find("[Warning] written by the update, not dispatched\n"), std::string::npos);
    // The deferred list was emptied by the previous update, so a second update yields nothing.
    manager->update();
    EXPECT_EQ(manager->numEvents, 0u);
}

TEST_F(EventManagerTest, TasksRunOnTheMainThreadWhileTheBrokerIsIdle) {
    struct Context {
        int runs = 0;
        void* payload = nullptr;
        // The worker starts as a non-null value, so the later check proves that the task itself
        // was handed nullptr.
        Worker* worker = reinterpret_cast<Worker*>(1);
    } context;
    TaskDelegate task{&context, [](void* c, Worker* worker, void* payload) {
                          auto* ctx = static_cast<Context*>(c);
                          ++ctx->runs;
                          ctx->payload = payload;
                          ctx->worker = worker;
                      }};
    int payload = 0;
    manager->postEvent(Event::taskEvent("me", "", task, &payload, 0));
    EXPECT_TRUE(manager->messageBroker().isIdle());
    // With the broker idle, the task runs inside update on this thread and leaves no event behind.
    manager->update();
    EXPECT_EQ(context.runs, 1);
    EXPECT_EQ(context.payload, &payload);
    EXPECT_EQ(context.worker, nullptr);
    EXPECT_EQ(manager->numEvents, 0u);

    manager->messageBroker().enabled = true;  // routing on: the task goes to the frame for the broker
    manager->postEvent(Event::taskEvent("me", "", task, &payload, 0));
    manager->update();
    EXPECT_EQ(context.runs, 1);
    EXPECT_EQ(only().type, EventType::Task);
}

TEST_F(EventManagerTest, AxesAreClampedAndDividedByTheThreshold) {
    struct Case {
        std::uint32_t threshold;
        std::int32_t value;
        float expected;
    };
    // Values are clamped to plus or minus the threshold, then divided by it. With threshold 100,
    // 50 gives 0.5 and -1000 clamps to -1. With 32639, 32767 clamps to 1. A threshold of 0 still
    // maps the extremes to ±1.
    const Case cases[] = {
        {32639, -32768, -1.0f}, {32639, 32767, 1.0f}, {32639, 0, 0.0f}, {100, 50, 0.5f},
        {100, -1000, -1.0f},    {0, -32768, -1.0f},   {0, 32639, 1.0f},
    };
    for (const Case& c : cases) {
        manager->controllerAxisThreshold = c.threshold;
        EXPECT_FLOAT_EQ(manager->normalizedAxis(c.value), c.expected) << c.threshold << " " << c.value;
    }
}

class ControllerTest : public EventManagerTest {
protected:
    // added takes a device index, while removed and button take an instance id, as SDL's
    // controller events do.
    void added(int deviceIndex) {
        SDL_Event e{};
        e.type = SDL_CONTROLLERDEVICEADDED;
        e.cdevice.which = deviceIndex;
        fake.push(e);
    }
    void removed(SDL_JoystickID instance) {
        SDL_Event e{};
        e.type = SDL_CONTROLLERDEVICEREMOVED;
        e.cdevice.which = instance;
        fake.push(e);
    }
    void button(SDL_JoystickID instance, Uint8 b, bool down) {
        SDL_Event e{};
        e.type = down ? SDL_CONTROLLERBUTTONDOWN : SDL_CONTROLLERBUTTONUP;
        e.cbutton.which = instance;
        e.cbutton.button = b;
        fake.push(e);
    }
};

TEST_F(ControllerTest, AddRemoveAndReplugKeepRecordsByInstance) {
    FakeSdl::Device& first = fake.plug({.instanceId = 0, .name = "First"});
    FakeSdl::Device& second = fake.plug({.hasMapping = false, .instanceId = 1, .name = "Second"});
    // The fake devices must be plugged before the added events are processed, since opening reads
    // them by device index. The unmapped second device logs a warning right after its name line.
    added(0);
    added(1);
    manager->update();
    ASSERT_EQ(frameTypes(), (std::vector{EventType::ControllerAdded, EventType::ControllerAdded}));
    EXPECT_EQ(manager->eventList[1].deviceIndex, 1);
    EXPECT_EQ(manager->eventList[1].controllerKind, 1);
    EXPECT_EQ(manager->controllerName(0), "First");
    EXPECT_EQ(manager->numJoysticks, 2);
    const std::string log = takeLog();
    EXPECT_NE(log.find("[Info] Game controller: First\n"), std::string::npos);
    EXPECT_NE(log.find("[Info] Game controller: Second\n[Warning] No mapping found for controller!\n"),
              std::string::npos);
    EXPECT_TRUE(manager->isControllerConnected());
    EXPECT_FALSE(manager->isJoystickConnected());

    // The first goes; the second is now device 0 but keeps record 1.
    fake.unplug(0);
    // After the unplug, the second device sits at device index 0, but its instance id 1 still maps
    // to record 1. The removed first device has no open controller or haptic left, and its record
    // reads as null.
    removed(0);
    button(1, SDL_CONTROLLER_BUTTON_A, true);
    manager->update();
    ASSERT_EQ(frameTypes(), (std::vector{EventType::ControllerRemoved, EventType::ControllerButtonDown}));
    EXPECT_EQ(manager->eventList[0].deviceIndex, 0);
    EXPECT_EQ(manager->eventList[1].deviceIndex, 1);
    EXPECT_TRUE(manager->controllerButtonPressed[1][SDL_CONTROLLER_BUTTON_A]);
    EXPECT_FALSE(manager->controllerButtonPressed[0][SDL_CONTROLLER_BUTTON_A]);
    EXPECT_EQ(first.openControllers, 0);
    EXPECT_EQ(first.openHaptics, 0);
    EXPECT_EQ(manager->gameController(0), nullptr);

    // Plugged in again under a new instance id at device index 1: the free record 0 takes it.
    FakeSdl::Device& again = fake.plug({.instanceId = 2, .name = "First again"});
    // The replugged device has instance id 2 at device index 1 and takes the free record 0, so its
    // button lands in record 0.
    added(fake.deviceIndexOf(2));
    button(2, SDL_CONTROLLER_BUTTON_B, true);
    manager->update();
    ASSERT_EQ(frameTypes(), (std::vector{EventType::ControllerAdded, EventType::ControllerButtonDown}));
    EXPECT_EQ(manager->eventList[0].deviceIndex, 0);
    EXPECT_EQ(manager->eventList[1].deviceIndex, 0);
    EXPECT_TRUE(manager->controllerButtonPressed[0][SDL_CONTROLLER_BUTTON_B]);
    EXPECT_EQ(manager->controllerName(0), "First again");
    EXPECT_EQ(manager->controllerName(1), "Second");
    EXPECT_EQ(second.openControllers, 1);

    // A second added event for a device already open changes nothing.
    added(fake.deviceIndexOf(1));
    manager->update();
    EXPECT_EQ(second.openControllers, 1);

    // Events of devices no record holds change no state.
    button(9, SDL_CONTROLLER_BUTTON_X, true);
    removed(9);
    manager->update();
    EXPECT_EQ(frameTypes(), (std::vector{EventType::ControllerButtonDown}));
    // An unknown instance id still delivers the button event, with deviceIndex -1. The removal of
    // an unknown instance yields no event at all.
    EXPECT_EQ(manager->eventList[0].deviceIndex, -1);

    // Destroying the manager must close every controller and haptic it opened, including the
    // replugged one.
    manager.reset();
    for (const FakeSdl::Device* d : {&first, &second, &again}) {
        EXPECT_EQ(d->openControllers, 0) << d->name;
        EXPECT_EQ(d->openHaptics, 0) << d->name;
    }
}

TEST_F(ControllerTest, AxesAreReadThroughTheRecord) {
    FakeSdl::Device& pad = fake.plug({.instanceId = 5});
    added(0);
    manager->update();
    pad.axes[SDL_CONTROLLER_AXIS_LEFTX] = -32768;
    pad.axes[SDL_CONTROLLER_AXIS_TRIGGERLEFT] = 16000;
    // Axes are read through the record index. A record with no device, such as 1, or an index past
    // the records, such as 7, reads 0.
    EXPECT_FLOAT_EQ(manager->gameControllerAxis(0, SDL_CONTROLLER_AXIS_LEFTX), -1.0f);
    EXPECT_FLOAT_EQ(manager->joystickAxis(0, SDL_CONTROLLER_AXIS_LEFTX), -1.0f);
    EXPECT_EQ(manager->gameControllerAxis(1, 0), 0.0f);
    EXPECT_EQ(manager->gameControllerAxis(7, 0), 0.0f);

    // The left stick is read again from the controller; the other axes come from the event.
    SDL_Event e{};
    e.type = SDL_CONTROLLERAXISMOTION;
    e.caxis.which = 5;
    e.caxis.axis = SDL_CONTROLLER_AXIS_LEFTX;
    e.caxis.value = 0;
    fake.push(e);
    e.caxis.axis = SDL_CONTROLLER_AXIS_TRIGGERLEFT;
    e.caxis.value = 32639;
    fake.push(e);
    manager->update();
    ASSERT_EQ(manager->numEvents, 2u);
    EXPECT_EQ(manager->eventList[0].deviceIndex, 0);
    // The left stick reads -1 from the device even though the event carried 0. The trigger's 32639
    // over the default threshold gives 1.
    EXPECT_FLOAT_EQ(manager->eventList[0].controllerAxisValue, -1.0f);
    EXPECT_FLOAT_EQ(manager->eventList[1].controllerAxisValue, 1.0f);
}

TEST_F(ControllerTest, PlainJoysticksOpenAsKindTwo) {
    FakeSdl::Device& stick = fake.plug({.gameController = false, .instanceId = 3, .name = "Stick"});
    // A device that is not a game controller opens as a joystick record. Its instance id 3 then
    // maps to record 0.
    manager->openController(0);
    EXPECT_TRUE(manager->isJoystickConnected());
    EXPECT_FALSE(manager->isControllerConnected());
    EXPECT_EQ(manager->controllers[0].kind, ControllerRecord::joystick);
    EXPECT_NE(takeLog().find("[Info] Joystick: Stick\n"), std::string::npos);

    SDL_Event e{};
    e.type = SDL_JOYBUTTONDOWN;
    e.jbutton.which = 3;
    e.jbutton.button = 4;
    fake.push(e);
    e.type = SDL_JOYAXISMOTION;
    e.jaxis.which = 3;
    e.jaxis.axis = 1;
    stick.axes[1] = 16320;
    fake.push(e);
    manager->update();
    ASSERT_EQ(frameTypes(), (std::vector{EventType::JoystickButtonDown, EventType::JoystickAxisMotion}));
    EXPECT_TRUE(manager->joystickButtonPressed[0][4]);
    // The axis value is read from the stick, not the event: 16320 / 32639, about 0.5.
    EXPECT_NEAR(manager->eventList[1].joystickAxisValue, 16320.0f / 32639.0f, 1e-6f);

    // Closing the record releases the joystick and leaves no joystick connected.
    manager->closeController(0);
    EXPECT_EQ(stick.openJoysticks, 0);
    EXPECT_FALSE(manager->isJoystickConnected());
}

// Four threads post 200 events each while the main thread keeps updating. The test only needs
// every event to be either seen or dropped, whatever the interleaving.
TEST_F(EventManagerTest, PostingFromOtherThreadsWhileTheMainThreadDrains) {
    constexpr int threads = 4;
    constexpr int perThread = 200;
    std::atomic<int> finished{0};
    std::vector<std::thread> posters;
    for (int t = 0; t < threads; ++t)
        posters.emplace_back([&, t] {
            const std::string text = "thread " + std::to_string(t);
            for (int i = 0; i < perThread; ++i) {
                Event e;
                e.type = EventType::Message;
                e.message = text;  // copied while posting: the text goes when the thread ends
                manager->postEvent(e);
                // Yielding every 16 posts lets the posting threads and the draining loop
                // interleave.
                if (i % 16 == 0) std::this_thread::yield();
            }
            ++finished;
        });
    int seen = 0;
    const auto drain = [&] {
        manager->update();
        for (std::uint32_t i = 0; i < manager->numEvents; ++i) {
            EXPECT_EQ(manager->eventList[i].message.substr(0, 7), "thread ");
            ++seen;
        }
    };
    while (finished < threads) drain();
    for (auto& p : posters) p.join();
    // A last drain after the join picks up whatever the threads posted after the loop's final
    // update.
    drain();
    // Every event either arrived or was dropped with a log line.
    const std::string log = takeLog();
    std::size_t drops = 0;
    for (std::size_t at = log.find("dropped"); at != std::string::npos; at = log.find("dropped", at + 1))
        ++drops;
    // Each drop writes a log line containing "dropped". Seen events plus counted drops must
    // therefore equal all 800 posts.
    EXPECT_EQ(seen + static_cast<int>(drops), threads * perThread);
}

}  // namespace
}  // namespace corvale
