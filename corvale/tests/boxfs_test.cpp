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
#include "../../ostrel/tests/support/temp_directory.h"
#include "support/logcapture.h"

using namespace corvale;
using ::testsupport::TempDirectory;

namespace {

using ostrel::testing::Held;
using ostrel::testing::readThrough;

// --- A writer of archives, honest or not -------------------------------------------

std::string le(std::uint64_t value, int bytes) {
    std::string out;
    for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
    return out;
}

std::string header(std::uint64_t count) {
    return "BOX1" + le(count, 8);
}

std::string record(std::string_view name, std::uint64_t offset, std::uint64_t size) {
    return le(name.size(), 4) + std::string(name) + le(offset, 8) + le(size, 8);
}

using Files = std::vector<std::pair<std::string, std::string>>;

// The directory, then each file's bytes in the order given.
std::string pack(const Files& files) {
    std::uint64_t at = 12;
    for (const auto& f : files) at += 20 + f.first.size();
    std::string directory = header(files.size());
    std::string data;
    for (const auto& [name, bytes] : files) {
        directory += record(name, at + data.size(), bytes.size());
        data += bytes;
    }
    return directory + data;
}

std::span<const std::uint8_t> bytesOf(const std::string& s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

class BoxFileSystemTest : public corvale::testsupport::LogCapture {};

// --- The directory: what is found, what is refused ---------------------------------

struct DirectoryCase {
    const char* label;
    std::string archive;
    std::string root;
    Files found;                       // path -> the bytes it opens to
    std::vector<std::string> missing;  // paths that must be neither stat-ed nor opened
    std::string log;                   // a piece of the log, or empty when nothing is logged
};

std::vector<DirectoryCase> directoryCases() {
    const Files two{{"a.txt", "alpha"}, {"dir/b.bin", std::string("\0b\xff", 3)}};
    const std::string honest = pack(two);
    const std::string oneEntry = record("x", 0, 4);
    std::vector<DirectoryCase> cases{
        {"no files", header(0), "", {}, {"a.txt", ""}, ""},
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
        {"a header cut short", header(1).substr(0, 9), "", {}, {}, "header is truncated"},
        {"a count far beyond the bytes",
         header(~std::uint64_t{0}) + record("x", 0, 4),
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
         header(1) + le(0xFFFFFFFF, 4) + std::string(40, 'n'),
         "",
         {},
         {},
         "entry 0 runs past the end"},
        {"a name length one past the end",
         header(1) + le(21, 4) + std::string(36, 'n'),
         "",
         {},
         {},
         "runs past the end"},
        {"a second name running past the end",
         header(2) + oneEntry + le(30, 4) + std::string(15, 'n'),
         "",
         {{"x", "BOX1"}},
         {},
         "entry 1 runs past the end"},
        {"a file starting past the end",
         header(1) + record("far", 1000, 1),
         "",
         {},
         {"far"},
         "lie outside the archive"},
        {"a file running past the end",
         header(2) + record("long", 0, 59) + record("ok", 0, 4),
         "",
         {{"ok", "BOX1"}},
         {"long"},
         "\"long\" lie outside the archive (offset 0, size 59)"},
        {"a file ending exactly at the end",
         header(1) + record("all", 0, 35),
         "",
         {{"all", header(1) + record("all", 0, 35)}},
         {},
         ""},
        {"an offset and size that wrap around",
         header(1) + record("wrap", 16, ~std::uint64_t{0} - 8),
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
    };
    return cases;
}

TEST_F(BoxFileSystemTest, DirectoryEntriesAndRefusals) {
    for (const DirectoryCase& c : directoryCases()) {
        SCOPED_TRACE(c.label);
        ostrel::ArrayStream archive(bytesOf(c.archive));
        BoxFileSystem box(&archive, false, c.root);
        EXPECT_EQ(box.entries().count(), c.found.size());
        for (const auto& [path, bytes] : c.found) {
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
    EXPECT_FALSE(second->readable());
    // Opening moved the archive; a third open still finds its bytes.
    EXPECT_EQ(readThrough(box, "f"), "0123456789");
    EXPECT_EQ(box.openDir(""), nullptr);
    EXPECT_EQ(box.openDir("f"), nullptr);
}

TEST_F(BoxFileSystemTest, NoStreamMountsNothing) {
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
    vfs.mountDirectory((dir.path() / "plain").string());
    ostrel::InputStream* file = disk.openForInput(archivePath);
    ASSERT_NE(file, nullptr);
    vfs.mount(ostrel::memory::New<BoxFileSystem>(file, true, "assets"));

    EXPECT_EQ(readThrough(vfs, "shared.txt"), "from the archive");
    EXPECT_EQ(readThrough(vfs, "only-box.txt"), "box only");
    EXPECT_EQ(readThrough(vfs, "only-folder.txt"), "folder only");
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
    BoxFileSystem box(disk.openForInput(archivePath), true);
    ASSERT_EQ(box.entries().count(), 2u);

    std::filesystem::resize_file(archivePath, bytes.size() - 10);
    EXPECT_EQ(readThrough(box, "head"), "H");
    EXPECT_EQ(readThrough(box, "tail"), std::nullopt);
    EXPECT_NE(takeLog().find("\"tail\" could not be read in full"), std::string::npos);
}

// A stream that cannot seek cannot serve entries: nothing is mounted.
class OneWayStream : public ostrel::ArrayStream {
public:
    using ostrel::ArrayStream::ArrayStream;
    bool seekable() override { return false; }
};

TEST_F(BoxFileSystemTest, UnseekableArchiveMountsNothing) {
    const std::string bytes = pack({{"a", "1"}});
    OneWayStream archive(bytesOf(bytes));
    BoxFileSystem box(&archive, false);
    EXPECT_EQ(box.entries().count(), 0u);
    EXPECT_NE(takeLog().find("cannot seek"), std::string::npos);
}

}  // namespace
