#include <corvale/core/crashhandler.h>
#include <corvale/core/logger.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

using namespace corvale;

namespace {

std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A file name of this run only, so that parallel runs never share it.
std::filesystem::path uniqueLog(const char* stem) {
    return std::filesystem::temp_directory_path() /
           (std::string(stem) + "_" + std::to_string(std::random_device{}()) + ".log");
}

} // namespace

TEST(CrashHandlerDeathTest, LogsTheMessageFlushesAndExitsWithCodeOne) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto log = uniqueLog("corvale_crashhandler");
    std::filesystem::remove(log);
    EXPECT_EXIT(
        {
            logger::setLogFile(log.string());
            crashhandler::exitWithError("the settings are broken");
        },
        testing::ExitedWithCode(1), "");
    EXPECT_NE(readFile(log).find("[Fatal error] the settings are broken"), std::string::npos) << readFile(log);
    std::filesystem::remove(log);
}

TEST(CrashHandlerDeathTest, EmptyMessageOnlyExits) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto log = uniqueLog("corvale_crashhandler_empty");
    std::filesystem::remove(log);
    EXPECT_EXIT(
        {
            logger::setLogFile(log.string());
            crashhandler::exitWithError("");
        },
        testing::ExitedWithCode(1), "");
    EXPECT_EQ(readFile(log), "");
    std::filesystem::remove(log);
}
