#include <corvale/core/crashhandler.h>

#include <gtest/gtest.h>

#include "support/logcapture.h"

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
    for (const Case& c : cases)
        EXPECT_EQ(testsupport::fatalLogOf([&] { crashhandler::exitWithError(c.message); }), c.logged);
}
