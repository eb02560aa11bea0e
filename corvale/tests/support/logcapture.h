#pragma once
// Log capture for tests: a fixture that catches the log lines in memory instead
// of standard output, and the log of a child process ended by the fatal exit.

#include <corvale/core/logger.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>

namespace corvale::testsupport {

// Sends the log lines to the in-memory buffer instead of standard output
// between start and stop.
struct LogBuffer {
    static void start() {
        logger::toStdout = false;
        logger::toBuffer = true;
        logger::freeLogBuffer();
    }
    static void stop() {
        logger::toBuffer = false;
        logger::toStdout = true;
        logger::freeLogBuffer();
    }
    // The lines logged since the last call, each with its level tag.
    static std::string take() {
        std::string log = logger::buffer();
        logger::freeLogBuffer();
        return log;
    }
};

class LogCapture : public ::testing::Test {
protected:
    void SetUp() override { LogBuffer::start(); }
    void TearDown() override { LogBuffer::stop(); }
    // The lines logged since the last call, each with its level tag.
    std::string takeLog() { return LogBuffer::take(); }
};

// Runs body in a child process that logs to a file of its own, expects the
// child to end with exit code 1 (the fatal exit) and returns that whole file.
inline std::string fatalLogOf(const std::function<void()>& body) {
    const auto log = std::filesystem::temp_directory_path() /
                     ("corvale_fatal_" + std::to_string(std::random_device{}()) + ".log");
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
