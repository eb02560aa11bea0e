// Input actions: the binding grammar of input.conf and the queries over the
// event manager's state. Key and controller names are looked up by the real SDL
// (its name tables need no initialisation); the rest of SDL is scripted.

#include <corvale/core/input.h>

#include "support/event_fixture.h"

#include <corvale/core/vfs.h>
#include <ostrel/platform/dynlib.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace corvale {

// Lets gtest print a Binding in failure messages as {type,controller,code +type:code -type:code},
// with each enum type shown as its integer value.
void PrintTo(const Binding& b, std::ostream* os) {
    *os << "{" << static_cast<int>(b.type) << "," << b.controller << "," << b.code << " +"
        << static_cast<int>(b.positive.type) << ":" << b.positive.code << " -"
        << static_cast<int>(b.negative.type) << ":" << b.negative.code << "}";
}

namespace {

// Opens the real SDL library and binds only its three name-lookup functions into the sdl table,
// then runs the base fixture's SetUp, which supplies manager, fake, host and takeLog.
class InputManagerTest : public testsupport::EventManagerFixture {
protected:
    void SetUp() override {
        // If the library does not open, the assertion returns from SetUp before any symbol is
        // read, and the loader's error text is added to the failure message.
        ASSERT_TRUE(sdlLibrary.open(sdlDefaultLibrary)) << sdlLibrary.lastError();
        sdl.SDL_GetScancodeFromName = reinterpret_cast<decltype(sdl.SDL_GetScancodeFromName)>(
            sdlLibrary.symbol("SDL_GetScancodeFromName"));
        sdl.SDL_GameControllerGetButtonFromString =
            reinterpret_cast<decltype(sdl.SDL_GameControllerGetButtonFromString)>(
                sdlLibrary.symbol("SDL_GameControllerGetButtonFromString"));
        sdl.SDL_GameControllerGetAxisFromString =
            reinterpret_cast<decltype(sdl.SDL_GameControllerGetAxisFromString)>(
                sdlLibrary.symbol("SDL_GameControllerGetAxisFromString"));
        EventManagerFixture::SetUp();
    }
    // The input manager under test is the one owned by the fixture's event manager, so the state
    // set on manager is what the queries read.
    InputManager& input() { return manager->inputManager(); }

    // Kept open for the fixture's lifetime because the function pointers bound from it are only
    // valid while it stays loaded.
    ostrel::platform::DynamicLibrary sdlLibrary;
};

// Short aliases that keep each row of the case tables on one line.
constexpr auto kb = BindingType::Keyboard;
constexpr auto mb = BindingType::MouseButton;
constexpr auto ma = BindingType::MouseAxis;
constexpr auto gb = BindingType::ControllerButton;
constexpr auto ga = BindingType::ControllerAxis;

// A non-virtual binding: both controls are value-initialised, which is what parsing yields for
// every plain binding in the cases below.
Binding plain(BindingType type, std::int32_t code, std::uint32_t controller = 0) {
    return {type, controller, code, {}, {}};
}
// A virtual axis carries its keys only in the two controls; controller and code stay zero.
Binding virtualAxis(BindingControl positive, BindingControl negative) {
    return {BindingType::VirtualAxis, 0, 0, positive, negative};
}

// Traced cases: "mb_x2" is button 5 and "mb_wheel" is -1; a number such as "kb_40" or "kb_-5" is
// taken as the code itself; an unknown key name gives SDL_SCANCODE_UNKNOWN with no error; an index
// in brackets sets the controller, which otherwise defaults to 0.
TEST_F(InputManagerTest, ParsesEveryKindOfBinding) {
    struct Case {
        const char* text;
        std::vector<Binding> bindings;
        bool error;  // the list is malformed: one error line, and the list ends there
    };
    const Case cases[] = {
        {"kb_w, kb_up", {plain(kb, SDL_SCANCODE_W), plain(kb, SDL_SCANCODE_UP)}, false},
        {"kb_w", {plain(kb, SDL_SCANCODE_W)}, false},
        {"kb_left_shift", {plain(kb, SDL_SCANCODE_LSHIFT)}, false},
        {"kb_40", {plain(kb, 40)}, false},
        {"kb_-5", {plain(kb, -5)}, false},
        {"kb_nosuchkey", {plain(kb, SDL_SCANCODE_UNKNOWN)}, false},
        {"mb_left, mb_right, mb_x2, mb_4, mb_wheel",
         {plain(mb, 1), plain(mb, 3), plain(mb, 5), plain(mb, 4), plain(mb, -1)},
         false},
        {"ma_x,ma_y", {plain(ma, 0), plain(ma, 1)}, false},
        {"gb_a", {plain(gb, SDL_CONTROLLER_BUTTON_A)}, false},
        {"gb[1]_start", {plain(gb, SDL_CONTROLLER_BUTTON_START, 1)}, false},
        {"gb[5]_a", {plain(gb, SDL_CONTROLLER_BUTTON_A, 5)}, false},
        {"ga_leftx, ga[2]_righttrigger",
         {plain(ga, SDL_CONTROLLER_AXIS_LEFTX), plain(ga, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 2)},
         false},
        {"va(kb_d, kb_a)", {virtualAxis({kb, 0, SDL_SCANCODE_D}, {kb, 0, SDL_SCANCODE_A})}, false},
        {"va(gb_dpright, gb[1]_dpleft), mb_middle",
         {virtualAxis({gb, 0, SDL_CONTROLLER_BUTTON_DPAD_RIGHT}, {gb, 1, SDL_CONTROLLER_BUTTON_DPAD_LEFT}),
          plain(mb, 2)},
         false},
        // A trailing separator leaves an empty binding behind it.
        {"kb_a,", {plain(kb, SDL_SCANCODE_A)}, true},
        // A mouse axis cannot be half of a virtual axis: nothing of it is bound.
        {"va(ma_x, kb_a)", {}, true},
        // A bad binding ends the list: those before it stay bound, none after it is read.
        {"kb_a, xx_b, kb_c", {plain(kb, SDL_SCANCODE_A)}, true},
        {"va(kb_a, ma_y), kb_c", {}, true},
        {"kb_1.5, kb_b", {}, true},
        {"kb_b, kb_1.5", {plain(kb, SDL_SCANCODE_B)}, true},
        {"kb_99999999999", {}, true},
        {"gb[x]_a, gb[-1]_a, gb[1_a", {}, true},
        {"gb_a, gb[-1]_a, gb_b", {plain(gb, SDL_CONTROLLER_BUTTON_A)}, true},
        {"kb", {}, true},
        {"kb_", {}, true},
        {"", {}, true},
        {"va(kb_d kb_a)", {}, true},
        {"va(kb_d, kb_a", {}, true},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // A fresh action name per case (action0, action1, ...) so no case's bindings are added to
        // an earlier case's list.
        const std::string action = "action" + std::to_string(n++);
        input().addBindings(action, c.text);
        const auto got = input().bindingsOf(action);
        // Copied into a vector so the result compares element by element with the expected list.
        EXPECT_EQ(std::vector<Binding>(got.begin(), got.end()), c.bindings);
        // takeLog drains the captured output, so each case sees only its own line; the error
        // quotes the whole list text, not just the bad binding.
        const std::string log = takeLog();
        EXPECT_EQ(log,
                  c.error ? "[Error] Error: wrong binding format \"" + std::string(c.text) + "\"\n" : "");
    }
}

TEST_F(InputManagerTest, ButtonsAnswerFromTheManagersState) {
    input().addBindings("fire", "kb_a, gb_a, mb_left");
    // Controller 5, key codes -5 and 600 and mouse button 300 lie outside the states set in this
    // test; "far" is checked to stay false while "fire" is held.
    input().addBindings("far", "gb[5]_a, kb_-5, kb_600, mb_300");
    EXPECT_FALSE(input().getButton("fire"));
    EXPECT_FALSE(input().getButton("unbound"));

    // The manager's held state is written directly instead of sending events, since getButton
    // reads that state; index 1 of mouseButtonPressed is mb_left's code.
    manager->controllerButtonPressed[0][SDL_CONTROLLER_BUTTON_A] = true;
    EXPECT_TRUE(input().getButton("fire"));
    manager->controllerButtonPressed[0][SDL_CONTROLLER_BUTTON_A] = false;
    manager->mouseButtonPressed[1] = true;
    EXPECT_TRUE(input().getButton("fire"));
    EXPECT_FALSE(input().getButton("far"));

    // Edges exist only while the manager records them.
    manager->recordInputEdges = true;
    // A key event goes through the scripted SDL queue and update processes it; the down edge holds
    // for that update only.
    fake.pushKey(SDL_KEYDOWN, SDL_SCANCODE_A);
    manager->update();
    EXPECT_TRUE(input().getButtonDown("fire"));
    EXPECT_FALSE(input().getButtonUp("fire"));
    fake.pushKey(SDL_KEYUP, SDL_SCANCODE_A);
    manager->update();
    EXPECT_FALSE(input().getButtonDown("fire"));
    EXPECT_TRUE(input().getButtonUp("fire"));
    // A third update with no events clears the up edge left by the key release.
    manager->update();
    EXPECT_FALSE(input().getButtonUp("fire"));
}

TEST_F(InputManagerTest, AxesTakeTheLargestMagnitudeAndTheEarlierOnATie) {
    input().addBindings("move", "va(kb_d, kb_a)");
    struct Case {
        bool d, a;
        float value;
    };
    // d alone gives +1 and a alone -1; both together cancel to 0, as does neither.
    for (const Case& c : {Case{true, false, 1.0f}, Case{false, true, -1.0f}, Case{true, true, 0.0f},
                          Case{false, false, 0.0f}}) {
        manager->keyPressed[SDL_SCANCODE_D] = c.d;
        manager->keyPressed[SDL_SCANCODE_A] = c.a;
        EXPECT_EQ(input().getAxis("move"), c.value) << c.d << c.a;
    }
    EXPECT_EQ(input().getAxis("unbound"), 0.0f);

    // Controller axes: 0.3 from one pad and -0.8 from another.
    testsupport::FakeSdl::Device& one = fake.plug({.instanceId = 10});
    testsupport::FakeSdl::Device& two = fake.plug({.instanceId = 11});
    // Controllers 0 and 1 are the pads plugged with instance ids 10 and 11, in that order.
    manager->openController(0);
    manager->openController(1);
    // The threshold acts as full scale here: 300 / 1000 gives 0.3 and -800 / 1000 gives -0.8, the
    // larger magnitude; ga[4] names a controller that was never opened.
    manager->controllerAxisThreshold = 1000;
    one.axes[SDL_CONTROLLER_AXIS_LEFTY] = 300;
    two.axes[SDL_CONTROLLER_AXIS_LEFTY] = -800;
    input().addBindings("look", "ga_lefty, ga[1]_lefty, ga[4]_lefty");
    EXPECT_FLOAT_EQ(input().getAxis("look"), -0.8f);
    // Now both pads read 0.3 in magnitude; the tie goes to the earlier binding, pad 0, so the
    // result is +0.3.
    two.axes[SDL_CONTROLLER_AXIS_LEFTY] = -300;
    EXPECT_FLOAT_EQ(input().getAxis("look"), 0.3f);  // the earlier of equal magnitudes
    // The virtual axis gives +1 from kb_a and the pad gives -1000 / 1000 = -1; on this tie the
    // earlier binding, the virtual axis, wins.
    input().addBindings("tie", "va(kb_a, kb_b), ga_lefty");
    manager->keyPressed[SDL_SCANCODE_A] = true;
    one.axes[SDL_CONTROLLER_AXIS_LEFTY] = -1000;
    EXPECT_FLOAT_EQ(input().getAxis("tie"), 1.0f);

    // The mouse: relative motion over half the window; nothing while the window has no size.
    input().addBindings("turn", "ma_x");
    // A relative x motion of -200 read as -0.5 means half the fixture's window width is 400.
    fake.pushMouseMotion(0, 0, -200, 0);
    manager->update();
    EXPECT_FLOAT_EQ(input().getAxis("turn"), -0.5f);
    // With no window width the mouse axis reads 0 rather than being divided by zero.
    manager->windowWidth = 0;
    EXPECT_EQ(input().getAxis("turn"), 0.0f);
}

// Gives each test a temporary directory to hold input.conf; it is created before the base SetUp
// and removed only after the base TearDown has run.
class InputConfTest : public InputManagerTest {
protected:
    void SetUp() override {
        // The process id in the directory name keeps test processes running at the same time
        // apart.
        dir = std::filesystem::temp_directory_path() / ("corvale_input_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        InputManagerTest::SetUp();
    }
    void TearDown() override {
        InputManagerTest::TearDown();
        std::filesystem::remove_all(dir);
    }

    std::filesystem::path dir;
    // Owns the file system that host.files points at, so it must stay alive as long as a manager
    // reads through it.
    std::unique_ptr<corvale::StdDirFileSystem> fileSystem;
};

TEST_F(InputConfTest, ReadsEveryActionAndEndsAListAtItsMalformedBinding) {
    // Built before host.files points at the directory, so it finds no input.conf, logs one warning
    // and binds nothing.
    InputManager missing(*manager);
    EXPECT_EQ(takeLog(), "[Warning] No \"input.conf\" found\n");
    EXPECT_FALSE(missing.getButton("jump"));

    // The old manager goes before the file is written, so the new one reads the file while it is
    // constructed.
    manager.reset();
    // A list may be quoted or bare, and "jump" appears twice to show that the second entry
    // replaces the first.
    std::ofstream(dir / "input.conf") << "jump: \"kb_space, gb_a\";\n"
                                         "horizontal: \"va(kb_d, kb_a)\";\n"
                                         "broken: \"kb_q, zz_top, kb_e\";\n"
                                         "fire: mb_left;\n"
                                         "jump: kb_w;\n";
    fileSystem = std::make_unique<corvale::StdDirFileSystem>(dir.string());
    // host.files must point at the directory before the manager is constructed, since the file is
    // read then.
    host.files = fileSystem.get();
    manager = std::make_unique<EventManager>(host, nullptr, nullptr);
    // find rather than equality, because the log may hold other lines besides this error.
    EXPECT_NE(takeLog().find("[Error] Error: wrong binding format \"kb_q, zz_top, kb_e\"\n"),
              std::string::npos);
    EXPECT_EQ(input().bindingsOf("jump").size(), 1u);  // the later value replaces the earlier
    EXPECT_EQ(input().bindingsOf("jump")[0], plain(kb, SDL_SCANCODE_W));
    EXPECT_EQ(input().bindingsOf("horizontal").size(), 1u);
    // ASSERT stops the test before [0] is read if the list came back empty.
    ASSERT_EQ(input().bindingsOf("broken").size(), 1u);
    EXPECT_EQ(input().bindingsOf("broken")[0], plain(kb, SDL_SCANCODE_Q));
    EXPECT_EQ(input().bindingsOf("fire")[0], plain(mb, 1));
}

}  // namespace
}  // namespace corvale
