/*
 * Tests for how VirtualFileSystem finds files across its mounts, and for the free path helpers
 * climbsAboveRoot, resolvedPath and isConfinedPath. Each test fills TempDirectory folders and uses
 * InDirectory to switch the working directory to an empty one, so the base mount finds only what a
 * test puts there. Files are read through readThrough, which gives std::nullopt when nothing
 * opens. Mounts are searched from the most recent back to the earliest, and the first one that has
 * the path gives the answer.
 */
#include <corvale/core/vfs.h>
#include <ostrel/memory/memory.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "../../ostrel/tests/support/held.h"
#include "../../ostrel/tests/support/temp_directory.h"
#include "support/scoped.h"

namespace fs = std::filesystem;
using namespace corvale;
using corvale::testsupport::InDirectory;
using corvale::testsupport::ScopedEnvironment;
using ostrel::FileStatus;
using ::testsupport::TempDirectory;

namespace {

using ostrel::testing::Held;
using ostrel::testing::readThrough;

}  // namespace

// Each directory holds its own data/f.txt, and the steps delete the winning copy one at a time:
// first b answers, then a, then exe, and finally nothing, where directoryOf gives "".
TEST(VirtualFileSystem, LaterMountsWinAndRemovingTheirCopyRevealsTheEarlierOne) {
    TempDirectory exe, a, b, cwd;
    exe.write("data/f.txt", "exe");
    a.write("data/f.txt", "a");
    b.write("data/f.txt", "b");
    exe.write("only-exe.txt", "e");
    // The working directory is empty, so the base mount cannot supply data/f.txt and hide the last
    // step's miss.
    InDirectory in(cwd.path());

    VirtualFileSystem vfs;
    vfs.mountDirectory(exe.path().string());
    vfs.mountDirectory(a.path().string());
    vfs.mountDirectory(b.path().string());

    struct Step {
        // A null value means nothing is deleted before the first look-up.
        const char* removeFrom;  // the copy deleted before the look-up
        // A null value means the path must not be found at all.
        const char* text;
        std::string directory;
    };
    const Step steps[] = {
        {nullptr, "b", b.path().string()},
        {"b", "a", a.path().string()},
        {"a", "exe", exe.path().string()},
        {"exe", nullptr, ""},
    };
    const std::map<std::string, const TempDirectory*> byName = {{"exe", &exe}, {"a", &a}, {"b", &b}};
    for (const Step& s : steps) {
        if (s.removeFrom) fs::remove(byName.at(s.removeFrom)->path() / "data/f.txt");
        // Backslash and slash spellings must give the same answer at every step.
        for (const char* path : {"data/f.txt", "data\\f.txt"}) {
            EXPECT_EQ(readThrough(vfs, path), s.text ? std::optional<std::string>(s.text) : std::nullopt)
                << path;
            EXPECT_EQ(vfs.exists(path), s.text != nullptr) << path;
            EXPECT_EQ(vfs.directoryOf(path), s.directory) << path;
        }
    }
    // This file is found in the earliest mount even though two later mounts exist, because mounts
    // that lack a path are passed over.
    EXPECT_EQ(readThrough(vfs, "only-exe.txt"), "e");
}

TEST(VirtualFileSystem, BaseMountServesTheCurrentDirectoryAndAbsolutePaths) {
    TempDirectory cwd, mounted, elsewhere;
    cwd.write("here.txt", "cwd");
    const std::string absolute = elsewhere.write("abs.txt", "absolute");
    InDirectory in(cwd.path());

    VirtualFileSystem vfs;
    vfs.mountDirectory(mounted.path().string());
    EXPECT_EQ(readThrough(vfs, "here.txt"), "cwd");
    EXPECT_EQ(vfs.directoryOf("here.txt"), "");  // found only through the base mount
    EXPECT_EQ(readThrough(vfs, absolute), "absolute");
    FileStatus status;
    EXPECT_TRUE(vfs.stat(absolute, status));
    // The file holds "absolute", which is 8 bytes.
    EXPECT_EQ(status.sizeInBytes, 8u);
    EXPECT_FALSE(vfs.stat("missing.txt", status));
    // The earlier successful stat set isFile, so this shows that a failed stat clears the status.
    EXPECT_FALSE(status.isFile);
}

TEST(VirtualFileSystem, PathsClimbingAboveAMountRootAreRefused) {
    TempDirectory top, cwd;
    top.write("secret.txt", "secret");
    top.write("root/inside/f.txt", "inside");
    top.write("root/g.txt", "g");
    InDirectory in(cwd.path());
    VirtualFileSystem vfs;
    // Only top/root is mounted, and secret.txt lies one level above it.
    vfs.mountDirectory((top.path() / "root").string());

    struct Case {
        const char* path;
        bool found;
    };
    // A ".." that leaves the root is refused even when the path first steps into inside/ or starts
    // with "./". A ".." that stays within the root is allowed. For every case, climbsAboveRoot
    // must equal the opposite of found.
    const Case cases[] = {
        {"../secret.txt", false},   {"..\\secret.txt", false}, {"inside/../../secret.txt", false},
        {"./../secret.txt", false}, {"inside/../g.txt", true}, {"inside\\..\\inside\\f.txt", true},
        {"./g.txt", true},
    };
    for (const Case& c : cases) {
        FileStatus status;
        EXPECT_EQ(vfs.stat(c.path, status), c.found) << c.path;
        EXPECT_EQ(readThrough(vfs, c.path).has_value(), c.found) << c.path;
        EXPECT_EQ(climbsAboveRoot(c.path), !c.found) << c.path;
    }
    // openDir follows the same rule: ".." is refused, while "inside/.." comes back to the root and
    // is allowed.
    EXPECT_EQ(Held<ostrel::Directory>(vfs.openDir("..")), nullptr);
    EXPECT_NE(Held<ostrel::Directory>(vfs.openDir("inside/..")), nullptr);

    // A directory mount used on its own, outside any VirtualFileSystem, also refuses a path that
    // climbs above its root.
    StdDirFileSystem mount((top.path() / "root").string());
    FileStatus status;
    EXPECT_FALSE(mount.stat("../secret.txt", status));
    EXPECT_EQ(Held<ostrel::InputStream>(mount.openForInput("../secret.txt")), nullptr);
}

// The newer mount has "f" as a directory, so reading gives nullopt. The older mount's file is not
// used as a fallback.
TEST(VirtualFileSystem, FirstMountThatHasThePathAnswersEvenWithNull) {
    TempDirectory older, newer, cwd;
    older.write("f", "older");
    fs::create_directory(newer.path() / "f");  // there, but not a file that opens
    InDirectory in(cwd.path());
    VirtualFileSystem vfs;
    vfs.mountDirectory(older.path().string());
    vfs.mountDirectory(newer.path().string());
    EXPECT_EQ(readThrough(vfs, "f"), std::nullopt);
    FileStatus status;
    EXPECT_TRUE(vfs.stat("f", status));
    EXPECT_TRUE(status.isDirectory);

    // Listings come from the most recent mount that has the directory; the caller owns them.
    older.write("d/x", "");
    // Only the older mount has "d", so the listing comes from it.
    Held<ostrel::Directory> d(vfs.openDir("d"));
    ASSERT_NE(d, nullptr);
    std::vector<std::string> names;
    for (const ostrel::DirEntry& e : d->contents()) names.push_back(e.name);
    EXPECT_EQ(names, std::vector<std::string>{"x"});
}

// With no per-user folder set, the app data folder is "" and creating it writes nothing. With
// APPDATA set, the folder becomes APPDATA, then a backslash, then the name, and it serves files
// once it has been made.
TEST(VirtualFileSystem, AppDataFolderFollowsThePerUserFolder) {
    TempDirectory cwd, user;
    InDirectory in(cwd.path());
    {
        ScopedEnvironment env;
        env.unsetUserFolder();
        VirtualFileSystem vfs;
        vfs.setAppDataFolder(".corvale");
        EXPECT_EQ(vfs.appDataFolder(), "");
        vfs.createAppDataFolder();
        EXPECT_TRUE(fs::is_empty(cwd.path()));
    }
    ScopedEnvironment env;
    const std::string appData = (user.path() / "not-yet").string();
    // APPDATA points at a folder that does not exist yet.
    env.set("APPDATA", appData.c_str());
    VirtualFileSystem vfs;
    vfs.setAppDataFolder("");
    EXPECT_EQ(vfs.appDataFolder(), "");
    vfs.setAppDataFolder(".corvale");
    // For example, "<user>/not-yet" becomes "<user>/not-yet\.corvale".
    EXPECT_EQ(vfs.appDataFolder(), appData + "\\.corvale");
    EXPECT_FALSE(user.exists("not-yet"));  // mounted, not made
    vfs.createAppDataFolder();
    ASSERT_TRUE(fs::is_directory(user.path() / "not-yet/.corvale"));
    user.write("not-yet/.corvale/scores.conf", "best: 2048;");
    // The file is found by its bare name, so the app data folder is searched as a mount.
    EXPECT_EQ(readThrough(vfs, "scores.conf"), "best: 2048;");
    EXPECT_EQ(vfs.directoryOf("scores.conf"), vfs.appDataFolder());
}

// Counting raises the shared counter when it is destroyed. After the VirtualFileSystem goes out of
// scope, the count must be exactly 1: the one file system passed to mount.
TEST(VirtualFileSystem, OwnsWhatIsMounted) {
    struct Counting : ostrel::ReadOnlyFileSystem {
        explicit Counting(int& deleted) : deleted_(deleted) {}
        ~Counting() override { ++deleted_; }
        bool stat(std::string_view path, FileStatus& status) override {
            // The status is reset first, so a miss leaves every flag false.
            status = {};
            status.isFile = path == "virtual.txt";
            return status.isFile;
        }
        ostrel::InputStream* openForInput(std::string_view) override { return nullptr; }
        ostrel::Directory* openDir(std::string_view) override { return nullptr; }
        int& deleted_;
    };
    int deleted = 0;
    {
        VirtualFileSystem vfs;
        vfs.mount(ostrel::memory::New<Counting>(deleted));
        // A null mount is accepted. It must neither stop the look-up below it nor be counted.
        vfs.mount(nullptr);
        EXPECT_TRUE(vfs.exists("virtual.txt"));
        EXPECT_EQ(vfs.directoryOf("virtual.txt"), "");  // not a directory mount
    }
    EXPECT_EQ(deleted, 1);
}

// A path and its resolved spelling name the same file (or nothing) through the
// virtual file system; ".." parts stay as they are, since "missing/.." and
// "link/.." do not lead back where they start.
TEST(VirtualFileSystem, ResolvedPathsNameWhatTheirSpellingsName) {
    TempDirectory root, cwd;
    root.write("models/d.bin", "d");
    root.write("models/sub/e.bin", "e");
    // "link" points at models/sub, so "link/.." leads to models, not to the root.
    fs::create_directory_symlink(root.path() / "models/sub", root.path() / "link");
    InDirectory in(cwd.path());
    VirtualFileSystem vfs;
    vfs.mountDirectory(root.path().string());

    // Both dot parts and repeated separators are dropped, and backslashes become slashes. A
    // trailing separator is kept as a single "/", and "." alone or "./" stays ".".
    const struct {
        std::string path;
        std::string resolved;
    } cases[] = {
        {"models/d.bin", "models/d.bin"},
        {"./models/d.bin", "models/d.bin"},
        {"models//d.bin", "models/d.bin"},
        {"models\\.\\d.bin", "models/d.bin"},
        {".//models/.\\//./d.bin", "models/d.bin"},
        {"models/d.bin/", "models/d.bin/"},
        {"models/d.bin/.", "models/d.bin/"},
        {"models/d.bin//./", "models/d.bin/"},
        {"models/sub/../d.bin", "models/sub/../d.bin"},
        {"models/missing/../d.bin", "models/missing/../d.bin"},
        {"link/./e.bin", "link/e.bin"},
        {"link/../d.bin", "link/../d.bin"},
        {"/tmp//./x", "/tmp/x"},
        {"\\tmp\\x", "/tmp/x"},
        {".", "."},
        {"./", "."},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(resolvedPath(c.path), c.resolved);
        // The resolved spelling must read the same content as the original, or miss just as the
        // original does.
        EXPECT_EQ(readThrough(vfs, c.resolved), readThrough(vfs, c.path));
    }
    EXPECT_EQ(readThrough(vfs, "models/d.bin"), "d");
    EXPECT_EQ(readThrough(vfs, "link/e.bin"), "e");
    // Folding ".." would find what these do not, and miss what they find.
    EXPECT_EQ(readThrough(vfs, "models/missing/../d.bin"), std::nullopt);
    EXPECT_EQ(readThrough(vfs, "link/../d.bin"), "d");  // models/sub/../d.bin
    // d.bin lies only under models, so the bare name finds nothing.
    EXPECT_EQ(readThrough(vfs, "d.bin"), std::nullopt);
}

// A confined name is non-empty and relative, with no leading separator and no drive prefix. It
// contains no NUL, and it never climbs above its folder even for a moment partway through.
TEST(ConfinedPath, RelativeNamesInsideTheirFolderOnly) {
    const struct {
        std::string name;
        bool confined;
    } cases[] = {
        {"a", true},
        {"a/b/c.png", true},
        {"a/./b", true},
        {"a/../b", true},
        {"..a/b..", true},
        {"", false},
        {"..", false},
        {"../a", false},
        {"a/../..", false},
        {"a\\..\\..\\b", false},
        {"/a", false},
        {"\\a", false},
        {"c:/a", false},
        {"Z:", false},
        {std::string("a\0b", 3), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isConfinedPath(c.name), c.confined) << c.name;
    }
}
