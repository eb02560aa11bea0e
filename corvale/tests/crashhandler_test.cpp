#include <corvale/core/crashhandler.h>
#include <corvale/core/logger.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

using namespace corvale;

TEST(CrashHandlerDeathTest, LogsTheMessageFlushesAndExitsWithCodeOne) {
    struct Case {
        const char* message;
        const char* logged;  // the whole log file afterwards
    };
    const Case cases[] = {
        {"the settings are broken", "[Fatal error] the settings are broken\n"},
        {"", ""},  // an empty message only ends the program
    };
    for (const Case& c : cases) {
        // The child writes the log file; the name is made before it forks.
        const auto log = std::filesystem::temp_directory_path() /
                         ("corvale_crashhandler_" + std::to_string(std::random_device{}()) + ".log");
        EXPECT_EXIT(
            {
                logger::setLogFile(log.string());
                crashhandler::exitWithError(c.message);
            },
            testing::ExitedWithCode(1), "");
        std::ifstream in(log);
        std::stringstream content;
        content << in.rdbuf();
        EXPECT_EQ(content.str(), c.logged);
        std::filesystem::remove(log);
    }
}
