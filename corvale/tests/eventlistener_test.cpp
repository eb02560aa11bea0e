// Dispatch of events to handlers, with the active flag and the message filter.

#include <corvale/core/eventlistener.h>
#include <corvale/core/messaging.h>

#include "support/event_fixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace corvale {
namespace {

// Records "handler(arguments)" for every handler called.
class Recorder : public EventListener {
public:
    using EventListener::EventListener;

    // Each override passes its handler name and arguments to add, so a dispatch becomes one string
    // such as "keyDown(4)". The character is cast to int so that 233 is recorded as "233".
    void onKeyDown(int key) override { add("keyDown", key); }
    void onKeyUp(int key) override { add("keyUp", key); }
    void onTextInput(char32_t c) override { add("text", static_cast<int>(c)); }
    void onMouseButtonDown(int b) override { add("mouseDown", b); }
    void onMouseButtonUp(int b) override { add("mouseUp", b); }
    void onMouseWheel(int x, int y) override { add("wheel", x, y); }
    void onJoystickButtonDown(int d, int b) override { add("joyDown", d, b); }
    void onJoystickButtonUp(int d, int b) override { add("joyUp", d, b); }
    // Floats go through std::to_string, which prints six decimals. That is why the expectations
    // read "0.500000" and "-0.500000".
    void onJoystickAxisMotion(int d, int a, float v) override { add("joyAxis", d, a, v); }
    void onControllerButtonDown(int d, int b) override { add("padDown", d, b); }
    void onControllerButtonUp(int d, int b) override { add("padUp", d, b); }
    void onControllerAxisMotion(int d, int a, float v) override { add("padAxis", d, a, v); }
    void onControllerAdded(int d, int kind) override { add("added", d, kind); }
    void onControllerRemoved(int d) override { add("removed", d); }
    void onTabletInput(int x, int y, float p) override { add("tablet", x, y, p); }
    void onResize(int w, int h) override { add("resize", w, h); }
    void onEventType20(int x, int y, int w, int h) override { add("type20", x, y, w, h); }
    void onFocusLoss() override { add("focusLoss"); }
    void onFocusGain() override { add("focusGain"); }
    void onQuit() override { add("quit"); }
    void onLocaleChange() override { add("locale"); }
    void onAssetReload(std::string_view f) override { add("reload", std::string(f)); }
    void onDropFile(std::string_view f) override { add("drop", std::string(f)); }
    void onKeymapChange() override { add("keymap"); }
    // Domain, sender and message are recorded in that order, as in "message(1,s,hi)". The payload
    // pointer is dropped.
    void onMessage(std::int32_t d, std::string_view s, std::string_view m, void*) override {
        add("message", d, std::string(s), std::string(m));
    }
    // Only the domain and sender are recorded. Neither the delegate nor the payload appears in the
    // string.
    void onTask(std::int32_t d, std::string_view s, TaskDelegate, void*) override {
        add("task", d, std::string(s));
    }
    void onTimer(std::int32_t id, std::int32_t code) override { add("timer", id, code); }
    void onEventType30(int d, std::int32_t code, void*) override { add("type30", d, code); }
    void onUserCommand(std::int32_t code, void*) override { add("command", code); }

    // This is public so that tests can compare and clear it between dispatches.
    std::vector<std::string> calls;

private:
    // A fold over piece joins the arguments with commas. String arguments are appended as they
    // are; others go through std::to_string. For example, add("wheel", 1, -1) gives "wheel(1,-1)".
    template <class... A>
    void add(const char* what, const A&... args) {
        std::string call = std::string(what) + "(";
        bool first = true;
        // Marked maybe_unused because a call with no arguments, such as add("quit"), folds over
        // nothing and never calls the lambda.
        [[maybe_unused]] auto piece = [&](const auto& a) {
            if (!first) call += ",";
            first = false;
            if constexpr (std::is_convertible_v<decltype(a), std::string>)
                call += a;
            else
                call += std::to_string(a);
        };
        (piece(args), ...);
        // The closing parenthesis is always added, so handlers without arguments record "quit()".
        calls.push_back(call + ")");
    }
};

// Every field gets a distinct value, so an expected string shows which fields a handler reads. For
// instance, Type20 gives "type20(10,20,30,40)" from x, y, width and height, and Timer gives
// "timer(8,9)" from timerId and userCode.
Event eventOf(EventType type) {
    Event e;
    e.type = type;
    e.key = 4;
    e.unicode = 233;
    e.button = 1;
    e.wheelX = 1;
    e.wheelY = -1;
    e.deviceIndex = 2;
    e.joystickButton = 5;
    e.joystickAxis = 1;
    e.joystickAxisValue = 0.5f;
    e.controllerButton = 6;
    e.controllerAxis = 3;
    e.controllerAxisValue = -0.5f;
    e.controllerKind = 1;
    e.x = 10;
    e.y = 20;
    e.width = 30;
    e.height = 40;
    e.pressure = 0.25f;
    e.fileName = "f.png";
    e.timerId = 8;
    e.userCode = 9;
    e.message = "hi";
    e.sender = "s";
    e.domain = 1;
    return e;
}

TEST(EventDispatcherTest, EachKindReachesItsHandlerAndInputOnlyWhileActive) {
    struct Case {
        EventType type;
        const char* call;  // empty: no handler
        // Set for kinds that must be dropped when processEvent is called with active false.
        bool input;
    };
    // Cases with an empty call, including the values 32 and -1 cast to EventType, must reach no
    // handler at all.
    const Case cases[] = {
        {EventType::KeyDown, "keyDown(4)", true},
        {EventType::KeyUp, "keyUp(4)", true},
        {EventType::TextInput, "text(233)", true},
        {EventType::KeymapChange, "keymap()", true},
        {EventType::MouseButtonDown, "mouseDown(1)", true},
        {EventType::MouseButtonUp, "mouseUp(1)", true},
        {EventType::MouseWheel, "wheel(1,-1)", true},
        {EventType::JoystickButtonDown, "joyDown(2,5)", true},
        {EventType::JoystickButtonUp, "joyUp(2,5)", true},
        {EventType::JoystickAxisMotion, "joyAxis(2,1,0.500000)", true},
        {EventType::ControllerButtonDown, "padDown(2,6)", true},
        {EventType::ControllerButtonUp, "padUp(2,6)", true},
        {EventType::ControllerAxisMotion, "padAxis(2,3,-0.500000)", true},
        {EventType::TabletInput, "tablet(10,20,0.250000)", true},
        {EventType::DropFile, "drop(f.png)", true},
        {EventType::LocaleChange, "locale()", false},
        {EventType::ControllerAdded, "added(2,1)", false},
        {EventType::ControllerRemoved, "removed(2)", false},
        {EventType::Resize, "resize(30,40)", false},
        {EventType::Type20, "type20(10,20,30,40)", false},
        {EventType::FocusLoss, "focusLoss()", false},
        {EventType::FocusGain, "focusGain()", false},
        {EventType::Quit, "quit()", false},
        {EventType::AssetReload, "reload(f.png)", false},
        {EventType::Timer, "timer(8,9)", false},
        {EventType::Type30, "type30(2,9)", false},
        {EventType::UserCommand, "command(9)", false},
        {EventType::Message, "message(1,s,hi)", false},
        {EventType::Task, "task(1,s)", false},
        {EventType::None, "", false},
        {EventType::Reserved6, "", false},
        {EventType::Log, "", false},
        {static_cast<EventType>(32), "", false},
        {static_cast<EventType>(-1), "", false},
    };
    for (const Case& c : cases) {
        for (bool active : {true, false}) {
            SCOPED_TRACE(std::to_string(static_cast<int>(c.type)) + (active ? " active" : " inactive"));
            // With no event manager, processEvent is driven one event at a time without any frame
            // list.
            Recorder r(nullptr, nullptr);
            r.processEvent(eventOf(c.type), active);
            // For example, KeyDown while inactive has a non-empty call but input is true, so
            // nothing is expected. Quit while inactive is still delivered.
            const bool delivered = *c.call != '\0' && (active || !c.input);
            EXPECT_EQ(r.calls, delivered ? std::vector<std::string>{c.call} : std::vector<std::string>{});
        }
    }
}

// By this table, a domain of zero on either side always passes. Otherwise both domains must have
// the same sign, so -1 takes -5 but 1 refuses -1. A non-empty recipient must equal the listener's
// name exactly: case, prefix and suffix all matter. A domain refusal wins even over a matching
// recipient.
TEST(EventDispatcherTest, MessagesAndTasksPassTheDomainAndRecipientFilter) {
    struct Case {
        std::int32_t dispatcherDomain;
        std::int32_t eventDomain;
        const char* recipient;
        bool delivered;
    };
    const Case cases[] = {
        {1, 1, "", true},        {1, 0, "", true},       {1, -1, "", false},    {-1, 1, "", false},
        {-1, 0, "", true},       {-1, -5, "", true},     {0, -3, "", true},     {0, 3, "", true},
        {1, 1, "scene", true},   {1, 1, "Scene", false}, {1, 1, "scen", false}, {1, 1, "scene2", false},
        {-1, 1, "scene", false},
    };
    for (const Case& c : cases) {
        for (EventType type : {EventType::Message, EventType::Task}) {
            SCOPED_TRACE(std::to_string(c.dispatcherDomain) + " " + std::to_string(c.eventDomain) + " " +
                         c.recipient + " " + std::to_string(static_cast<int>(type)));
            Recorder r(nullptr, nullptr);
            r.name = "scene";
            r.domain = c.dispatcherDomain;
            Event e = eventOf(type);
            e.domain = c.eventDomain;
            e.recipient = c.recipient;
            // Passing active false shows that messages and tasks are not treated as input.
            r.processEvent(e, false);
            // Only the count is checked here; the recorded content is covered by the first test.
            EXPECT_EQ(r.calls.size(), c.delivered ? 1u : 0u);
        }
    }
}

using EventListenerTest = testsupport::EventManagerFixture;

TEST_F(EventListenerTest, ProcessesTheFrameListInOrderIncludingEventsAddedMeanwhile) {
    class Adder : public Recorder {
    public:
        using Recorder::Recorder;
        // Key 1 appends a KeyUp to the manager's frame list while that list is being processed.
        void onKeyDown(int key) override {
            Recorder::onKeyDown(key);
            if (key == 1) {
                Event e;
                e.type = EventType::KeyUp;
                e.key = 2;
                eventManager()->addEvent(e);
            }
        }
    };
    Adder listener(manager.get(), nullptr);
    // A bound listener reaches the manager's own input manager.
    EXPECT_EQ(listener.inputManager(), &manager->inputManager());
    fake.pushKey(SDL_KEYDOWN, static_cast<SDL_Scancode>(1));
    fake.pushKey(SDL_KEYDOWN, static_cast<SDL_Scancode>(3));
    // update turns the two faked SDL key presses into frame events, with scancodes 1 and 3
    // arriving as keys 1 and 3.
    manager->update();
    listener.processEvents(true);
    // The KeyUp added during dispatch comes after key 3, so events added meanwhile go to the end
    // of the list and are still handled in the same pass.
    EXPECT_EQ(listener.calls, (std::vector<std::string>{"keyDown(1)", "keyDown(3)", "keyUp(2)"}));

    listener.calls.clear();
    // The frame list still holds its three events, yet with this flag off processEvents delivers
    // none of them.
    listener.processEventsEnabled = false;
    listener.processEvents(true);
    EXPECT_TRUE(listener.calls.empty());
}

TEST_F(EventListenerTest, PostsReachListenersInTheNextUpdate) {
    Recorder sender(manager.get(), nullptr);
    sender.name = "sender";
    Recorder receiver(manager.get(), nullptr);
    receiver.name = "receiver";
    std::string text = "hello";
    sender.sendMessage("receiver", text, nullptr, 1);
    // The expected "hello" shows that the message keeps the text as it was at send time.
    text = "changed";
    sender.queueTask(TaskDelegate{}, nullptr, 1);
    sender.postUserCommand(-1, nullptr);
    // The log line goes to the captured log, not to any listener.
    sender.log(2, "a line from the listener");
    receiver.processEvents(true);
    // Posts only become frame events at the manager's next update.
    EXPECT_TRUE(receiver.calls.empty());

    manager->messageBroker().enabled = true;  // keep the task in the frame list
    manager->update();
    receiver.processEvents(true);
    sender.processEvents(true);
    EXPECT_EQ(receiver.calls,
              (std::vector<std::string>{"message(1,sender,hello)", "task(1,sender)", "command(-1)"}));
    // The sender gets the task and the command but not the message addressed to "receiver".
    EXPECT_EQ(sender.calls, (std::vector<std::string>{"task(1,sender)", "command(-1)"}));
    EXPECT_EQ(takeLog(), "[Info] a line from the listener\n");
}

TEST_F(EventListenerTest, AListenerMadeBeforeItsManagerIsDeafUntilBound) {
    Recorder listener(nullptr, nullptr);
    // Without a manager this post reaches nobody, and command(1) never shows up later either.
    listener.postUserCommand(1, nullptr);
    listener.processEvents(true);
    EXPECT_EQ(listener.inputManager(), nullptr);
    // Once bound, the listener both posts and receives through the manager.
    listener.setEventManager(manager.get());
    listener.postUserCommand(2, nullptr);
    manager->update();
    listener.processEvents(true);
    EXPECT_EQ(listener.calls, std::vector<std::string>{"command(2)"});
}

}  // namespace
}  // namespace corvale
