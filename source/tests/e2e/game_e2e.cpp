// The real duomerge program on an X display of its own (the test runs under
// xvfb-run, without a window manager): started from its run folder, driven with
// xdotool key presses, checked on pictures read back from the display, and closed
// the way a window manager closes a window (WM_DELETE_WINDOW), after which it must
// end with exit code 0 and no sanitizer report.
//
// DUOMERGE_BINARY names the program; the current directory is its run folder.
// DUOMERGE_PRELOAD, when set, is the game's LD_PRELOAD (libraries that must stay
// loaded until the leak checker has looked at their memory).
//
// Each game gets an empty per-user folder of its own (APPDATA): the engine reads
// settings from that folder and mounts it over the run folder, so what the user
// running the tests keeps in theirs must not decide them.

#include "../screen_colors.h"
#include "../../../ostrel/tests/support/deadline.h"
#include "../../../ostrel/tests/support/temp_directory.h"

#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr int windowWidth = 810;
constexpr int windowHeight = 450;

using namespace duomerge::screen;

// The window's pixels, row 0 at the top.
struct Picture {
    std::vector<Rgb> pixels;
    Rgb at(int x, int y) const { return pixels[std::size_t(y) * windowWidth + std::size_t(x)]; }
    // The pixels of one board's square (cells and gaps), to tell whether it changed.
    std::vector<Rgb> board(int index) const {
        std::vector<Rgb> region;
        const int x0 = index == 0 ? 0 : 409;
        for (int y = 1; y < 401; ++y)
            for (int x = x0; x < x0 + 400; ++x) region.push_back(at(x, y));
        return region;
    }
};

// Runs a command line through the shell and returns its standard output.
std::string run(const std::string& command) {
    std::string output;
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    if (!pipe) return output;
    std::array<char, 256> chunk{};
    while (std::fgets(chunk.data(), int(chunk.size()), pipe.get()) != nullptr) output += chunk.data();
    return output;
}

class GameProcess {
public:
    GameProcess() {
        logPath_ = fs::temp_directory_path() / ("duomerge_e2e_" + std::to_string(getpid()) + ".log");
        const char* binary = std::getenv("DUOMERGE_BINARY");
        if (binary == nullptr) return;
        // The system's D-Bus library keeps one block that SDL cannot free; the
        // game's own memory is still checked.
        suppressions_ = fs::temp_directory_path() / ("duomerge_e2e_" + std::to_string(getpid()) + ".supp");
        std::ofstream(suppressions_) << "leak:libdbus-1.so\n";
        // This process's variables but for the video driver, left to SDL, and those
        // set below: of two variables of one name the game would see the first.
        const char* const replaced[] = {"SDL_VIDEODRIVER=",        "LD_PRELOAD=",      "LSAN_OPTIONS=",
                                        "CORVALE_NO_MESSAGE_BOX=", "SDL_AUDIODRIVER=", "APPDATA="};
        std::vector<std::string> environment;
        for (char** variable = environ; *variable != nullptr; ++variable) {
            const std::string text = *variable;
            if (std::ranges::none_of(replaced, [&](const char* name) { return text.starts_with(name); }))
                environment.push_back(text);
        }
        if (const char* preload = std::getenv("DUOMERGE_PRELOAD"))
            environment.push_back(std::string("LD_PRELOAD=") + preload);
        environment.push_back("LSAN_OPTIONS=suppressions=" + suppressions_.string() +
                              ":print_suppressions=0");
        environment.push_back("CORVALE_NO_MESSAGE_BOX=1");
        environment.push_back("SDL_AUDIODRIVER=dummy");
        environment.push_back("APPDATA=" + userFolder_.path().string());
        std::vector<char*> envp;
        for (std::string& text : environment) envp.push_back(text.data());
        envp.push_back(nullptr);
        std::string program = binary;
        char* argv[] = {program.data(), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, logPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv, envp.data()) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~GameProcess() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        std::error_code ignored;
        fs::remove(logPath_, ignored);
        fs::remove(suppressions_, ignored);
    }
    GameProcess(const GameProcess&) = delete;
    GameProcess& operator=(const GameProcess&) = delete;

    bool started() const { return pid_ > 0; }

    // The exit code once the process has ended, at most after the timeout.
    std::optional<int> wait(std::chrono::milliseconds timeout) {
        std::optional<int> code;
        ::testsupport::waitUntil(
            [&] {
                int status = 0;
                if (waitpid(pid_, &status, WNOHANG) != pid_) return false;
                pid_ = -1;
                code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
                return true;
            },
            [] { std::this_thread::sleep_for(20ms); }, timeout);
        return code;
    }

    std::string log() const {
        std::ifstream in(logPath_);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

private:
    pid_t pid_ = -1;
    fs::path logPath_;
    fs::path suppressions_;
    ::testsupport::TempDirectory userFolder_;
};

// The display named by DISPLAY, waited for: a server that is starting or resetting
// refuses connections for a moment, which is not a failure of the game.
Display* openDisplay() {
    Display* display = nullptr;
    ::testsupport::waitUntil(
        [&] { return (display = XOpenDisplay(nullptr)) != nullptr || std::getenv("DISPLAY") == nullptr; },
        [] { std::this_thread::sleep_for(100ms); });
    return display;
}

class GameE2ETest : public ::testing::Test {
protected:
    void SetUp() override {
        display_ = openDisplay();
        ASSERT_NE(display_, nullptr) << "no X display (run under xvfb-run)";
        ASSERT_NE(std::getenv("DUOMERGE_BINARY"), nullptr);
        game_ = std::make_unique<GameProcess>();
        ASSERT_TRUE(game_->started());
        const std::string found = run("timeout " + std::to_string(::testsupport::generousWait.count()) +
                                      " xdotool search --sync --onlyvisible --name '^Duomerge$'");
        window_ = Window(std::strtoul(found.c_str(), nullptr, 10));
        ASSERT_NE(window_, Window(0)) << game_->log();
        run("xdotool windowfocus --sync " + std::to_string(window_));
    }
    void TearDown() override {
        game_.reset();
        if (display_ != nullptr) XCloseDisplay(display_);
    }

    // The window's pixels as the display shows them.
    Picture capture() {
        Picture picture;
        XWindowAttributes attributes{};
        XGetWindowAttributes(display_, window_, &attributes);
        int x = 0;
        int y = 0;
        Window child = 0;
        XTranslateCoordinates(display_, window_, attributes.root, 0, 0, &x, &y, &child);
        XImage* image =
            XGetImage(display_, attributes.root, x, y, windowWidth, windowHeight, AllPlanes, ZPixmap);
        if (image == nullptr) return picture;
        picture.pixels.reserve(std::size_t(windowWidth) * windowHeight);
        for (int row = 0; row < windowHeight; ++row)
            for (int column = 0; column < windowWidth; ++column) {
                const unsigned long value = XGetPixel(image, column, row);
                picture.pixels.push_back({int((value & image->red_mask) >> 16),
                                          int((value & image->green_mask) >> 8),
                                          int(value & image->blue_mask)});
            }
        XDestroyImage(image);
        return picture;
    }

    // Waits until the game draws its scene (the background colour in a corner).
    Picture firstFrame() {
        Picture picture;
        ::testsupport::waitUntil(
            [&] {
                picture = capture();
                return picture.pixels.size() && near(picture.at(2, 2), background);
            },
            [] { std::this_thread::sleep_for(50ms); });
        return picture;
    }

    // Waits for a picture that shows what `wanted` asks, with every tile of both
    // boards on its cell, and stays the same over three captures 150 ms apart:
    // the key presses before it have been handled and their slides and new tiles
    // drawn, however slowly the game runs. (A game held still by a busy machine in
    // the middle of a slide shows a tile across a gap.)
    template <typename Wanted>
    Picture settled(Wanted wanted) {
        Picture picture = capture();
        int still = 0;
        ::testsupport::waitUntil([&] { return wanted(picture) && atRest(picture) && still >= 2; }, [&] {
            std::this_thread::sleep_for(150ms);
            Picture next = capture();
            still = next.pixels == picture.pixels ? still + 1 : 0;
            picture = std::move(next);
        });
        return picture;
    }

    void key(const char* name) { run(std::string("xdotool key ") + name); }

    // What a window manager sends when the user closes the window.
    void closeWindow() {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window_;
        event.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = long(XInternAtom(display_, "WM_DELETE_WINDOW", False));
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent(display_, window_, False, NoEventMask, &event);
        XFlush(display_);
    }

    void expectCleanExit() {
        const std::optional<int> code = game_->wait(::testsupport::generousWait);
        const std::string log = game_->log();
        ASSERT_TRUE(code.has_value()) << "still running after the window closed\n" << log;
        EXPECT_EQ(*code, 0) << log;
        for (const char* report : {"ERROR: AddressSanitizer", "ERROR: LeakSanitizer",
                                   "runtime error:", "[Error]", "[Fatal error]", "X Error"})
            EXPECT_EQ(log.find(report), std::string::npos) << report << "\n" << log;
    }

    // No tile lies across the gaps between the cells of either board: a tile
    // stands on the cell whose centre is 100 px from its neighbours' and covers
    // 90 px of it, and a sliding tile covers the gap it crosses.
    static bool atRest(const Picture& picture) {
        if (picture.pixels.empty()) return false;
        for (const int x0 : {0, 409})
            for (int gap = 1; gap < 4; ++gap)
                for (int cell = 0; cell < 4; ++cell)
                    if (!near(picture.at(x0 + 100 * gap, 51 + 100 * cell), background) ||
                        !near(picture.at(x0 + 50 + 100 * cell, 1 + 100 * gap), background))
                        return false;
        return true;
    }

    static int countTiles(const Picture& picture, int boardIndex, Rgb color) {
        int count = 0;
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
                count += near(picture.at((boardIndex == 0 ? 10 : 419) + 100 * x, 11 + 100 * y), color);
        return count;
    }

    Display* display_ = nullptr;
    Window window_ = 0;
    std::unique_ptr<GameProcess> game_;
};

TEST_F(GameE2ETest, FirstFrameShowsBothBoardsAndMovesChangeThem) {
    XWindowAttributes attributes{};
    XGetWindowAttributes(display_, window_, &attributes);
    EXPECT_EQ(attributes.width, windowWidth);
    EXPECT_EQ(attributes.height, windowHeight);

    // The scene's first frames may still be filling the boards in: wait for a still one.
    const Picture first = settled(
        [](const Picture& picture) { return picture.pixels.size() && near(picture.at(2, 2), background); });
    ASSERT_FALSE(first.pixels.empty());
    for (auto [x, y] : {std::pair{2, 2}, {404, 200}, {807, 2}, {406, 200}})
        EXPECT_PRED2(near, first.at(x, y), background) << x << ", " << y;
    for (int board = 0; board < 2; ++board) {
        EXPECT_EQ(countTiles(first, board, tile2), 2) << "board " << board;
        EXPECT_EQ(countTiles(first, board, emptyCell), 14) << "board " << board;
    }

    // Left board: a then d; whichever way the two tiles lie, one of them moves it.
    key("a");
    std::this_thread::sleep_for(300ms);
    key("d");
    const Picture afterLeft =
        settled([&](const Picture& picture) { return picture.board(0) != first.board(0); });
    EXPECT_NE(afterLeft.board(0), first.board(0));
    EXPECT_EQ(afterLeft.board(1), first.board(1));
    // At least the moved tile and the new one (merged values of 8 or more may show).
    EXPECT_LE(countTiles(afterLeft, 0, emptyCell), 14);

    key("Left");
    std::this_thread::sleep_for(300ms);
    key("Right");
    const Picture afterRight =
        settled([&](const Picture& picture) { return picture.board(1) != afterLeft.board(1); });
    EXPECT_NE(afterRight.board(1), first.board(1));
    EXPECT_EQ(afterRight.board(0), afterLeft.board(0));

    closeWindow();
    expectCleanExit();
}

TEST_F(GameE2ETest, ClosingTheWindowMidSlideEndsTheProgramCleanly) {
    firstFrame();
    key("a d");
    closeWindow();
    expectCleanExit();
}

TEST_F(GameE2ETest, ClosingTheWindowWhileItLoadsEndsTheProgramCleanly) {
    closeWindow();
    expectCleanExit();
}

}  // namespace
