/*
 * Tests PersistentStorage, which keeps typed properties in a file under the per-user application
 * data folder and reads that file while it is being constructed. Each test points APPDATA at a
 * temporary folder and runs from a separate temporary current directory, so a file written in the
 * wrong place shows up. The tests cover the "name: value;" text format and its round trip, merging
 * on load, and refused file names. They also check that a save replaces the whole file, that a
 * failed save keeps the old one and leaves nothing beside it, that permissions are kept and that
 * saves go through symbolic links. A file that could not be read whole is not saved over until it
 * has been read again.
 */
#include <corvale/core/persistent.h>

#include <corvale/core/logger.h>
#include <ostrel/memory/memory.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

#include "../../ostrel/tests/support/temp_directory.h"
#include "support/logcapture.h"
#include "support/scoped.h"

namespace fs = std::filesystem;
using namespace corvale;
using corvale::testsupport::InDirectory;
using corvale::testsupport::ScopedEnvironment;
using ::testsupport::TempDirectory;

namespace {

// One property as the tests compare it; the defaulted == lets whole vectors of values be compared
// in one EXPECT_EQ.
struct Value {
    std::string name;
    DPropType type;
    std::string data;
    bool operator==(const Value&) const = default;
};

// The names in a folder, sorted.
std::vector<std::string> namesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    // directory_iterator visits entries in no set order, so the names are sorted before any
    // comparison.
    std::sort(names.begin(), names.end());
    return names;
}

// Collects the properties in the order forEach visits them, copying name and data into strings
// that the vector owns.
std::vector<Value> valuesOf(Properties& props) {
    std::vector<Value> values;
    props.forEach([&values](std::string_view name, const DProperty& p) {
        values.push_back({std::string(name), p.type, std::string(p.data)});
    });
    return values;
}

// A storage folder under a temporary per-user folder, and a separate current
// directory, so that a file written in the wrong place shows up.
class PersistentStorageTest : public corvale::testsupport::LogCapture {
protected:
    // The per-user folder comes from APPDATA, here the temporary user_ folder, and vfs_ puts
    // .corvale under it.
    void SetUp() override {
        LogCapture::SetUp();
        env_.set("APPDATA", user_.path().string().c_str());
        vfs_.setAppDataFolder(".corvale");
    }

    // The storage reads its file while being constructed, and owner_ owns it; tests delete a
    // storage through owner_ so that a new one has to read from disk.
    PersistentStorage* make(std::string_view name) {
        return ostrel::memory::New<PersistentStorage>(vfs_, name, &owner_);
    }
    // Where every accepted storage file is expected to end up.
    fs::path folder() const { return user_.path() / ".corvale"; }

    // Members are built in declaration order, so both temporary folders exist before in_ switches
    // into cwd_; owner_, declared last, is destroyed first.
    TempDirectory user_, cwd_;
    InDirectory in_{cwd_.path()};
    ScopedEnvironment env_;
    VirtualFileSystem vfs_;
    ostrel::Owner owner_{nullptr};
};

}  // namespace

// Constructing the storage creates the folder, resolves the path and logs it; the save writes one
// line per property, creates nothing in the current directory and leaves no .tmp file behind.
TEST_F(PersistentStorageTest, LivesInTheApplicationDataFolderWhichItCreates) {
    ASSERT_FALSE(fs::exists(folder()));
    PersistentStorage* storage = make("scores.conf");
    EXPECT_TRUE(fs::is_directory(folder()));
    EXPECT_EQ(storage->filePath(), user_.path().string() + "\\.corvale\\scores.conf");
    EXPECT_EQ(storage->fileName(), "scores.conf");
    EXPECT_NE(takeLog().find("Using persistent storage file: " + storage->filePath()), std::string::npos);

    storage->props->set(DPropType::Number, "best", "2048");
    EXPECT_TRUE(storage->save());
    // Numbers are written bare, and each property ends in ";" and a newline.
    EXPECT_EQ(user_.read(".corvale/scores.conf"), "best: 2048;\n");
    EXPECT_TRUE(fs::is_empty(cwd_.path()));
    EXPECT_FALSE(user_.exists(".corvale/scores.conf.tmp"));
}

TEST_F(PersistentStorageTest, WithoutAPerUserFolderTheFileIsInTheCurrentDirectory) {
    // The user folder is unset for this test, and a second VirtualFileSystem is built after that,
    // so it finds no per-user folder and the storage falls back to the bare name, relative to the
    // current directory.
    ScopedEnvironment none;
    none.unsetUserFolder();
    VirtualFileSystem vfs;
    vfs.setAppDataFolder(".corvale");
    PersistentStorage storage(vfs, "scores.conf", nullptr);
    EXPECT_EQ(storage.filePath(), "scores.conf");
    storage.props->set(DPropType::String, "player", "Ann");
    EXPECT_TRUE(storage.save());
    // Strings are written in double quotes, unlike numbers.
    EXPECT_EQ(cwd_.read("scores.conf"), "player: \"Ann\";\n");
}

// Each kind reads back as itself: the string "true" stays a string, the empty string survives, and
// runs of spaces inside a string are kept.
TEST_F(PersistentStorageTest, ValuesComeBackWithTheirKindsInTheNextRun) {
    const std::vector<Value> saved = {
        {"name", DPropType::String, "Ann Lee  the second"},
        {"best", DPropType::Number, "2048"},
        {"ratio", DPropType::Number, "-0.25"},
        {"colour", DPropType::Vector, "[1,0.5,0]"},
        {"quoted", DPropType::String, "true"},
        {"empty", DPropType::String, ""},
    };
    {
        PersistentStorage* storage = make("progress.conf");
        for (const Value& v : saved) storage->props->set(v.type, v.name, v.data);
        EXPECT_TRUE(storage->save());
        // Deleting the first storage before making the second means the values can only come from
        // the file.
        owner_.deleteOwnedObject(storage);
    }
    PersistentStorage* again = make("progress.conf");
    std::vector<Value> loaded = valuesOf(*again->props);
    std::vector<Value> expected = saved;
    // Compared sorted by name, so the order in which forEach visits properties does not matter.
    auto byName = [](const Value& a, const Value& b) { return a.name < b.name; };
    std::sort(loaded.begin(), loaded.end(), byName);
    std::sort(expected.begin(), expected.end(), byName);
    EXPECT_EQ(loaded, expected);
}

// A save writes the current properties in full, so a removed property disappears from the file.
TEST_F(PersistentStorageTest, SaveRewritesTheWholeFileAndLoadMerges) {
    PersistentStorage* storage = make("s.conf");
    storage->props->set(DPropType::Number, "a", "1");
    storage->props->set(DPropType::Number, "b", "2");
    ASSERT_TRUE(storage->save());
    storage->props->remove("a");
    ASSERT_TRUE(storage->save());
    EXPECT_EQ(user_.read(".corvale/s.conf"), "b: 2;\n");

    // Loading replaces the names the file has and keeps the others.
    storage->props->set(DPropType::Number, "b", "20");
    storage->props->set(DPropType::Number, "c", "3");
    // Load overwrites b with the file's value and keeps c, which the file lacks.
    storage->load();
    EXPECT_EQ(storage->props->get("b").data, "2");
    EXPECT_EQ(storage->props->get("c").data, "3");
}

// Parsing stops at the first malformed line: a is kept, and neither b nor the well-formed c after
// it is read; the error names the missing ";".
TEST_F(PersistentStorageTest, AFileWithASyntaxErrorKeepsTheValuesBeforeIt) {
    user_.write(".corvale/s.conf", "a: 1;\nb: 2 3;\nc: 4;\n");
    PersistentStorage* storage = make("s.conf");
    EXPECT_EQ(valuesOf(*storage->props), (std::vector<Value>{{"a", DPropType::Number, "1"}}));
    EXPECT_NE(takeLog().find("Expected \";\""), std::string::npos);
}

// A string holding a quote and a ";" cannot be written, so the save leaves that property out,
// reports it and returns false, while a and z are still written.
TEST_F(PersistentStorageTest, AValueTheFormatCannotCarryIsLeftOutAndReported) {
    PersistentStorage* storage = make("s.conf");
    storage->props->set(DPropType::Number, "a", "1");
    storage->props->set(DPropType::String, "motto", "say \"hi\"; z: 9");
    storage->props->set(DPropType::Number, "z", "2");
    // Clears what construction logged, so the search sees only the save's messages.
    takeLog();
    EXPECT_FALSE(storage->save());
    EXPECT_NE(takeLog().find("\"motto\" cannot be written"), std::string::npos);

    PersistentStorage* again = make("s.conf");
    EXPECT_EQ(again->props->get("a").data, "1");
    // z reads back as 2, so the text "z: 9" inside motto did not become a property of its own.
    EXPECT_EQ(again->props->get("z").data, "2");
    EXPECT_EQ(again->props->find("motto"), nullptr);
}

// Accepted names stay inside the storage folder once "x/.." is resolved. Refused ones are empty,
// climb out with ".." using either slash, are absolute or drive-relative, hold a NUL, or name the
// folder itself or a folder.
TEST_F(PersistentStorageTest, NamesThatLeaveTheFolderAreRefused) {
    const std::string outside = (user_.path() / "outside.conf").string();
    // The NUL case is built with an explicit length of 3, so the NUL stays in the name.
    const struct {
        std::string name;
        bool accepted;
    } cases[] = {
        {"scores.conf", true},
        {"x/../scores.conf", true},
        {"", false},
        {"../outside.conf", false},
        {"x/../../outside.conf", false},
        {"..\\outside.conf", false},
        {outside, false},
        {"C:outside.conf", false},
        {std::string("a\0b", 3), false},
        {".", false},
        {"sub/..", false},
        {"sub/", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PersistentStorage* storage = make(c.name);
        storage->props->set(DPropType::Number, "v", "1");
        // The refusal is logged while the storage is made, before any save.
        const std::string log = takeLog();
        if (c.accepted) {
            EXPECT_EQ(log.find("refused"), std::string::npos) << log;
            EXPECT_FALSE(storage->filePath().empty());
        } else {
            EXPECT_NE(log.find("refused the file name"), std::string::npos) << log;
            // A refused storage has an empty path, and its saves fail.
            EXPECT_EQ(storage->filePath(), "");
            EXPECT_FALSE(storage->save());
        }
        owner_.deleteOwnedObject(storage);
    }
    // None of the cases wrote outside the folder or into the current directory.
    EXPECT_FALSE(user_.exists("outside.conf"));
    EXPECT_TRUE(fs::is_empty(cwd_.path()));
}

// A save that cannot put its file in place returns false, logs the failure and leaves the folder
// as it was, with no temporary file.
TEST_F(PersistentStorageTest, AFailedSaveKeepsWhatWasThereAndLeavesNoTemporaryFile) {
    PersistentStorage* storage = make("s.conf");
    storage->props->set(DPropType::Number, "best", "4096");
    // The file's place has been taken by a folder since the storage was loaded.
    user_.write(".corvale/s.conf/x", "kept");
    takeLog();
    EXPECT_FALSE(storage->save());
    EXPECT_NE(takeLog().find("cannot save"), std::string::npos);
    EXPECT_EQ(user_.read(".corvale/s.conf/x"), "kept");
    // Only s.conf, now a folder, is left: no temporary file remains beside it.
    EXPECT_EQ(namesIn(folder()), std::vector<std::string>{"s.conf"});

    // A folder that is not there any more.
    PersistentStorage* nested = make("gone/s.conf");
    nested->props->set(DPropType::Number, "v", "1");
    EXPECT_FALSE(nested->save());
    EXPECT_FALSE(user_.exists(".corvale/gone"));
}

// Files whose names begin with the storage's own name are left alone by its saves, whatever suffix
// they carry.
TEST_F(PersistentStorageTest, ASaveLeavesAStorageWhoseNameExtendsItsOwnAlone) {
    // Any name beside the file may be another storage's: "s.conf.tmp" is one.
    for (const char* name : {"s.conf.tmp", "s.conf.new", "s.conf~"}) {
        PersistentStorage* other = make(name);
        other->props->set(DPropType::String, "owner", name);
        ASSERT_TRUE(other->save());
    }
    PersistentStorage* storage = make("s.conf");
    storage->props->set(DPropType::Number, "best", "2048");
    // Saved twice: the first save creates s.conf and the second replaces an existing one, and
    // neither touches the three neighbours.
    ASSERT_TRUE(storage->save());
    ASSERT_TRUE(storage->save());
    for (const char* name : {"s.conf.tmp", "s.conf.new", "s.conf~"})
        EXPECT_EQ(user_.read(std::string(".corvale/") + name), std::string("owner: \"") + name + "\";\n");
    EXPECT_EQ(namesIn(folder()), (std::vector<std::string>{"s.conf", "s.conf.new", "s.conf.tmp", "s.conf~"}));
}

// Replacing the file keeps the mode the old file had, for each of three modes.
TEST_F(PersistentStorageTest, ASavedFileKeepsItsPermissions) {
    for (const auto mode : {fs::perms(0600), fs::perms(0640), fs::perms(0664)}) {
        // Each round starts from a file holding best: 1 with the mode just set, and a new storage
        // reads it.
        user_.write(".corvale/s.conf", "best: 1;\n");
        fs::permissions(folder() / "s.conf", mode);
        PersistentStorage* storage = make("s.conf");
        storage->props->set(DPropType::Number, "best", "2");
        ASSERT_TRUE(storage->save());
        EXPECT_EQ(user_.read(".corvale/s.conf"), "best: 2;\n");
        // The mode is printed in octal when it differs.
        EXPECT_EQ(fs::status(folder() / "s.conf").permissions(), mode) << std::oct << int(mode);
        owner_.deleteOwnedObject(storage);
    }
}

// Each storage reads the value the previous one wrote, 1, then 2, then 3, each time through a
// different link to the same file.
TEST_F(PersistentStorageTest, AFileThatIsASymbolicLinkIsSavedThroughIt) {
    // Relative and absolute links, and a link to a link: the file at the end of the
    // chain gets the new values, the links stay links.
    user_.write("real/s.conf", "best: 1;\n");
    fs::create_directories(folder());
    // A relative link resolves from the link's own folder: ../real seen from .corvale is
    // user_/real.
    fs::create_symlink("../real/s.conf", folder() / "relative.conf");
    fs::create_symlink(user_.path() / "real/s.conf", folder() / "absolute.conf");
    fs::create_symlink("relative.conf", folder() / "chain.conf");
    int best = 1;
    for (const char* name : {"relative.conf", "absolute.conf", "chain.conf"}) {
        SCOPED_TRACE(name);
        PersistentStorage* storage = make(name);
        EXPECT_EQ(storage->props->get("best").data, std::to_string(best));
        storage->props->set(DPropType::Number, "best", std::to_string(++best));
        ASSERT_TRUE(storage->save());
        EXPECT_TRUE(fs::is_symlink(folder() / name));
        EXPECT_EQ(user_.read("real/s.conf"), "best: " + std::to_string(best) + ";\n");
        owner_.deleteOwnedObject(storage);
    }
    // No temporary file is left beside the real file either.
    EXPECT_EQ(namesIn(user_.path() / "real"), std::vector<std::string>{"s.conf"});

    // A link to a file not made yet makes it.
    fs::create_symlink("../real/new.conf", folder() / "new.conf");
    PersistentStorage* storage = make("new.conf");
    storage->props->set(DPropType::Number, "v", "1");
    ASSERT_TRUE(storage->save());
    EXPECT_TRUE(fs::is_symlink(folder() / "new.conf"));
    EXPECT_EQ(user_.read("real/new.conf"), "v: 1;\n");
}

// The new file, with 4096 x's, cannot fit under the size limit set below, so the save fails
// partway and the check sees whether the old file survives a half-written new one.
TEST_F(PersistentStorageTest, ASaveCutShortByTheDiskKeepsThePreviousFile) {
    PersistentStorage* storage = make("s.conf");
    storage->props->set(DPropType::String, "name", "Ann");
    ASSERT_TRUE(storage->save());
    const std::string before = user_.read(".corvale/s.conf");
    storage->props->set(DPropType::String, "notes", std::string(4096, 'x'));
    // The disk takes a few bytes of the new file and then refuses more.
    auto saveOnAFullDisk = [&] {
        // SIGXFSZ would otherwise end the process when a write passes the limit; with it ignored,
        // the write fails with an error that the save can see.
        std::signal(SIGXFSZ, SIG_IGN);
        // The soft and hard limits are both 16 bytes.
        const rlimit limit{16, 16};
        setrlimit(RLIMIT_FSIZE, &limit);
        const bool saved = storage->save();
        return !saved && user_.read(".corvale/s.conf") == before &&
               namesIn(folder()) == std::vector<std::string>{"s.conf"};
    };
    // The limit and the signal setting apply only in the child process of this death test. The
    // child exits with 0 only if the save failed, the old file is unchanged and nothing else is in
    // the folder; the empty pattern accepts any output.
    EXPECT_EXIT(_exit(saveOnAFullDisk() ? 0 : 1), ::testing::ExitedWithCode(0), "");
}

// A folder in the file's place cannot be read, so the storage starts empty and refuses to save,
// which keeps it from replacing content it never read.
TEST_F(PersistentStorageTest, AStoredFileThatCannotBeReadIsReportedAndNotSavedOver) {
    fs::create_directories(folder() / "s.conf");
    PersistentStorage* storage = make("s.conf");
    EXPECT_NE(takeLog().find("cannot read"), std::string::npos);
    EXPECT_EQ(storage->props->count(), 0u);
    storage->props->set(DPropType::Number, "v", "1");
    EXPECT_FALSE(storage->save());
    EXPECT_NE(takeLog().find("was not read whole"), std::string::npos);

    // Once it can be read, it can be saved again.
    fs::remove(folder() / "s.conf");
    // Loading again with no file there succeeds quietly, and from then on saves are allowed.
    storage->load();
    EXPECT_TRUE(storage->save());
    EXPECT_EQ(user_.read(".corvale/s.conf"), "v: 1;\n");
}

// A file whose reported size is larger than what reading returns is treated as unreadable: nothing
// is parsed and the save is refused.
TEST_F(PersistentStorageTest, AFileReadShortIsNeitherParsedNorSavedOver) {
    // A kernel attribute file gives fewer bytes than its size says (a page).
    const fs::path shortFile = "/sys/devices/system/cpu/online";
    std::error_code error;
    const auto size = fs::file_size(shortFile, error);
    // Skipped where the file is missing or reads as long as its size says.
    if (error || size <= user_.read(shortFile.string()).size())
        GTEST_SKIP() << "no file here that reads shorter than its size";
    fs::create_directories(folder());
    fs::create_symlink(shortFile, folder() / "s.conf");
    PersistentStorage* storage = make("s.conf");
    EXPECT_NE(takeLog().find("read only"), std::string::npos);
    EXPECT_EQ(storage->props->count(), 0u);
    storage->props->set(DPropType::Number, "v", "1");
    EXPECT_FALSE(storage->save());
    EXPECT_NE(takeLog().find("was not read whole"), std::string::npos);
    // The refused save leaves the link in place.
    EXPECT_TRUE(fs::is_symlink(folder() / "s.conf"));
}

// A missing file is not an error: the storage is empty, nothing is logged at error or warning
// level, and no file appears before a save.
TEST_F(PersistentStorageTest, AMissingFileLoadsNothingQuietly) {
    PersistentStorage* storage = make("s.conf");
    EXPECT_EQ(storage->props->count(), 0u);
    const std::string log = takeLog();
    EXPECT_EQ(log.find("[Error]"), std::string::npos) << log;
    EXPECT_EQ(log.find("[Warning]"), std::string::npos) << log;
    EXPECT_FALSE(user_.exists(".corvale/s.conf"));  // nothing saved until asked
}
