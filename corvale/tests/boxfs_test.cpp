/*
 * Tests a read-only file system over one archive stream. It reads the archive's directory when it
 * is built, refuses entries with bad counts, lengths, offsets or names with a log line, and finds
 * the rest by any spelling of their path that the disk would resolve alike. A table of directory
 * cases drives stat and reads through each found, re-spelt and missing path, then checks the log.
 * Further tests open entries twice, mount the archive alone or in a virtual file system, and
 * shrink its file or make its stream unseekable. A parameterised suite checks that disk, folder
 * and archive mounts answer one shared table of path spellings alike.
 */
#include <corvale/resource/boxfs.h>

#include <corvale/core/vfs.h>
#include <ostrel/filesystem/stdfs.h>
#include <ostrel/memory/memory.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "../../ostrel/tests/support/held.h"
#include "../../ostrel/tests/support/path_spellings.h"
#include "../../ostrel/tests/support/temp_directory.h"
#include "support/box_writer.h"
#include "support/logcapture.h"
#include "support/scoped.h"

using namespace corvale;
using ::testsupport::TempDirectory;

namespace {

using ostrel::testing::Held;
using ostrel::testing::readThrough;

using corvale::testsupport::boxHeader;
using corvale::testsupport::boxRecord;
using corvale::testsupport::bytesOf;
using corvale::testsupport::le;
using corvale::testsupport::pack;
using Files = corvale::testsupport::BoxFiles;

// Captures the log so each case can check what the file system wrote.
class BoxFileSystemTest : public corvale::testsupport::LogCapture {};

// --- The directory: what is found, what is refused ---------------------------------

struct DirectoryCase {
    const char* label;
    // The archive's raw bytes, built by the writer helpers or cut by hand.
    std::string archive;
    // The folder inside the archive to serve; only entries under it are found, with it stripped
    // from their names.
    std::string root;
    Files found;                       // path -> the bytes it opens to
    std::vector<std::string> missing;  // paths that must be neither stat-ed nor opened
    std::string log;                   // a piece of the log, or empty when nothing is logged
    Files spelt = {};                  // other spellings of the entries found, and their bytes
};

// The sizes fit a 12-byte header (the four bytes "BOX1", which an entry at offset 0 and size 4
// reads back, then an 8-byte count) and records of a 4-byte name length, the name and two 8-byte
// numbers: the header and the record of "all" make 12 + 4 + 3 + 16 = 35 bytes, so size 35 ends
// exactly at the end.
std::vector<DirectoryCase> directoryCases() {
    const Files two{{"a.txt", "alpha"}, {"dir/b.bin", std::string("\0b\xff", 3)}};
    const std::string honest = pack(two);
    const std::string oneEntry = boxRecord("x", 0, 4);
    // Worked bounds: "long" follows a 12-byte header and records of 24 and 22 bytes, so size 59
    // overruns the 58-byte archive by one; the wrap case's 16 + (2^64 - 9) overflows to 7, which
    // looks inside the 36-byte archive yet must be refused; a name length of 21 needs 12 + 4 + 21
    // + 16 = 53 bytes of 52.
    std::vector<DirectoryCase> cases{
        {"no files", boxHeader(0), "", {}, {"a.txt", ""}, ""},
        {"files found by their full names", honest, "", two, {"dir", "dir/", "b.bin", "A.TXT"}, ""},
        {"an empty file", pack({{"empty", ""}}), "", {{"empty", ""}}, {}, ""},
        {"a later duplicate wins",
         pack({{"same", "first"}, {"same", "second"}}),
         "",
         {{"same", "second"}},
         {},
         ""},
        {"a root keeps only what is inside it",
         pack({{"textures/wood.png", "W"}, {"models/box.obj", "B"}, {"textures", "T"}, {"texturesX/a", "X"}}),
         "textures",
         {{"wood.png", "W"}},
         {"box.obj", "models/box.obj", "textures/wood.png", "textures", "X/a", "a"},
         ""},
        {"the root's own folder name stores nothing",
         pack({{"textures/", "T"}}),
         "textures",
         {},
         {"", "textures/"},
         ""},

        // Truncated and lying archives.
        {"an empty file is no archive", "", "", {}, {""}, "header is truncated"},
        {"a header cut short", boxHeader(1).substr(0, 9), "", {}, {}, "header is truncated"},
        {"a count far beyond the bytes",
         boxHeader(~std::uint64_t{0}) + boxRecord("x", 0, 4),
         "",
         {{"x", "BOX1"}},
         {},
         "claims 18446744073709551615 files but the archive has room for at most 1"},
        {"a count one too high",
         pack({{"a", "1"}, {"b", "2"}}).replace(4, 8, le(3, 8)),
         "",
         {{"a", "1"}, {"b", "2"}},
         {},
         "claims 3 files"},
        {"a name length beyond the archive",
         boxHeader(1) + le(0xFFFFFFFF, 4) + std::string(40, 'n'),
         "",
         {},
         {},
         "entry 0 runs past the end"},
        {"a name length one past the end",
         boxHeader(1) + le(21, 4) + std::string(36, 'n'),
         "",
         {},
         {},
         "runs past the end"},
        {"a second name running past the end",
         boxHeader(2) + oneEntry + le(30, 4) + std::string(15, 'n'),
         "",
         {{"x", "BOX1"}},
         {},
         "entry 1 runs past the end"},
        {"a file starting past the end",
         boxHeader(1) + boxRecord("far", 1000, 1),
         "",
         {},
         {"far"},
         "lie outside the archive"},
        {"a file running past the end",
         boxHeader(2) + boxRecord("long", 0, 59) + boxRecord("ok", 0, 4),
         "",
         {{"ok", "BOX1"}},
         {"long"},
         "\"long\" lie outside the archive (offset 0, size 59)"},
        {"a file ending exactly at the end",
         boxHeader(1) + boxRecord("all", 0, 35),
         "",
         {{"all", boxHeader(1) + boxRecord("all", 0, 35)}},
         {},
         ""},
        {"an offset and size that wrap around",
         boxHeader(1) + boxRecord("wrap", 16, ~std::uint64_t{0} - 8),
         "",
         {},
         {"wrap"},
         "lie outside the archive"},

        // Names that would climb out of the archive or stand for absolute paths.
        {"names that climb or are absolute",
         pack({{"../up", "1"},
               {"a/../../up", "2"},
               {"/etc/passwd", "3"},
               {"\\share\\x", "4"},
               {"C:\\x", "5"},
               {"..\\up", "6"},
               {std::string("nul\0x", 5), "7"},
               {"inner/../fine", "8"}}),
         "",
         {{"inner/../fine", "8"}},
         {"../up", "a/../../up", "/etc/passwd", "\\share\\x", "C:\\x", "..\\up", "up", "nul"},
         "refused the entry name \"../up\""},
        {"a name that climbs out of the root",
         pack({{"textures/../../secret", "S"}, {"textures/../other", "O"}}),
         "textures",
         {},
         {"../../secret", "../other"},
         "refused the entry name \"textures/../other\""},
        {"control bytes in a logged name are masked", pack({{"/x\ny", "1"}}), "", {}, {}, "\"/x?y\""},

        // Names resolve as the disk resolves them, written and looked up.
        {"names spelt any way the disk resolves alike",
         pack({{"./a.bin", "A"},
               {"dir//b.bin", "B"},
               {"dir/./c.bin", "C"},
               {"dir\\d.bin", "D"},
               {".//dir/.\\e/f.bin", "F"}}),
         "",
         {{"a.bin", "A"}, {"dir/b.bin", "B"}, {"dir/c.bin", "C"}, {"dir/d.bin", "D"}, {"dir/e/f.bin", "F"}},
         {"dir", "dir/", "a.bin/", "./a.bin/.", "b.bin", "dir/e", "/a.bin", "\\a.bin", "../a.bin"},
         "",
         {{"./a.bin", "A"},
          {"dir//b.bin", "B"},
          {"dir\\.\\c.bin", "C"},
          {"./dir/d.bin", "D"},
          {"dir\\e\\f.bin", "F"}}},
        {"of two spellings of one name the first is kept",
         pack({{"./same", "first"}, {"same", "second"}, {"x//y", "third"}, {"x/y", "fourth"}}),
         "",
         {{"same", "first"}, {"x/y", "third"}},
         {},
         "the entry \"same\" names the same file as \"./same\": the first is kept",
         {{"./same", "first"}, {"x//y", "third"}}},
        {"the very same name written again still replaces",
         pack({{"a", "1"}, {"./a", "2"}, {"a", "3"}}),
         "",
         {{"a", "3"}},
         {},
         "the entry \"./a\" names the same file as \"a\"",
         {{"./a", "3"}}},
        {"a root spelt as its entries are",
         pack({{"./textures//wood.png", "W"},
               {"textures/./x.png", "X"},
               {"textures\\y.png", "Y"},
               {"other/z.png", "Z"}}),
         "./textures/",
         {{"wood.png", "W"}, {"x.png", "X"}, {"y.png", "Y"}},
         {"z.png", "other/z.png", "textures/wood.png", "../textures/wood.png"},
         "",
         {{"./wood.png", "W"}, {".//x.png", "X"}}},
        {"a root of \".\" keeps the whole archive",
         pack({{"./a", "A"}, {"b", "B"}}),
         ".",
         {{"a", "A"}, {"b", "B"}},
         {"./", "."},
         "",
         {{"./b", "B"}}},
        {"a name ending in a separator is found only as a folder",
         pack({{"models/", "M"}, {"models/a", "A"}}),
         "",
         {{"models/", "M"}, {"models/a", "A"}},
         {"models", "./models"},
         "",
         {{"models//", "M"}, {"models/.", "M"}, {"./models\\", "M"}}},
        {"\"..\" parts stay as written",
         pack({{"inner/../fine", "F"}, {"inner\\..\\..\\up", "U"}}),
         "",
         {{"inner/../fine", "F"}},
         {"fine", "up", "../up", "inner/../../up"},
         "refused the entry name \"inner\\..\\..\\up\"",
         {{"./inner//../fine", "F"}, {"inner\\.\\..\\fine", "F"}}},
    };
    return cases;
}

// Every found path, and every other spelling of it, must stat as a plain file of its size and read
// back its bytes; the status starts with permissions 7 to show stat writes 0 over it.
TEST_F(BoxFileSystemTest, DirectoryEntriesAndRefusals) {
    for (const DirectoryCase& c : directoryCases()) {
        SCOPED_TRACE(c.label);
        ostrel::ArrayStream archive(bytesOf(c.archive));
        BoxFileSystem box(&archive, false, c.root);
        EXPECT_EQ(box.entries().count(), c.found.size());
        Files reached = c.found;
        reached.insert(reached.end(), c.spelt.begin(), c.spelt.end());
        for (const auto& [path, bytes] : reached) {
            SCOPED_TRACE(path);
            ostrel::FileStatus status;
            status.permissions = 7;
            ASSERT_TRUE(box.stat(path, status));
            EXPECT_TRUE(status.isFile);
            EXPECT_FALSE(status.isDirectory);
            EXPECT_EQ(status.sizeInBytes, bytes.size());
            EXPECT_EQ(status.permissions, 0u);
            EXPECT_EQ(status.modificationTime, ostrel::FileStatus{}.modificationTime);
            EXPECT_EQ(readThrough(box, path), bytes);
        }
        // Missing paths start from a status claiming a 9-byte file, so a failed stat must also
        // clear it.
        for (const std::string& path : c.missing) {
            SCOPED_TRACE(path);
            ostrel::FileStatus status;
            status.isFile = true;
            status.sizeInBytes = 9;
            EXPECT_FALSE(box.stat(path, status));
            EXPECT_FALSE(status.isFile);
            EXPECT_EQ(status.sizeInBytes, 0u);
            EXPECT_EQ(readThrough(box, path), std::nullopt);
        }
        const std::string log = takeLog();
        if (c.log.empty()) {
            EXPECT_EQ(log, "");
        } else {
            EXPECT_NE(log.find(c.log), std::string::npos) << log;
        }
    }
}

// --- Opening ------------------------------------------------------------------------

TEST_F(BoxFileSystemTest, TwoOpensGiveIndependentCopies) {
    // Each open gives a stream with its own position: reading 4 bytes from one leaves the other
    // free to read all 10.
    const std::string bytes = pack({{"f", "0123456789"}});
    ostrel::ArrayStream archive(bytesOf(bytes));
    BoxFileSystem box(&archive, false);
    Held<ostrel::InputStream> first(box.openForInput("f"));
    Held<ostrel::InputStream> second(box.openForInput("f"));
    ASSERT_TRUE(first && second);
    char a[4] = {};
    char b[10] = {};
    ASSERT_EQ(first->readBytes(a, 4), 4u);
    ASSERT_EQ(second->readBytes(b, 10), 10u);
    EXPECT_EQ(std::string(a, 4), "0123");
    EXPECT_EQ(std::string(b, 10), "0123456789");
    EXPECT_EQ(first->getPosition(), 4u);
    // After all ten bytes the second stream has nothing left to read.
    EXPECT_FALSE(second->readable());
    // Opening moved the archive; a third open still finds its bytes.
    EXPECT_EQ(readThrough(box, "f"), "0123456789");
    // Directories cannot be opened, neither the root nor a file's path.
    EXPECT_EQ(box.openDir(""), nullptr);
    EXPECT_EQ(box.openDir("f"), nullptr);
}

TEST_F(BoxFileSystemTest, NoStreamMountsNothing) {
    // A null stream is accepted even with ownership passed; the box is empty and logs why.
    BoxFileSystem box(nullptr, true);
    EXPECT_EQ(box.entries().count(), 0u);
    EXPECT_EQ(readThrough(box, "a"), std::nullopt);
    EXPECT_NE(takeLog().find("no archive stream"), std::string::npos);
}

// An archive on disk, owned by the file system and mounted in the virtual file
// system, which looks in it before its older mounts.
TEST_F(BoxFileSystemTest, MountedArchiveFileInTheVirtualFileSystem) {
    TempDirectory dir;
    dir.write("plain/shared.txt", "from the folder");
    dir.write("plain/only-folder.txt", "folder only");
    const std::string archivePath = dir.write(
        "data.box", pack({{"assets/shared.txt", "from the archive"}, {"assets/only-box.txt", "box only"}}));

    ostrel::StdFileSystem disk;
    VirtualFileSystem vfs;
    // The folder is mounted first and the archive after it, so for shared.txt the archive's copy
    // is read.
    vfs.mountDirectory((dir.path() / "plain").string());
    ostrel::InputStream* file = disk.openForInput(archivePath);
    ASSERT_NE(file, nullptr);
    // The box takes ownership of the disk stream and serves only the assets folder, with assets/
    // stripped from names.
    vfs.mount(ostrel::memory::New<BoxFileSystem>(file, true, "assets"));

    EXPECT_EQ(readThrough(vfs, "shared.txt"), "from the archive");
    EXPECT_EQ(readThrough(vfs, "only-box.txt"), "box only");
    EXPECT_EQ(readThrough(vfs, "only-folder.txt"), "folder only");
    // The root's own folder name is not part of any served name.
    EXPECT_EQ(readThrough(vfs, "assets/shared.txt"), std::nullopt);
    EXPECT_TRUE(vfs.exists("only-box.txt"));
    EXPECT_EQ(takeLog(), "");
}

// The archive file shrinks after its directory was read: the entries whose bytes
// are gone no longer open, and nothing reads past the end.
TEST_F(BoxFileSystemTest, ArchiveTruncatedAfterMounting) {
    TempDirectory dir;
    const std::string bytes = pack({{"head", "H"}, {"tail", std::string(64, 't')}});
    const std::string archivePath = dir.write("data.box", bytes);
    ostrel::StdFileSystem disk;
    // The directory is read here, while the file is whole.
    BoxFileSystem box(disk.openForInput(archivePath), true);
    ASSERT_EQ(box.entries().count(), 2u);

    // head still reads since its byte lies before the cut, while tail's 64 bytes run past the new
    // end.
    std::filesystem::resize_file(archivePath, bytes.size() - 10);
    EXPECT_EQ(readThrough(box, "head"), "H");
    EXPECT_EQ(readThrough(box, "tail"), std::nullopt);
    EXPECT_NE(takeLog().find("\"tail\" could not be read in full"), std::string::npos);
}

// A stream that cannot seek cannot serve entries: nothing is mounted.
class OneWayStream : public ostrel::ArrayStream {
public:
    using ostrel::ArrayStream::ArrayStream;
    // Reports itself unseekable while still holding the whole archive, so only the seek check can
    // make the mount fail.
    bool seekable() override { return false; }
};

TEST_F(BoxFileSystemTest, UnseekableArchiveMountsNothing) {
    const std::string bytes = pack({{"a", "1"}});
    OneWayStream archive(bytesOf(bytes));
    BoxFileSystem box(&archive, false);
    EXPECT_EQ(box.entries().count(), 0u);
    EXPECT_NE(takeLog().find("cannot seek"), std::string::npos);
}

// --- Every mount answers as the disk does -------------------------------------------

// The tree of path_spellings.h on the disk (through the base mount of a virtual file
// system whose current directory is the tree), in a mounted folder, or packed in an
// archive whose entries spell their names one way or another, mounted on its own or
// in a virtual file system.
enum class Mount { disk, folder, archive, archiveInVirtualFileSystem };

struct MountKind {
    const char* name;
    Mount mount;
    std::vector<std::string> entryNames;  // for spelledTree's files, in order
    // The archive folder to serve, used by the subtree kind whose entries all sit under assets.
    std::string root;
};

// The archive kinds store the same three files under different spellings of their names, with
// doubled slashes, ./ parts and backslashes, and one kind puts them under a root.
const MountKind mountKinds[] = {
    {"Disk", Mount::disk, {}, ""},
    {"Folder", Mount::folder, {}, ""},
    {"Archive", Mount::archive, {"models/c.bin", "models/sub/d.bin", "top.bin"}, ""},
    {"ArchiveWithDotSlashNames", Mount::archive, {"./models/c.bin", "./models/sub/d.bin", "./top.bin"}, ""},
    {"ArchiveWithOddNames", Mount::archive, {"models//c.bin", "models/./sub\\d.bin", ".//top.bin"}, ""},
    {"ArchiveSubtree",
     Mount::archive,
     {"assets//models/c.bin", "./assets/models/sub/d.bin", "assets\\top.bin"},
     "assets"},
    {"ArchiveInVirtualFileSystem",
     Mount::archiveInVirtualFileSystem,
     {"./models/c.bin", "models//sub/d.bin", "top.bin"},
     ""},
};

// Lets gtest print a parameter by its name instead of its bytes.
void PrintTo(const MountKind& kind, std::ostream* out) {
    *out << kind.name;
}

class AnyMount : public ::testing::TestWithParam<MountKind> {
protected:
    // Disk and folder kinds write the tree to a temporary folder; archive kinds pack it instead,
    // pairing entry name i with the bytes of spelledTree's file i.
    void SetUp() override {
        const MountKind& kind = GetParam();
        if (kind.mount == Mount::disk || kind.mount == Mount::folder)
            for (const ::testsupport::SpelledFile& f : ::testsupport::spelledTree)
                tree_.write(f.name, f.bytes);
        // The working directory moves into the tree for the disk kind and into an empty folder for
        // the others, so relative paths reach the tree only through the mount under test.
        in_.emplace(kind.mount == Mount::disk ? tree_.path() : empty_.path());
        if (kind.mount == Mount::disk || kind.mount == Mount::folder) {
            auto* vfs = ostrel::memory::New<VirtualFileSystem>();
            // The disk kind mounts nothing and relies on the virtual file system's base mount over
            // the working directory.
            if (kind.mount == Mount::folder) vfs->mountDirectory(tree_.path().string());
            fs_.reset(vfs);
            return;
        }
        Files files;
        for (std::size_t i = 0; i < kind.entryNames.size(); ++i)
            files.emplace_back(kind.entryNames[i], ::testsupport::spelledTree[i].bytes);
        // The archive is written to its own temporary folder, so it never sits inside the tree or
        // the working directory.
        ostrel::InputStream* archive = disk_.openForInput(store_.write("tree.box", pack(files)));
        ASSERT_NE(archive, nullptr);
        auto* box = ostrel::memory::New<BoxFileSystem>(archive, true, kind.root);
        if (kind.mount == Mount::archive) {
            fs_.reset(box);
            return;
        }
        auto* vfs = ostrel::memory::New<VirtualFileSystem>();
        // The empty folder is mounted under the archive, so every answer must still come from the
        // archive.
        vfs->mountDirectory(empty_.path().string());
        vfs->mount(box);
        fs_.reset(vfs);
    }

    // Members are destroyed in reverse order: fs_ closes the archive stream first, then in_
    // restores the working directory, and only then are the temporary folders removed.
    TempDirectory tree_, empty_, store_;
    ostrel::StdFileSystem disk_;
    std::optional<corvale::testsupport::InDirectory> in_;
    Held<ostrel::ReadOnlyFileSystem> fs_;
};

// Each mount kind gives a test named after it.
INSTANTIATE_TEST_SUITE_P(Mounts, AnyMount, ::testing::ValuesIn(mountKinds),
                         [](const auto& info) { return std::string(info.param.name); });

// Every spelling reaches the file the disk resolves it to, in a folder and in an
// archive alike, and none reaches above the root.
TEST_P(AnyMount, SpellingsOfAPathReachTheFileTheDiskResolvesThemTo) {
    // Archives and disks may answer a spelling differently, so the table gives an expected content
    // for each, or null where the path must not be found.
    const bool archive =
        GetParam().mount == Mount::archive || GetParam().mount == Mount::archiveInVirtualFileSystem;
    for (const ::testsupport::Spelling& s : ::testsupport::pathSpellings) {
        SCOPED_TRACE(s.path);
        const char* expected = archive ? s.inArchive : s.onDisk;
        ostrel::FileStatus status;
        // stat must succeed and report a file exactly when content is expected.
        EXPECT_EQ(fs_->stat(s.path, status) && status.isFile, expected != nullptr);
        EXPECT_EQ(readThrough(*fs_, s.path), expected ? std::optional<std::string>(expected) : std::nullopt);
        if (expected) {
            EXPECT_EQ(status.sizeInBytes, std::string_view(expected).size());
        }
    }
}

}  // namespace
