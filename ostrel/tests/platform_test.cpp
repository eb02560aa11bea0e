/*
 * Tests the file and directory helpers on real temporary directories. It covers path conversion
 * and joining, attribute reads on files, links, pipes and missing names, plain and buffered file
 * I/O, directory creation, recursive removal, listing, and the user data folder lookup. Each
 * TempDirectory supplies its own directory, with write, read and exists helpers and operator/ for
 * paths inside it. The environment test saves the variables it changes and restores them at the
 * end.
 */
#include <ostrel/platform/directory.h>
#include <ostrel/platform/file.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "support/temp_directory.h"

namespace fs = std::filesystem;
using namespace ostrel::platform;
using testsupport::TempDirectory;

TEST(PlatformPath, NativePathConvertsComposedSeparatorsAndRefusesWhatNamesNoFile) {
    struct Case {
        std::string_view in;
        std::optional<std::string> out;
    };
    // Backslashes become slashes, while an empty path or one with an embedded NUL names no file
    // and yields nullopt.
    const Case cases[] = {
        {"data\\shaders\\hud.vert", "data/shaders/hud.vert"},
        {"data/fonts\\sans.ttf", "data/fonts/sans.ttf"},
        {"/abs/path", "/abs/path"},
        {"plain", "plain"},
        {"", std::nullopt},
        {std::string_view("a\0b", 3), std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(nativePath(c.in), c.out) << c.in;
    }
}

TEST(PlatformPath, JoinKeepsNamesReadFromTheDisk) {
    // Backslashes in the name stay as they are, since a name read from disk may contain them; only
    // one slash is added, and none when the directory already ends with one.
    EXPECT_EQ(joinNative("dir", "a\\..\\..\\x"), "dir/a\\..\\..\\x");
    EXPECT_EQ(joinNative("dir/", "f"), "dir/f");
    EXPECT_EQ(joinNative("/", "f"), "/f");
}

TEST(PlatformAttributes, KindSizeAndRightsOfEachKindOfPath) {
    TempDirectory dir;
    const std::string file = dir.write("f.bin", "0123456789");
    const std::string readOnly = dir.write("ro.txt", "x");
    fs::permissions(readOnly, fs::perms::owner_read | fs::perms::group_read);
    const std::string script = dir.write("run.sh", "#!/bin/sh\n");
    fs::permissions(script, fs::perms::owner_all);
    const std::string fifo = dir / "pipe";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    fs::create_symlink(file, dir / "link");
    fs::create_symlink(dir / "missing", dir / "dangling");

    struct Case {
        std::string path;
        bool found;
        FileKind kind;
        std::uint64_t size;
        std::uint32_t permissions;
        bool taken;  // nameTaken
    };
    const std::uint32_t rw = permissionRead | permissionWrite;
    // Links are followed, so link reports its target's size and rights. A pipe is kind other with
    // size 0, and a path below a regular file counts as missing. A dangling link yields no
    // attributes, but nameTaken still sees its name.
    const Case cases[] = {
        {file, true, FileKind::file, 10, rw, true},
        {dir / "link", true, FileKind::file, 10, rw, true},
        {dir.path().string(), true, FileKind::directory, 0, rw | permissionExecute, true},
        // No write bit means write-protected, for the superuser as well.
        {readOnly, true, FileKind::file, 1, permissionRead, true},
        {script, true, FileKind::file, 10, rw | permissionExecute, true},
        {fifo, true, FileKind::other, 0, rw, true},
        {dir / "missing", false, FileKind::missing, 0, 0, false},
        {file + "/below-a-file", false, FileKind::missing, 0, 0, false},
        // Nothing to reach, but the link itself holds the name.
        {dir / "dangling", false, FileKind::missing, 0, 0, true},
    };
    for (const Case& c : cases) {
        FileAttributes attributes;
        // Preset to 99 so the test sees fileAttributes write 0 for missing paths instead of
        // leaving the old value.
        attributes.size = 99;
        EXPECT_EQ(fileAttributes(c.path, attributes), c.found) << c.path;
        EXPECT_EQ(attributes.kind, c.kind) << c.path;
        EXPECT_EQ(attributes.size, c.size) << c.path;
        EXPECT_EQ(attributes.permissions, c.permissions) << c.path;
        // The modification time stays default-constructed exactly when nothing was found.
        EXPECT_EQ(attributes.modificationTime == FileTime{}, !c.found) << c.path;
        EXPECT_EQ(nameTaken(c.path), c.taken) << c.path;
    }
}

TEST(PlatformAttributes, NoReadRightWithoutTheModeBitForOrdinaryUsers) {
    // The superuser's reads ignore mode bits, so the EACCES check below cannot hold for it.
    if (geteuid() == 0) {
        GTEST_SKIP() << "the superuser reads every file";
    }
    TempDirectory dir;
    const std::string file = dir.write("secret", "x");
    fs::permissions(file, fs::perms::owner_write);
    FileAttributes attributes;
    ASSERT_TRUE(fileAttributes(file, attributes));
    EXPECT_EQ(attributes.permissions, permissionWrite);
    File f;
    // open returns the system error number, here EACCES, with 0 meaning success.
    EXPECT_EQ(f.open(file, FileAccess::read, FileCreation::openExisting), EACCES);
}

TEST(PlatformFile, OnlyRegularFilesOpenAndNothingBlocks) {
    TempDirectory dir;
    const std::string fifo = dir / "pipe";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string dirPath = dir.path().string();
    for (FileAccess access : {FileAccess::read, FileAccess::write, FileAccess::readWrite}) {
        File f;
        // A directory or a fifo fails in every access mode, even with openAlways for the buffered
        // file. A fifo opened for reading with no writer could otherwise wait forever, so
        // finishing the test shows that open returns.
        EXPECT_NE(f.open(dirPath, access, FileCreation::openExisting), 0);
        EXPECT_NE(f.open(fifo, access, FileCreation::openExisting), 0);
        EXPECT_FALSE(f.isOpen());
        BufferedFile b;
        EXPECT_NE(b.open(dirPath, access, FileCreation::openExisting), 0);
        EXPECT_NE(b.open(fifo, access, FileCreation::openAlways), 0);
        EXPECT_FALSE(b.isOpen());
    }
}

TEST(PlatformFile, ReadsToTheEndAndReportsPositionAndSize) {
    TempDirectory dir;
    const std::string path = dir.write("f", "0123456789");
    File f;
    ASSERT_EQ(f.open(path, FileAccess::read, FileCreation::openExisting), 0);
    EXPECT_EQ(f.size(), 10);
    ASSERT_TRUE(f.seek(6));
    char buffer[16] = {};
    // Asking for 16 bytes at offset 6 of a 10-byte file returns the 4 that remain, with error 0,
    // so a short count is no error.
    const File::Transfer t = f.read(buffer, sizeof buffer);
    EXPECT_EQ(t.count, 4u);
    EXPECT_EQ(t.error, 0);
    EXPECT_EQ(std::string(buffer, 4), "6789");
    EXPECT_EQ(f.position(), 10);
    // A write on a file opened for reading fails with the system's error.
    EXPECT_NE(f.write("x", 1).error, 0);
    // 2^63 is one past the largest signed 64-bit offset, so the seek is refused.
    EXPECT_FALSE(f.seek(std::uint64_t{1} << 63));
    f.close();
    // A closed file reports a negative position and size.
    EXPECT_LT(f.position(), 0);
    EXPECT_LT(f.size(), 0);
}

TEST(PlatformBufferedFile, ReadingAndWritingMayAlternateOnOneStream) {
    TempDirectory dir;
    const std::string path = dir.write("f", "abcdefgh");
    BufferedFile f;
    ASSERT_EQ(f.open(path, FileAccess::readWrite, FileCreation::openExisting), 0);
    char two[2] = {};
    // Traced: reading "ab" leaves the position at 2, XY overwrites cd, the next read goes on at 4
    // and returns efgh, and Z is appended at 8 for a size of 9 before any flush.
    ASSERT_EQ(f.read(two, 2), 2u);
    ASSERT_EQ(f.write("XY", 2), 2u);  // lands at 2..3
    char rest[8] = {};
    ASSERT_EQ(f.read(rest, 8), 4u);  // continues after what was written
    EXPECT_EQ(std::string(rest, 4), "efgh");
    EXPECT_EQ(f.position(), 8u);
    ASSERT_EQ(f.write("Z", 1), 1u);
    EXPECT_EQ(f.size(), 9u);  // counts what is still in the buffer
    f.close();
    EXPECT_EQ(dir.read("f"), "abXYefghZ");
}

TEST(PlatformDirectory, MakeDirectoryWithAndWithoutParents) {
    struct Case {
        const char* path;
        bool withParents;
        bool made;
        const char* existsAfter;  // null when nothing may be made
    };
    // Without parents, a/b/c fails and creates nothing, while a trailing or doubled slash still
    // yields the directory.
    const Case cases[] = {
        {"a/b/c", false, false, nullptr}, {"a/b/c", true, true, "a/b/c"}, {"a/b/", true, true, "a/b"},
        {"x//y", true, true, "x/y"},      {"one", false, true, "one"},
    };
    for (const Case& c : cases) {
        TempDirectory dir;
        EXPECT_EQ(makeDirectory(dir / c.path, c.withParents), c.made) << c.path;
        if (c.existsAfter != nullptr) {
            EXPECT_TRUE(fs::is_directory(dir / c.existsAfter)) << c.path;
        } else {
            EXPECT_TRUE(fs::is_empty(dir.path())) << c.path;
        }
        // Making it again finds it there already.
        EXPECT_FALSE(makeDirectory(dir / c.path, c.withParents)) << c.path;
    }
}

TEST(PlatformDirectory, RemovalNeverLeavesTheTreeThroughALink) {
    TempDirectory outside;
    outside.write("keep/precious.txt", "data");
    TempDirectory dir;
    dir.write("tree/a.txt", "a");
    dir.write("tree/sub/b.txt", "b");
    dir.write("tree/sub/deeper/c.txt", "c");
    fs::create_directory_symlink(outside.path() / "keep", dir / "tree/sub/link-to-dir");
    fs::create_symlink(outside / "keep/precious.txt", dir / "tree/link-to-file");
    fs::create_directory_symlink(outside.path() / "keep", dir / "top-link");
    fs::create_directory_symlink(outside.path() / "keep", dir / "slash-link");
    fs::create_directory_symlink(outside.path() / "keep", dir / "slashes-link");

    // Without the recursive flag, a directory that is not empty stays and the call fails.
    EXPECT_EQ(removePath(dir / "tree", false), RemoveResult::failed);  // not empty
    // Recursive removal deletes the links inside the tree but not what they point to, which the
    // reads of precious.txt below confirm.
    EXPECT_EQ(removePath(dir / "tree", true), RemoveResult::removed);
    EXPECT_FALSE(dir.exists("tree"));
    // A link named at the top goes, its target stays, even when a separator ends the
    // path (which would make the system resolve the link).
    for (const char* link : {"top-link", "slash-link/", "slashes-link//"}) {
        EXPECT_EQ(removePath(dir / link, true), RemoveResult::removed) << link;
        // Cutting at the first slash names the link entry itself, without the trailing separators.
        EXPECT_FALSE(fs::is_symlink(dir / std::string(link).substr(0, std::string(link).find('/')))) << link;
        EXPECT_EQ(outside.read("keep/precious.txt"), "data") << link;
    }

    // The result is missing both for a path already gone and for one whose parent does not exist.
    EXPECT_EQ(removePath(dir / "tree", true), RemoveResult::missing);
    EXPECT_EQ(removePath(dir / "nothing/below", false), RemoveResult::missing);
}

TEST(PlatformDirectory, ListingSkipsDotEntriesReportsKindsAndRewinds) {
    TempDirectory dir;
    dir.write("file.txt", "x");
    dir.write("sub/inner", "y");
    fs::create_directory_symlink(dir.path() / "sub", dir / "dirlink");
    fs::create_symlink(dir / "gone", dir / "dangling");

    DirectoryReader reader;
    ASSERT_TRUE(reader.open(dir.path().string()));
    auto list = [&reader] {
        std::vector<std::string> seen;
        DirectoryItem item;
        while (reader.next(item)) {
            // Kinds follow links, so dirlink counts as a directory, and the dangling link gets
            // neither flag.
            seen.push_back(item.name + (item.isDirectory ? ":d" : "") + (item.isFile ? ":f" : ""));
        }
        std::sort(seen.begin(), seen.end());
        return seen;
    };
    const std::vector<std::string> expected = {"dangling", "dirlink:d", "file.txt:f", "sub:d"};
    EXPECT_EQ(list(), expected);
    // A second pass without rewind yields nothing; after rewind, the same entries come back.
    EXPECT_EQ(list(), std::vector<std::string>{});
    reader.rewind();
    EXPECT_EQ(list(), expected);
    reader.close();
    DirectoryItem item;
    // After close, next returns false, and open refuses a regular file and a missing path.
    EXPECT_FALSE(reader.next(item));
    EXPECT_FALSE(reader.open(dir / "file.txt"));
    EXPECT_FALSE(reader.open(dir / "missing"));
}

TEST(PlatformDirectory, UserDataFolderFallsBackThroughTheEnvironment) {
    struct Saved {
        const char* name;
        std::optional<std::string> value;
    };
    std::vector<Saved> saved;
    for (const char* name : {"APPDATA", "XDG_DATA_HOME", "HOME"}) {
        const char* v = std::getenv(name);
        saved.push_back({name, v ? std::optional<std::string>(v) : std::nullopt});
    }
    struct Case {
        const char* appData;
        const char* xdg;
        const char* home;
        std::optional<std::string> folder;
    };
    // APPDATA wins when it is non-empty, and XDG_DATA_HOME is used only when it is absolute.
    // Otherwise HOME plus /.local/share is used, and nullopt comes back when none is set.
    const Case cases[] = {
        {"/w/appdata", "/x/data", "/home/u", "/w/appdata"},
        {nullptr, "/x/data", "/home/u", "/x/data"},
        {nullptr, "relative", "/home/u", "/home/u/.local/share"},
        {"", nullptr, "/home/u", "/home/u/.local/share"},
        {nullptr, nullptr, nullptr, std::nullopt},
    };
    auto put = [](const char* name, const char* value) {
        if (value) {
            setenv(name, value, 1);
        } else {
            unsetenv(name);
        }
    };
    for (const Case& c : cases) {
        put("APPDATA", c.appData);
        put("XDG_DATA_HOME", c.xdg);
        put("HOME", c.home);
        EXPECT_EQ(userDataFolder(), c.folder);
    }
    // Puts back each saved value, or unsets a variable that was absent at the start.
    for (const Saved& s : saved) {
        put(s.name, s.value ? s.value->c_str() : nullptr);
    }
}
