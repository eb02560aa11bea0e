/*
 * Tests of the application on a real window and display driver, with the working and per-user
 * folders kept in temporary places. TestApp records each update's delta and each timer event, and
 * posts an SDL quit in the update whose count equals quitAfter. The tests cover the start-up log
 * and OpenGL state, timers and the loop's end, numbered screenshots that never overwrite or follow
 * links, cursors, OpenGL error and debug reporting, and the settings or drivers that end the
 * program with a fatal error, whose log fatalLogOf returns.
 */
#include <corvale/core/application.h>

#include "support/display_drivers.h"
#include "support/logcapture.h"
#include "support/app_folders.h"
#include "../../../ostrel/tests/support/deadline.h"

#include <ostrel/filesystem/stdfs.h>
#include <ostrel/image/io/png.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

// LeakSanitizer calls this function for its suppression list; the list here comes from the display
// driver support.
extern "C" const char* __lsan_default_suppressions() {
    return corvale::testsupport::displayDriverLeakSuppressions;
}

namespace corvale {
namespace {

namespace fs = std::filesystem;

// Runs once at static initialisation, before any test creates an application.
const bool driversPinned = [] {
    testsupport::keepDisplayDriversLoaded();
    return true;
}();

// A temporary working directory and per-user folder, so that the application's
// files (shader cache folder, screenshots, per-user settings) land there.
class ApplicationTest : public ::testing::Test {
protected:
    // The settings file is read when the application is constructed, so a test calls this before
    // creating TestApp.
    void userSettings(std::string_view text) {
        std::ofstream(folders_.user() / appFolder / "settings.conf") << text;
    }

    // This name must equal the folder name TestApp passes to Application, or the application reads
    // no settings from the per-user folder.
    static constexpr const char* appFolder = "corvale_app_test";
    testsupport::AppFolders folders_{appFolder};
};

// Counts its updates and ends the loop after a few.
class TestApp : public Application {
public:
    TestApp() : Application(810, 450, false, "corvale test", {}, "corvale_app_test") {}
    void onUpdate(Time t) override {
        ++updates;
        deltas.push_back(t.delta);
        // The quit is posted only when the count equals quitAfter, so -1 or 1000000 never posts
        // it.
        if (updates == quitAfter) {
            SDL_Event quit{};
            quit.type = SDL_QUIT;
            sdl.SDL_PushEvent(&quit);
        }
    }
    void onTimer(std::int32_t id, std::int32_t code) override { timers.push_back({id, code}); }
    int updates = 0;
    int quitAfter = 3;
    std::vector<double> deltas;
    std::vector<std::pair<std::int32_t, std::int32_t>> timers;
};

// Splits on '\n' without keeping it: "a\nb\n" gives {"a", "b"}, "a\n\nb" gives {"a", "", "b"}, and
// text after the last newline is a line of its own; an empty log gives none.
std::vector<std::string> linesOf(const std::string& log) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < log.size()) {
        // When no newline is left, end is npos and substr takes the rest of the log; start then
        // jumps to the end to stop the loop.
        const std::size_t end = log.find('\n', start);
        lines.push_back(log.substr(start, end - start));
        start = end == std::string::npos ? log.size() : end + 1;
    }
    return lines;
}

TEST_F(ApplicationTest, StartsRunsAndShutsDownInOrder) {
    userSettings("window.title: \"from settings\"; maxTimersCount: 0; updatesPerSecond: auto;");
    testsupport::ScopedLogCapture log;
    auto* app = new TestApp();
    const std::vector<std::string> startUp = linesOf(log.take());
    // The start-up lines in their order.
    const char* expected[] = {
        "[Info] Corvale 1.1.0",
        "[Info] CPU architecture: ",
        "[Info] VFS: mount ",
        "[Info] SDL version: ",
        "[Warning] Wintab library is not found",
        "[Info] SDL_Image version: ",
        "[Info] Number of displays: ",
        "[Info] Window size: 810x450",
        "[Info] Window drawable size: 810x450",
        "[Info] Pixel ratio: 1",
        "[Info] OpenGL version: ",
        "[Info] Back buffer format: 8 8 8 ",
        "[Info] GL_ARB_texture_compression_bptc: ",
        "[Info] GL_MAX_SUBROUTINES: ",
        "[Info] Display refresh rate: ",
        "[Info] Updates per second: ",
        "[Info] Maximum timers count: 1024",
        "[Info] FreeType version: ",
        "[Info] Output color profile: Gamma22",
        "[Info] Shader cache enabled: false",
    };
    // Each expected prefix is searched from the last match onward, so the lines must appear in
    // this order; a missing one leaves at at the end and every later one is reported too.
    std::size_t at = 0;
    for (const char* line : expected) {
        while (at < startUp.size() && !startUp[at].starts_with(line)) ++at;
        EXPECT_LT(at, startUp.size()) << "missing or out of order: " << line;
    }
    for (const std::string& line : startUp) {
        EXPECT_FALSE(line.starts_with("[Error]")) << line;
    }
    EXPECT_EQ(app->title, "from settings");
    // The setting updatesPerSecond: auto makes the update rate the display's refresh rate.
    EXPECT_EQ(app->updatesPerSecond, app->refreshRate);

    // The OpenGL state the start-up leaves.
    const GLenum on[] = {GL_SCISSOR_TEST, GL_DEPTH_TEST, GL_POLYGON_OFFSET_FILL, GL_TEXTURE_CUBE_MAP_SEAMLESS,
                         GL_LINE_SMOOTH};
    for (GLenum cap : on) EXPECT_TRUE(gl.glIsEnabled(cap)) << cap;
    EXPECT_FALSE(gl.glIsEnabled(GL_CULL_FACE));
    GLint value = 0;
    gl.glGetIntegerv(GL_CULL_FACE_MODE, &value);
    EXPECT_EQ(value, GL_BACK);
    gl.glGetIntegerv(GL_DEPTH_FUNC, &value);
    EXPECT_EQ(value, GL_LESS);
    gl.glGetIntegerv(GL_PACK_ALIGNMENT, &value);
    EXPECT_EQ(value, 1);
    gl.glGetIntegerv(GL_UNPACK_ALIGNMENT, &value);
    EXPECT_EQ(value, 4);
    EXPECT_EQ(gl.glGetError(), GLenum{GL_NO_ERROR});

    // A timer fires into the next update; a quit ends the loop after its pass.
    app->quitAfter = 1000000;
    // A nonzero result is the timer's id; the timer fires once after 0.001 seconds with code 42,
    // and afterwards no timer is left.
    ASSERT_NE(app->addTimer(0.001, 42, false), 0);
    ::testsupport::waitUntil([&] { return !app->timers.empty(); }, [&] {
        app->events->updateTimer();
        app->update({1.0 / 60, 0.0});
    });
    ASSERT_EQ(app->timers.size(), 1u);
    EXPECT_EQ(app->timers[0].second, 42);
    EXPECT_EQ(app->timerCount(), 0u);
    app->addTimer(0.01, 7, true);  // still armed at the end: stopped before the event manager goes

    app->updates = 0;
    app->quitAfter = 3;
    app->run();
    // The quit posted in update 3 is read in update 4, which ends the loop after its pass.
    EXPECT_EQ(app->updates, 4);
    // Every update of run gets the same fixed step, 1 / updatesPerSecond, compared exactly.
    for (double delta : app->deltas) EXPECT_EQ(delta, 1.0 / app->updatesPerSecond);
    log.take();
    delete app;
    const std::vector<std::string> shutDown = linesOf(log.take());
    ASSERT_FALSE(shutDown.empty());
    EXPECT_EQ(shutDown.back(), "[Info] Exit Corvale application");
}

TEST_F(ApplicationTest, UserCommandMinusOneEndsTheLoop) {
    testsupport::ScopedLogCapture log;
    TestApp app;
    app.quitAfter = -1;
    // quitAfter = -1 keeps TestApp from posting its own quit, so only the user command -1 can end
    // the loop, after one update.
    app.postUserCommand(-1, nullptr);
    app.run();
    EXPECT_EQ(app.updates, 1);
}

TEST_F(ApplicationTest, ScreenshotsAreNumberedAndNeverOverwrite) {
    testsupport::ScopedLogCapture log;
    TestApp app;
    // An existing shot0.png makes the numbering skip 0, and its content must survive.
    std::ofstream("shot0.png") << "not mine";
    // Top half red, bottom half blue.
    gl.glClearColor(0, 0, 1, 1);
    // The scissor test is on after start-up, so each clear only fills its rectangle; OpenGL rows
    // count from the bottom, so the lower half, 225 rows of 450, turns blue.
    gl.glScissor(0, 0, app.drawableWidth, app.drawableHeight / 2);
    gl.glClear(GL_COLOR_BUFFER_BIT);
    gl.glClearColor(1, 0, 0, 1);
    gl.glScissor(0, app.drawableHeight / 2, app.drawableWidth, app.drawableHeight - app.drawableHeight / 2);
    gl.glClear(GL_COLOR_BUFFER_BIT);
    app.takeScreenshot("shot");
    app.takeScreenshot("shot");
    EXPECT_TRUE(fs::exists("shot1.png"));
    EXPECT_TRUE(fs::exists("shot2.png"));
    std::ifstream mine("shot0.png");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(mine), {}), "not mine");

    ostrel::StdFileSystem disk;
    ostrel::InputStream* in = disk.openForInput("shot1.png");
    ASSERT_NE(in, nullptr);
    ostrel::ImageFactory factory;
    auto [image, error] = ostrel::png::loadPNG(*in, factory);
    ostrel::memory::Delete(in);
    ASSERT_NE(image, nullptr) << error;
    EXPECT_EQ(image->width(), unsigned(app.drawableWidth));
    EXPECT_EQ(image->height(), unsigned(app.drawableHeight));
    EXPECT_EQ(image->channels(), 3u);
    const std::uint8_t* top = image->data().data();
    // A red first row and a blue last row show that the file stores the window top row first.
    const std::uint8_t* bottom = top + (image->height() - 1) * image->width() * 3;
    EXPECT_EQ((std::array<int, 3>{top[0], top[1], top[2]}), (std::array<int, 3>{255, 0, 0}));
    EXPECT_EQ((std::array<int, 3>{bottom[0], bottom[1], bottom[2]}), (std::array<int, 3>{0, 0, 255}));

    // A name leading out of the working folder is refused with an error and writes nothing.
    app.takeScreenshot("../outside");
    EXPECT_NE(log.take().find("[Error] Screenshot name \"../outside\""), std::string::npos);
    EXPECT_FALSE(fs::exists("../outside0.png"));
}

// Makes a file appear under a name just after the screenshot has checked it.
class RacingApp : public TestApp {
public:
    // Reports whether the file exists and then creates it, so the file appears between the
    // screenshot's check and its write.
    bool fileExists(std::string_view path) override {
        const bool found = TestApp::fileExists(path);
        if (path == appears) std::ofstream(appears) << "not mine";
        return found;
    }
    std::string appears;
};

TEST_F(ApplicationTest, AScreenshotNeitherFollowsALinkNorWritesOverAFileThatAppears) {
    testsupport::ScopedLogCapture log;
    RacingApp app;
    fs::create_directory("../outside");
    // shot0.png is a link to a file that does not exist, so a write that followed it would create
    // a file outside the working folder.
    fs::create_symlink("../outside/written.png", "shot0.png");
    app.appears = "shot1.png";
    app.takeScreenshot("shot");
    EXPECT_FALSE(fs::exists("../outside/written.png"));
    EXPECT_TRUE(fs::is_symlink("shot0.png"));
    std::ifstream appeared("shot1.png");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(appeared), {}), "not mine");
    std::ifstream written("shot2.png", std::ios::binary);
    std::string signature(4, '\0');
    written.read(signature.data(), 4);
    EXPECT_EQ(signature, "\x89PNG");
    EXPECT_EQ(log.take().find("[Error]"), std::string::npos);

    // A folder that cannot take the file: one error, no endless search.
    app.takeScreenshot("no/such/folder/shot");
    EXPECT_NE(log.take().find("[Error] Cannot write screenshot no/such/folder/shot3.png"), std::string::npos);
}

TEST_F(ApplicationTest, ServicesOnTheWindow) {
    testsupport::ScopedLogCapture log;
    TestApp app;
    EXPECT_EQ(app.openFile("no/such/file"), nullptr);
    EXPECT_EQ(log.take().find("[Error] no/such/file is not found\n") != std::string::npos, true);
    // A cursor whose image cannot be read is still returned, with a null SDL cursor.
    Cursor* cursor = app.loadCursor("no/such/cursor.png", 0, 0);
    ASSERT_NE(cursor, nullptr);
    EXPECT_EQ(cursor->cursor, nullptr);
    SDL_Cursor* const arrow = app.systemCursors[0];
    app.replaceSystemCursor(0, cursor);  // a cursor without an image is ignored
    EXPECT_EQ(app.systemCursors[0], arrow);
    // The cadencer takes the display's rate as its frequency.
    app.cadencer->setFrequency(1);
    const std::uint32_t rate = app.matchUpdateRateToDisplay(60);
    EXPECT_EQ(rate, app.displayRefreshRate(60));
    EXPECT_NE(rate, 1u);
    EXPECT_EQ(app.cadencer->step(), 1.0 / rate);
    // 0x7FFF is no capability, so OpenGL records GL_INVALID_ENUM (1280); checkGLError reads and
    // clears it, as the last check shows.
    gl.glEnable(0x7FFF);  // an OpenGL error, reported by name
    app.checkGLError();
    // The report is written at Debug level, so it reaches the log only once minimumLevel is
    // lowered to 1.
    logger::minimumLevel = 1;
    gl.glEnable(0x7FFF);
    app.checkGLError();
    EXPECT_NE(log.take().find("[Debug] OpenGL error 1280: GL_INVALID_ENUM"), std::string::npos);
    EXPECT_EQ(gl.glGetError(), GLenum{GL_NO_ERROR});
}

TEST_F(ApplicationTest, CursorsBecomeCurrentAndAReplacedSystemCursorComesBack) {
    testsupport::ScopedLogCapture log;
    TestApp app;
    // A cursor as an image would give, made from a system shape.
    Cursor* cursor = ostrel::memory::New<Cursor>(nullptr, 0, 0, &app);
    cursor->cursor = sdl.SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_HAND);
    // Video drivers without cursor support return null here, and the test is skipped.
    if (cursor->cursor == nullptr || app.systemCursors[1] == nullptr)
        GTEST_SKIP() << "this video driver has no cursors";
    // Shapes 0 to 11 become current; other numbers change nothing.
    app.setSystemCursor(3);
    EXPECT_EQ(sdl.SDL_GetCursor(), app.systemCursors[3]);
    for (int index : {12, -1}) {
        app.setSystemCursor(index);
        EXPECT_EQ(sdl.SDL_GetCursor(), app.systemCursors[3]) << index;
    }
    // A cursor whose image could not be read is never made current.
    app.setCursor(app.loadCursor("no/such/cursor.png", 0, 0));
    EXPECT_EQ(sdl.SDL_GetCursor(), app.systemCursors[3]);
    app.setCursor(cursor);
    EXPECT_EQ(sdl.SDL_GetCursor(), cursor->cursor);

    SDL_Cursor* const arrow = app.systemCursors[0];
    app.setSystemCursor(1);
    // Replacing slot 0 makes the replacement current; later shape changes use the slots as they
    // now stand.
    app.replaceSystemCursor(0, cursor);
    EXPECT_EQ(sdl.SDL_GetCursor(), cursor->cursor);
    app.setSystemCursor(1);
    EXPECT_EQ(sdl.SDL_GetCursor(), app.systemCursors[1]);
    app.setSystemCursor(0);
    EXPECT_EQ(sdl.SDL_GetCursor(), cursor->cursor);

    // Deleting the cursor gives the slot back its own.
    app.deleteOwnedObject(cursor);
    EXPECT_EQ(app.systemCursors[0], arrow);
    app.setSystemCursor(0);
    EXPECT_EQ(sdl.SDL_GetCursor(), arrow);
}

TEST_F(ApplicationTest, DebugMessagesAreLoggedAtDebugUntilTheLastObjectIsReleased) {
    userSettings("gl.debugOutput: 1; log.level: debug;");
    testsupport::ScopedLogCapture log;
    auto* app = new TestApp();
    // Inserts a medium-severity application message into the OpenGL debug output, which the
    // application logs at Debug.
    const auto insert = [](const char* text) {
        gl.glDebugMessageInsert(GL_DEBUG_SOURCE_APPLICATION, GL_DEBUG_TYPE_OTHER, 1, GL_DEBUG_SEVERITY_MEDIUM,
                                -1, text);
    };
    log.take();
    insert("medium message");
    app->update({1.0 / 60, 0.0});  // written by the next update, and the program goes on
    EXPECT_NE(log.take().find("[Debug] medium message\n"), std::string::npos);

    // Released after the event manager: its message still reaches the log.
    struct Late : ostrel::Owner {
        std::function<void()> atRelease;
        explicit Late(ostrel::Owner* owner) : Owner(owner) {}
        ~Late() override { atRelease(); }
    };
    // (Taken at once: the shutdown frees the logger's buffer later.)
    std::string late;
    ostrel::memory::New<Late>(app)->atRelease = [&] {
        insert("late message");
        late = log.take();
    };
    delete app;
    EXPECT_NE(late.find("[Debug] late message\n"), std::string::npos) << late;
}

TEST_F(ApplicationTest, MissingSdlLibraryIsFatal) {
    // The SDL library path points to a file that does not exist, which must end the program with a
    // fatal error.
    userSettings("SDL2.path: \"/nonexistent/libSDL2.so\";");
    const std::string log = testsupport::fatalLogOf([] { TestApp app; });
    EXPECT_NE(log.find("[Fatal error] Error: SDL library is not found. Please, install SDL 2.30 or higher"),
              std::string::npos)
        << log;
}

TEST_F(ApplicationTest, NoOpenGl43IsFatal) {
    // The OpenGL version forced to 4.1 either fails at context creation or fails the 4.3 check;
    // the test accepts both messages.
    folders_.environment().set("MESA_GL_VERSION_OVERRIDE", "4.1");
    const std::string log = testsupport::fatalLogOf([] { TestApp app; });
    const bool noContext = log.find("[Fatal error] Failed to create OpenGL context: ") != std::string::npos;
    const bool tooOld = log.find("[Fatal error] Corvale requires OpenGL 4.3") != std::string::npos;
    EXPECT_TRUE(noContext || tooOld) << log;
}

TEST_F(ApplicationTest, HighSeverityDebugMessageEndsTheProcess) {
    // With debug output on, a high-severity message must end the process with a fatal error naming
    // the message.
    userSettings("gl.debugOutput: 1;");
    const std::string log = testsupport::fatalLogOf([] {
        TestApp app;
        gl.glDebugMessageInsert(GL_DEBUG_SOURCE_APPLICATION, GL_DEBUG_TYPE_ERROR, 1, GL_DEBUG_SEVERITY_HIGH,
                                -1, "severe");
    });
    EXPECT_NE(log.find("[Fatal error] severe"), std::string::npos) << log;
}

}  // namespace
}  // namespace corvale
