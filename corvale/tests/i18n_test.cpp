/*
 * Tests a Translation that reads locale files from a temporary directory mounted in a virtual file
 * system. The fixture writes three locale files inside a locale folder and one file outside it.
 * Each test loads locales in turn, checks the captured log, then checks what translate returns. A
 * later load overrides the keys it defines, keys it lacks keep their earlier text, and unknown
 * keys come back unchanged.
 */
#include <corvale/core/i18n.h>
#include <corvale/core/logger.h>

#include <corvale/core/vfs.h>

#include <ostrel/memory/memory.h>

#include <gtest/gtest.h>

#include "support/logcapture.h"

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

using namespace corvale;

namespace {

class TranslationTest : public corvale::testsupport::LogCapture {
protected:
    void SetUp() override {
        // A random suffix gives each test its own directory, and TearDown removes the whole tree.
        dir = std::filesystem::temp_directory_path() /
              ("corvale_i18n_" + std::to_string(std::random_device{}()));
        std::filesystem::create_directories(dir / "locale");
        std::ofstream(dir / "locale" / "en_US.lang")
            << "menu.start: Start;\nmenu.quit: \"Quit game\";\nwinner: \"Player wins\";\n";
        // de_DE defines no menu.quit, so the first test sees English show through for that key.
        std::ofstream(dir / "locale" / "de_DE.lang") << "menu.start: Starten;\n// no quit text\n";
        // "winner Gagnant" lacks its colon, which is the syntax error the second test expects; the
        // menu.quit line after it is never read.
        std::ofstream(dir / "locale" / "fr_FR.lang")
            << "menu.start: \"Commencer\";\nwinner Gagnant;\nmenu.quit: x;\n";
        // secret.lang sits beside the locale folder, where "../secret" would reach it if it were
        // not rejected.
        std::ofstream(dir / "secret.lang") << "menu.start: leaked;\n";
        vfs.mountDirectory(dir.string());
        LogCapture::SetUp();
    }
    void TearDown() override {
        LogCapture::TearDown();
        std::filesystem::remove_all(dir);
    }

    // Relative, as in the settings: found through the mounted data directory.
    std::string localePath() const { return "locale"; }
    std::filesystem::path dir;
    VirtualFileSystem vfs;
};

}  // namespace

TEST_F(TranslationTest, SelectedLocaleOverEnglishAndKeysAsTheirOwnFallback) {
    const std::string folder = localePath();
    auto* tr = ostrel::memory::New<Translation>(&vfs, folder, nullptr);
    tr->load("en_US");
    tr->load("de_DE");
    // The expected paths join the folder and the file name with a backslash.
    EXPECT_EQ(takeLog(), "[Info] i18n: loaded " + folder + "\\en_US.lang\n[Info] i18n: loaded " + folder +
                             "\\de_DE.lang\n");
    EXPECT_EQ(tr->translate("menu.start"), "Starten");
    EXPECT_EQ(tr->translate("menu.quit"), "Quit game");
    EXPECT_EQ(tr->translate("Menu.Start"), "Menu.Start");  // keys match case-sensitively
    EXPECT_EQ(tr->translate("no such key"), "no such key");
    ostrel::memory::Delete(tr);
}

TEST_F(TranslationTest, MissingOrBrokenFilesKeepWhatWasLoaded) {
    const std::string folder = localePath();
    auto* tr = ostrel::memory::New<Translation>(&vfs, folder, nullptr);
    tr->load("en_US");
    takeLog();
    tr->load("it_IT");
    EXPECT_EQ(takeLog(), "[Warning] i18n: no \"" + folder + "\\it_IT.lang\" found\n");
    EXPECT_EQ(tr->translate("menu.start"), "Start");

    // A syntax error keeps the keys read before it and counts as not found.
    tr->load("fr_FR");
    EXPECT_EQ(takeLog(), "[Error] Expected \":\", got \"Gagnant\"\n[Warning] i18n: no \"" + folder +
                             "\\fr_FR.lang\" found\n");
    EXPECT_EQ(tr->translate("menu.start"), "Commencer");
    EXPECT_EQ(tr->translate("winner"), "Player wins");
    EXPECT_EQ(tr->translate("menu.quit"), "Quit game");
    ostrel::memory::Delete(tr);
}

TEST_F(TranslationTest, LocaleNamesNeverLeaveTheLocaleFolder) {
    auto* tr = ostrel::memory::New<Translation>(&vfs, localePath(), nullptr);
    // Each name tries a parent step, a separator of either kind, nothing at all, or a trailing
    // newline.
    for (const char* locale : {"../secret", "..", "a/b", "a\\b", "", "en_US\n"}) {
        tr->load(locale);
        EXPECT_NE(takeLog().find("[Warning] i18n: invalid locale name"), std::string::npos) << locale;
    }
    // No load succeeded, so the key comes back as itself rather than "leaked".
    EXPECT_EQ(tr->translate("menu.start"), "menu.start");
    ostrel::memory::Delete(tr);
}
