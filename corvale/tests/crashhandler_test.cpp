/*
 * Death tests for the crash handler: each case runs its code through testsupport::fatalLogOf, and
 * the result is compared with the whole log file expected after the program has ended. The cases
 * check four things. exitWithError logs a "[Fatal error]" line and then shows a message box unless
 * the environment variable or a null box function prevents it. Faults, raised signals, exceptions
 * leaving noexcept functions and std::terminate end in a single fatal report that obeys
 * logger::levelTags and logger::minimumLevel. Lines already written to standard output survive a
 * fault. Settings such as the box function, the environment and the logger switches are made
 * inside the dying code, before the call that ends it.
 */
#include <corvale/core/crashhandler.h>

#include <corvale/core/logger.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>

#include <fcntl.h>
#include <unistd.h>

#include "support/logcapture.h"

using namespace corvale;

// An empty message writes nothing to the log, while any other message produces one tagged line.
// Running each case under both death-test styles shows the line reaches the file either way.
TEST(CrashHandlerDeathTest, LogsTheMessageFlushesAndExitsWithCodeOne) {
    struct Case {
        const char* message;
        const char* logged;  // the whole log file afterwards
    };
    const Case cases[] = {
        {"the settings are broken", "[Fatal error] the settings are broken\n"},
        {"", ""},  // an empty message only ends the program
        {"and again", "[Fatal error] and again\n"},
    };
    // The log is caught in both of GoogleTest's styles: the threadsafe one runs
    // the child as the program started anew.
    const std::string style = GTEST_FLAG_GET(death_test_style);
    for (const char* childStyle : {"fast", "threadsafe"}) {
        SCOPED_TRACE(childStyle);
        GTEST_FLAG_SET(death_test_style, childStyle);
        for (const Case& c : cases)
            EXPECT_EQ(testsupport::fatalLogOf([&] { crashhandler::exitWithError(c.message); }), c.logged);
    }
    // Restores the style in force before the test, so later death tests run unchanged.
    GTEST_FLAG_SET(death_test_style, style);
}

namespace {

// A message box that leaves its trace in the log, after the fatal line.
void fakeMessageBox(const char* title, const char* message) {
    // Its line follows the fatal one, which shows the box comes after the message is logged, under
    // the title "Fatal error".
    logger::logInfo("box \"", title, "\": ", message);
}

}  // namespace

TEST(CrashHandlerDeathTest, MessageBoxUnlessTheEnvironmentTurnsItOff) {
    struct Case {
        const char* variable;  // CORVALE_NO_MESSAGE_BOX, null for unset
        crashhandler::MessageBoxFunction box;
        const char* message;
        const char* logged;
    };
    // Unset, "0" and "" leave the box on, while "1" and "yes" turn it off. A null box function
    // skips the box, and an empty message logs neither line.
    const Case cases[] = {
        {nullptr, &fakeMessageBox, "no window",
         "[Fatal error] no window\n[Info] box \"Fatal error\": no window\n"},
        {"0", &fakeMessageBox, "no window",
         "[Fatal error] no window\n[Info] box \"Fatal error\": no window\n"},
        {"", &fakeMessageBox, "no window",
         "[Fatal error] no window\n[Info] box \"Fatal error\": no window\n"},
        {"1", &fakeMessageBox, "no window", "[Fatal error] no window\n"},
        {"yes", &fakeMessageBox, "no window", "[Fatal error] no window\n"},
        {nullptr, nullptr, "no window", "[Fatal error] no window\n"},  // SDL not loaded yet
        {nullptr, &fakeMessageBox, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.variable ? c.variable : "unset") + " / " + c.message);
        EXPECT_EQ(testsupport::fatalLogOf([&] {
                      // The variable is set or cleared inside the dying code, so each case sees
                      // only its own setting.
                      if (c.variable)
                          setenv(crashhandler::noMessageBoxVariable, c.variable, 1);
                      else
                          unsetenv(crashhandler::noMessageBoxVariable);
                      crashhandler::setMessageBoxFunction(c.box);
                      crashhandler::exitWithError(c.message);
                  }),
                  c.logged);
    }
}

namespace {

// noinline and the sanitizer exclusions, together with the volatile pointer, keep the write
// through null in place so it faults at run time.
__attribute__((noinline, no_sanitize("address", "undefined"))) void writeThroughNull() {
    volatile int* volatile pointer = nullptr;
    *pointer = 1;
}

// The volatile operands keep the division by zero from being folded away, so it happens at run
// time.
__attribute__((noinline, no_sanitize("address", "undefined"))) void divideByZero() {
    volatile int dividend = 12345, zero = 0;
    volatile int quotient = dividend / zero;
    (void)quotient;
}

void throwFrom() {
    throw std::runtime_error("malformed number \"1.5x\"");
}

// An exception leaving a noexcept function calls std::terminate, and the report then carries the
// exception's what() text.
void escapeNoexcept() noexcept {
    throwFrom();
}

struct NotAnException {};
void throwOther() {
    throw NotAnException{};
}
// An exception whose type does not derive from std::exception is reported only as "unknown
// exception".
void escapeNoexceptOther() noexcept {
    throwOther();
}

}  // namespace

TEST(CrashHandlerDeathTest, FaultsAndUncaughtExceptionsTakeTheFatalRoad) {
    struct Case {
        const char* what;
        std::function<void()> crash;
        const char* fatalLine;
    };
    // Signals without a named entry, SIGILL and SIGABRT here, show as "unknown exception" with
    // their signal numbers 4 and 6 as the code.
    const Case cases[] = {
        {"null write", writeThroughNull,
         "[Fatal error] Unhandled exception: access violation (0xC0000005)\n"},
        {"division", divideByZero,
         "[Fatal error] Unhandled exception: integer division by zero (0xC0000094)\n"},
        {"trap", [] { std::raise(SIGTRAP); }, "[Fatal error] Unhandled exception: breakpoint (0x80000003)\n"},
        {"illegal instruction", [] { std::raise(SIGILL); },
         "[Fatal error] Unhandled exception: unknown exception (0x00000004)\n"},
        {"abort", [] { std::abort(); },
         "[Fatal error] Unhandled exception: unknown exception (0x00000006)\n"},
        {"exception", escapeNoexcept, "[Fatal error] Unhandled exception: malformed number \"1.5x\"\n"},
        {"other exception", escapeNoexceptOther, "[Fatal error] Unhandled exception: unknown exception\n"},
        {"terminate", [] { std::terminate(); }, "[Fatal error] Terminated without an active exception\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(testsupport::fatalLogOf([&] {
                      // "1" turns the box off, so the fake box's line never appears even though a
                      // box function is set.
                      setenv(crashhandler::noMessageBoxVariable, "1", 1);
                      crashhandler::setMessageBoxFunction(&fakeMessageBox);
                      crashhandler::installCrashHandler();
                      // The file opens with the first line; a fault report only
                      // writes to an open one.
                      logger::logInfo("started");
                      c.crash();
                  }),
                  std::string("[Info] started\n") + c.fatalLine);
    }
}

TEST(CrashHandlerDeathTest, FaultReportFollowsTheLoggerSwitches) {
    struct Case {
        bool levelTags;
        std::uint32_t minimumLevel;
        const char* logged;
    };
    // With tags off, both lines lose their prefix. A minimum level of 6 drops the fault report, so
    // fatal lines sit at a level below 6.
    const Case cases[] = {
        {false, 0, "started\nUnhandled exception: access violation (0xC0000005)\n"},
        {true, 6, "[Fatal error] started\n"},  // later fatal lines dropped
    };
    for (const Case& c : cases) {
        EXPECT_EQ(testsupport::fatalLogOf([&] {
                      crashhandler::installCrashHandler();
                      logger::levelTags = c.levelTags;
                      logger::logFatalError("started");
                      // The level is raised only after "started", so that first line still reaches
                      // the file.
                      logger::minimumLevel = c.minimumLevel;
                      writeThroughNull();
                  }),
                  c.logged);
    }
}

TEST(CrashHandlerDeathTest, LinesOnStandardOutputBeforeAFaultAreKept) {
    // Standard output into a file, where the C library would buffer whole blocks:
    // every line logged before the fault must be in the file afterwards.
    const auto path =
        std::filesystem::temp_directory_path() / ("corvale_stdout_" + testsupport::runId() + ".log");
    // Pending output is flushed before stdout is redirected, so only the child's own lines reach
    // the file. The empty pattern accepts any stderr, and only exit code 1 is checked.
    EXPECT_EXIT(
        {
            std::fflush(stdout);
            const int file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ::dup2(file, STDOUT_FILENO);
            logger::toStdout = true;
            logger::toFile = false;
            crashhandler::installCrashHandler();
            logger::logInfo("first");
            logger::logWarning("second");
            writeThroughNull();
        },
        ::testing::ExitedWithCode(1), "");
    // The file is read in the parent after the child has exited, then removed.
    std::ifstream in(path);
    std::stringstream content;
    content << in.rdbuf();
    std::filesystem::remove(path);
    EXPECT_EQ(content.str(),
              "[Info] first\n[Warning] second\n"
              "[Fatal error] Unhandled exception: access violation (0xC0000005)\n");
}
