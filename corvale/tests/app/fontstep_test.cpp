// The application's font step: the font manager with the two default fonts from
// the settings, the FreeType library published for font assets, and a missing
// default font ending the program.

#include <corvale/core/application.h>
#include <corvale/text/fontmanager.h>

#include "support/logcapture.h"
#include "support/app_folders.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace corvale {
namespace {

// The same folder name goes to AppFolders and to Application, so the settings files written below
// reach the application.
constexpr const char* appFolder = "corvale_font_test";

class FontStepTest : public ::testing::Test {
protected:
    // The environment variable is set before every test; the last argument 1 replaces any value it
    // already had.
    void SetUp() override { setenv("CORVALE_NO_MESSAGE_BOX", "1", 1); }

    testsupport::AppFolders folders_{appFolder};
};

// The caller deletes the application; in the exit test the process ends before it could.
Application* startApplication() {
    return new Application(320, 200, false, "fonts", {}, appFolder);
}

TEST_F(FontStepTest, TheApplicationMakesTheDefaultFontsAndSharesItsFreeTypeLibrary) {
    // The settings set the font size to 14, which both default fonts must take as their height.
    std::ofstream(folders_.user() / appFolder / "settings.conf") << "font.size: 14;";
    testsupport::ScopedLogCapture log;
    Application* app = startApplication();
    ASSERT_NE(app->fontManager, nullptr);
    ASSERT_NE(app->freeTypeLibrary, nullptr) << "FreeType is on every machine that builds the engine";
    // The application shares its FreeType library through freeTypeLibrary(), which returns null
    // again once the application is deleted.
    EXPECT_EQ(freeTypeLibrary(), app->freeTypeLibrary);
    for (Font* font : {app->fontManager->fontSans, app->fontManager->fontMonospace}) {
        ASSERT_NE(font, nullptr);
        EXPECT_TRUE(font->ready);
        EXPECT_EQ(font->height, 14.0f);
        EXPECT_GT(font->width("Corvale"), 0.0f);
    }
    EXPECT_EQ(app->fontManager->font("sans"), app->fontManager->fontSans);
    EXPECT_EQ(log.take().find("[Error]"), std::string::npos);
    delete app;
    EXPECT_EQ(freeTypeLibrary(), nullptr);
}

TEST_F(FontStepTest, AMissingDefaultFontEndsTheProgramNamingTheFile) {
    std::ofstream(folders_.user() / appFolder / "settings.conf") << "font.sans: \"data/fonts/Nowhere.ttf\";";
    // EXPECT_EXIT runs the block in a child process; the log goes only to a file, so this process
    // can read it after the exit code 1.
    EXPECT_EXIT(
        {
            logger::toStdout = false;
            logger::toBuffer = false;
            const std::string file = (folders_.root() / "fatal.log").string();
            logger::setLogFile(file);
            startApplication();
        },
        ::testing::ExitedWithCode(1), "");
    std::ifstream in(folders_.root() / "fatal.log");
    const std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(log.find("[Fatal error] Cannot find font file data/fonts/Nowhere.ttf"), std::string::npos)
        << log;
}

}  // namespace
}  // namespace corvale
