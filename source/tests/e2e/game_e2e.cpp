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

// Tile values of one board, grid[x][y] (x column from the left, y row from the top).
using Grid = std::array<std::array<int, 4>, 4>;
enum Direction { left, right };

int tiles(const Grid& grid) {
    int count = 0;
    for (const auto& column : grid) count += int(std::ranges::count_if(column, [](int v) { return v != 0; }));
    return count;
}

// The board after a move towards column 0 (left) or column 3 (right), before
// its new tile: each row's tiles pushed to that wall, two equal neighbours
// merged into one of their sum, each tile merging at most once in a move.
Grid slid(const Grid& grid, Direction direction, int& merges) {
    Grid out{};
    for (int y = 0; y < 4; ++y) {
        // The row from the wall outwards.
        const auto column = [direction](int i) { return direction == left ? i : 3 - i; };
        std::array<int, 4> line{};
        int k = 0;
        bool mergeable = false;
        for (int i = 0; i < 4; ++i) {
            const int value = grid[column(i)][y];
            if (value == 0) continue;
            if (mergeable && line[k - 1] == value) {
                line[k - 1] *= 2;
                ++merges;
                mergeable = false;
            } else {
                line[k++] = value;
                mergeable = true;
            }
        }
        for (int i = 0; i < 4; ++i) out[column(i)][y] = line[i];
    }
    return out;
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

    // Waits until the game draws its scene (the background colour in a corner);
    // fails the test, saying so, when the wait ends without it.
    void firstFrame(Picture& picture) {
        const bool shown = ::testsupport::waitUntil(
            [&] {
                picture = capture();
                return picture.pixels.size() && near(picture.at(2, 2), background);
            },
            [] { std::this_thread::sleep_for(50ms); });
        ASSERT_TRUE(shown) << "waited " << ::testsupport::generousWait.count()
                           << " s for the first frame (the background colour at (2, 2)); it did not come";
    }

    // Waits for a picture that shows what `wanted` asks, with every tile of both
    // boards on its cell, and stays the same over three captures 150 ms apart:
    // the key presses before it have been handled and their slides and new tiles
    // drawn, however slowly the game runs. (A game held still by a busy machine in
    // the middle of a slide shows a tile across a gap.) Fails the test, naming
    // `what`, when the wait ends without such a picture.
    template <typename Wanted>
    void settled(const char* what, Wanted wanted, Picture& picture) {
        picture = capture();
        int still = 0;
        const bool shown = ::testsupport::waitUntil(
            [&] { return wanted(picture) && atRest(picture) && still >= 2; },
            [&] {
                std::this_thread::sleep_for(150ms);
                Picture next = capture();
                still = next.pixels == picture.pixels ? still + 1 : 0;
                picture = std::move(next);
            });
        ASSERT_TRUE(shown) << "waited " << ::testsupport::generousWait.count()
                           << " s for a still picture, every tile on its cell, of " << what
                           << "; it did not come";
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

    static Rgb cellColor(const Picture& picture, int boardIndex, int x, int y) {
        return picture.at((boardIndex == 0 ? 10 : 419) + 100 * x, 11 + 100 * y);
    }

    static int countTiles(const Picture& picture, int boardIndex, Rgb color) {
        int count = 0;
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x) count += near(cellColor(picture, boardIndex, x, y), color);
        return count;
    }

    // The tile values of one board, read from the cells' colours (0 for an empty
    // cell); fails the test when a cell shows no tile's colour.
    static void readBoard(const Picture& picture, int boardIndex, Grid& grid) {
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x) {
                const Rgb color = cellColor(picture, boardIndex, x, y);
                const auto found = std::ranges::find_if(tileColors, [&](Rgb tile) { return near(color, tile); });
                ASSERT_NE(found, tileColors.end())
                    << "board " << boardIndex << ", cell (" << x << ", " << y << ") shows " << color;
                const auto power = found - tileColors.begin();
                grid[x][y] = power == 0 ? 0 : 1 << power;
            }
    }

    // Plays one move on a board: the key that moves its tiles (of the two
    // given), then the picture after it. What the board then shows must be the
    // tiles before, slid and merged, and one new tile of 2 or 4 on a cell the
    // move left empty: as many tiles as before, less the merges, plus one.
    void playMove(int boardIndex, const Picture& before, Picture& after) {
        Grid grid{};
        ASSERT_NO_FATAL_FAILURE(readBoard(before, boardIndex, grid));
        const Grid shownBefore = grid;
        int merges = 0;
        const char* pressed = nullptr;
        for (const auto& [name, direction] : boardIndex == 0 ? std::array{std::pair{"a", left}, std::pair{"d", right}}
                                                             : std::array{std::pair{"Left", left},
                                                                          std::pair{"Right", right}}) {
            merges = 0;
            grid = slid(shownBefore, direction, merges);
            if (grid != shownBefore) {
                pressed = name;
                break;
            }
        }
        ASSERT_NE(pressed, nullptr) << "neither way moves board " << boardIndex;
        key(pressed);
        ASSERT_NO_FATAL_FAILURE(settled(
            "the board after its move",
            [&](const Picture& picture) { return picture.board(boardIndex) != before.board(boardIndex); },
            after));
        Grid shown{};
        ASSERT_NO_FATAL_FAILURE(readBoard(after, boardIndex, shown));
        const int tilesBefore = tiles(shownBefore);
        EXPECT_EQ(tiles(shown), tilesBefore - merges + 1)
            << "after " << pressed << ": " << tilesBefore << " tiles, " << merges << " merges, and one new tile";
        int added = 0;
        for (int x = 0; x < 4; ++x)
            for (int y = 0; y < 4; ++y) {
                SCOPED_TRACE("after " + std::string(pressed) + ", cell (" + std::to_string(x) + ", " +
                             std::to_string(y) + ")");
                if (grid[x][y] != 0) {
                    EXPECT_EQ(shown[x][y], grid[x][y]);
                } else if (shown[x][y] != 0) {
                    ++added;
                    EXPECT_TRUE(shown[x][y] == 2 || shown[x][y] == 4) << shown[x][y];
                }
            }
        EXPECT_EQ(added, 1) << "new tiles after " << pressed;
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
    Picture first;
    ASSERT_NO_FATAL_FAILURE(settled(
        "the first frame",
        [](const Picture& picture) { return picture.pixels.size() && near(picture.at(2, 2), background); },
        first));
    for (auto [x, y] : {std::pair{2, 2}, {404, 200}, {807, 2}, {406, 200}})
        EXPECT_PRED2(near, first.at(x, y), background) << x << ", " << y;
    for (int board = 0; board < 2; ++board) {
        EXPECT_EQ(countTiles(first, board, tile2), 2) << "board " << board;
        EXPECT_EQ(countTiles(first, board, emptyCell), 14) << "board " << board;
    }

    // Left board (a, d), then right board (arrows): each move changes its own
    // board only.
    Picture afterLeft;
    ASSERT_NO_FATAL_FAILURE(playMove(0, first, afterLeft));
    EXPECT_EQ(afterLeft.board(1), first.board(1));
    Picture afterRight;
    ASSERT_NO_FATAL_FAILURE(playMove(1, afterLeft, afterRight));
    EXPECT_EQ(afterRight.board(0), afterLeft.board(0));

    closeWindow();
    expectCleanExit();
}

TEST_F(GameE2ETest, ClosingTheWindowMidSlideEndsTheProgramCleanly) {
    Picture first;
    ASSERT_NO_FATAL_FAILURE(firstFrame(first));
    key("a d");
    closeWindow();
    expectCleanExit();
}

TEST_F(GameE2ETest, ClosingTheWindowWhileItLoadsEndsTheProgramCleanly) {
    closeWindow();
    expectCleanExit();
}

}  // namespace
