#pragma once
// Log capture for tests: a fixture that catches the log lines in memory instead
// of standard output, and the log of a child process ended by the fatal exit.

#include <corvale/core/logger.h>

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>

namespace corvale::testsupport {

// Catches the log lines in memory instead of standard output while it lives.
class ScopedLogCapture {
public:
    ScopedLogCapture() {
        logger::toStdout = false;
        logger::toBuffer = true;
        logger::freeLogBuffer();
    }
    ~ScopedLogCapture() {
        logger::toBuffer = false;
        logger::toStdout = true;
        logger::freeLogBuffer();
    }
    ScopedLogCapture(const ScopedLogCapture&) = delete;
    ScopedLogCapture& operator=(const ScopedLogCapture&) = delete;

    // The lines logged since the last call, each with its level tag.
    std::string take() {
        std::string log = logger::buffer();
        logger::freeLogBuffer();
        return log;
    }
};

class LogCapture : public ::testing::Test {
protected:
    void SetUp() override { capture_.emplace(); }
    void TearDown() override { capture_.reset(); }
    // The lines logged since the last call, each with its level tag.
    std::string takeLog() { return capture_->take(); }

private:
    std::optional<ScopedLogCapture> capture_;
};

// The id of this test run, for the names of files that a death test's child
// writes and its parent reads. A death test of GoogleTest's "threadsafe" style
// starts the program again and runs the test once more up to the death test, so a
// name drawn at random or from the process id there is not the parent's; the run's
// id is the same in both (cmake/test_main.cpp puts it in DUOMERGE_TEST_PROCESS).
inline std::string runId() {
    const char* run = std::getenv("DUOMERGE_TEST_PROCESS");
    return run != nullptr && *run != '\0' ? std::string(run) : std::to_string(::getpid());
}

// Runs body in a child process that logs to a file of its own, expects the
// child to end with exit code 1 (the fatal exit) and returns that whole file.
// The child of a "threadsafe" death test is the program started again, which runs
// the test again up to this call: the file is named after the run, which both
// processes share. Death tests run one after the other, and the parent removes
// each file before the next.
inline std::string fatalLogOf(const std::function<void()>& body) {
    const auto log = std::filesystem::temp_directory_path() / ("corvale_fatal_" + runId() + ".log");
    EXPECT_EXIT(
        {
            logger::toStdout = false;
            logger::setLogFile(log.string());
            body();
        },
        ::testing::ExitedWithCode(1), "");
    std::ifstream in(log);
    std::stringstream content;
    content << in.rdbuf();
    std::filesystem::remove(log);
    return content.str();
}

}  // namespace corvale::testsupport
