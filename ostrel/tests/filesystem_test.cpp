/*
 * Runs one behavioural suite against both StdFileSystem and LocalFileSystem, each test on a fresh
 * temporary directory, then pins down where the two differ. The shared part covers stat results,
 * which opens succeed under which flags, links, paths past 32 bits, listing, directory creation
 * and recursive removal. Several paths are spelled with backslashes to show both implementations
 * accept either separator. The separate tests record the differences: end-of-file flags, seeking
 * on output streams, whether a listing can be read twice, and whether a missing path throws or
 * returns false.
 */
#include <ostrel/filesystem/local.h>
#include <ostrel/filesystem/stdfs.h>
#include <ostrel/memory/memory.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include <sys/stat.h>

#include "support/held.h"
#include "support/path_spellings.h"
#include "support/temp_directory.h"

namespace fs = std::filesystem;
using namespace ostrel;
using testsupport::TempDirectory;

namespace {

using ostrel::testing::Held;
using ostrel::testing::readAll;

// Lets the Held type be deduced from the raw pointer a file system call returns.
template <class T>
Held<T> hold(T* p) {
    return Held<T>(p);
}

std::vector<std::string> names(InputRange<DirEntry>& range) {
    std::vector<std::string> seen;
    for (const DirEntry& e : range) {
        // Directories get a trailing "/", and entries that are neither file nor directory, such as
        // a FIFO, get "?". Sorting makes the result independent of listing order.
        seen.push_back(e.name + (e.isDirectory ? "/" : "") + (e.isFile ? "" : (e.isDirectory ? "" : "?")));
    }
    std::sort(seen.begin(), seen.end());
    return seen;
}

struct FileSystemKind {
    const char* name;
    std::function<FileSystem*()> make;
};

// Each AnyFileSystem test runs once per entry, and the name becomes the instance's suffix.
const FileSystemKind kinds[] = {
    {"Std", [] { return memory::New<StdFileSystem>(); }},
    {"Local", [] { return memory::New<LocalFileSystem>(); }},
};

// Behaviour that callers cannot tell apart between the two file systems.
class AnyFileSystem : public ::testing::TestWithParam<FileSystemKind> {
protected:
    // Every test gets a new file system from its parameter and a new temporary directory.
    Held<FileSystem> fs_{GetParam().make()};
    TempDirectory dir_;
};

}  // namespace

INSTANTIATE_TEST_SUITE_P(Both, AnyFileSystem, ::testing::ValuesIn(kinds),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_P(AnyFileSystem, StatReportsKindSizeAndRights) {
    dir_.write("f.bin", "0123456789");
    dir_.write("sub/inner.txt", "abc");
    const std::string readOnly = dir_.write("ro.txt", "r");
    // Dropping owner write lets the permissions check see read without write.
    fs::permissions(readOnly, fs::perms::owner_read);
    // A FIFO is found but is neither a regular file nor a directory.
    ASSERT_EQ(mkfifo((dir_ / "pipe").c_str(), 0600), 0);

    struct Case {
        std::string path;
        bool found, isFile, isDirectory;
        std::uint64_t size;
        std::uint32_t permissions;  // of read and write only
    };
    const std::uint32_t rw = FilePermissions::read | FilePermissions::write;
    // The third case reaches a nested file through backslash separators.
    const Case cases[] = {
        {dir_ / "f.bin", true, true, false, 10, rw},
        {dir_ / "sub", true, false, true, 0, rw},
        {dir_.path().string() + "\\sub\\inner.txt", true, true, false, 3, rw},
        {readOnly, true, true, false, 1, FilePermissions::read},
        {dir_ / "pipe", true, false, false, 0, rw},
        {dir_ / "missing", false, false, false, 0, 0},
    };
    for (const Case& c : cases) {
        FileStatus status;
        // A stale 77 must be overwritten with 0 for directories, the pipe and the missing path.
        status.sizeInBytes = 77;
        EXPECT_EQ(fs_->stat(c.path, status), c.found) << c.path;
        EXPECT_EQ(status.isFile, c.isFile) << c.path;
        EXPECT_EQ(status.isDirectory, c.isDirectory) << c.path;
        EXPECT_EQ(status.sizeInBytes, c.size) << c.path;
        EXPECT_EQ(status.permissions & rw, c.permissions) << c.path;
        // A modification time is set exactly when the path was found.
        EXPECT_EQ(status.modificationTime != FileTime{}, c.found) << c.path;
    }
}

TEST_P(AnyFileSystem, OpenForInputOpensOnlyReadableRegularFiles) {
    dir_.write("a/b.txt", "hello");
    ASSERT_EQ(mkfifo((dir_ / "pipe").c_str(), 0600), 0);
    // Backslashes must resolve like slashes for opening too.
    auto in = hold(fs_->openForInput(dir_.path().string() + "\\a\\b.txt"));
    ASSERT_NE(in, nullptr);
    EXPECT_EQ(in->size(), 5u);
    EXPECT_TRUE(in->seekable());
    EXPECT_EQ(readAll(*in), "hello");
    // A directory, a missing path, a FIFO and the empty path all give null.
    for (const std::string& path : {dir_ / "a", dir_ / "missing", dir_ / "pipe", std::string()}) {
        EXPECT_EQ(hold(fs_->openForInput(path)), nullptr) << path;
    }
}

// Every spelling of a path that the disk resolves to one file reaches that file
// (the table the engine's mounts are checked on too).
TEST_P(AnyFileSystem, SpellingsOfAPathReachTheFileTheDiskResolvesThemTo) {
    for (const testsupport::SpelledFile& f : testsupport::spelledTree) dir_.write(f.name, f.bytes);
    for (const testsupport::Spelling& s : testsupport::pathSpellings) {
        if (s.climbs) continue;  // out of the temporary folder: nothing of this test's
        SCOPED_TRACE(s.path);
        const std::string path = dir_.path().string() + "/" + s.path;
        FileStatus status;
        // stat counts a spelling as a file exactly when the table gives it contents on disk.
        EXPECT_EQ(fs_->stat(path, status) && status.isFile, s.onDisk != nullptr);
        auto in = hold(fs_->openForInput(path));
        if (s.onDisk == nullptr) {
            EXPECT_EQ(in, nullptr);
            continue;
        }
        ASSERT_NE(in, nullptr);
        EXPECT_EQ(readAll(*in), s.onDisk);
        EXPECT_EQ(status.sizeInBytes, std::string_view(s.onDisk).size());
    }
}

TEST_P(AnyFileSystem, OpenFlagsDecideCreationAndTruncation) {
    using F = FileOpenFlags;
    struct Case {
        std::uint32_t flags;
        bool existing;
        const char* after;  // contents after writing "X"; null when the open fails
    };
    // Without create, a missing file fails. Truncate alone does not create. Exclusive alone
    // creates a missing file but refuses an existing one, even with the other flags set. Writing
    // "X" without truncate overwrites only the first byte of "hello", giving "Xello".
    const Case cases[] = {
        {0, false, nullptr},
        {0, true, "Xello"},
        {F::create, false, "X"},
        {F::create, true, "Xello"},
        {F::truncate, false, nullptr},
        {F::truncate, true, "X"},
        {F::create | F::truncate, false, "X"},
        {F::create | F::truncate, true, "X"},
        {F::exclusive, false, "X"},
        {F::exclusive, true, nullptr},
        {F::create | F::truncate | F::exclusive, true, nullptr},
    };
    // Every case is tried through openForOutput and through openForIO.
    for (bool io : {false, true}) {
        for (const Case& c : cases) {
            TempDirectory dir;
            if (c.existing) dir.write("f", "hello");
            // The cast gives both arms of the conditional the same OutputStream pointer type.
            Held<OutputStream> out(io ? static_cast<OutputStream*>(fs_->openForIO(dir / "f", c.flags))
                                      : fs_->openForOutput(dir / "f", c.flags));
            const std::string label = std::string(io ? "io " : "out ") + std::to_string(c.flags) +
                                      (c.existing ? " existing" : " missing");
            if (c.after == nullptr) {
                EXPECT_EQ(out, nullptr) << label;
                // A failed open must neither create the file nor change an existing one.
                EXPECT_EQ(dir.exists("f"), c.existing) << label;
                if (c.existing) EXPECT_EQ(dir.read("f"), "hello") << label;
                continue;
            }
            ASSERT_NE(out, nullptr) << label;
            EXPECT_TRUE(out->writable()) << label;
            EXPECT_EQ(out->writeBytes("X", 1), 1u) << label;
            // The stream is released before reading back, so the written byte is on disk.
            out.reset();
            EXPECT_EQ(dir.read("f"), c.after) << label;
        }
    }
}

TEST_P(AnyFileSystem, AnExclusiveOpenNeverFollowsALink) {
    dir_.write("inside/kept", "hello");
    dir_.write("outside/other", "");
    // The dangling link points at a name outside the folder. An exclusive open must fail instead
    // of creating that name through the link.
    fs::create_symlink("../outside/made", dir_ / "inside/dangling");
    fs::create_symlink("kept", dir_ / "inside/to-kept");
    for (const char* name : {"dangling", "to-kept"}) {
        const std::string path = dir_ / (std::string("inside/") + name);
        EXPECT_EQ(hold(fs_->openForOutput(path, FileOpenFlags::create | FileOpenFlags::exclusive)), nullptr)
            << name;
        EXPECT_EQ(hold(fs_->openForIO(path, FileOpenFlags::exclusive)), nullptr) << name;
    }
    EXPECT_FALSE(dir_.exists("outside/made"));
    EXPECT_EQ(dir_.read("inside/kept"), "hello");
}

TEST_P(AnyFileSystem, PositionsAndSizesGoPastThirtyTwoBits) {
    // A sparse file: only the last byte is written.
    const std::uint64_t far = (std::uint64_t{1} << 32) + 3;
    {
        auto io = hold(fs_->openForIO(dir_ / "big", FileOpenFlags::create));
        ASSERT_NE(io, nullptr);
        ASSERT_TRUE(io->setPosition(far));
        EXPECT_EQ(io->getPosition(), far);
        EXPECT_EQ(io->writeBytes("Z", 1), 1u);
        EXPECT_EQ(io->getPosition(), far + 1);
    }
    FileStatus status;
    ASSERT_TRUE(fs_->stat(dir_ / "big", status));
    EXPECT_EQ(status.sizeInBytes, far + 1);
    auto in = hold(fs_->openForInput(dir_ / "big"));
    ASSERT_NE(in, nullptr);
    EXPECT_EQ(in->size(), far + 1);
    ASSERT_TRUE(in->setPosition(far));
    char c = 0;
    // Two bytes are asked for at the last position and one exists, so the count is 1.
    EXPECT_EQ(in->readBytes(&c, 2), 1u);
    EXPECT_EQ(c, 'Z');
    EXPECT_EQ(in->getPosition(), far + 1);
}

TEST_P(AnyFileSystem, WritingOpensRefuseDirectoriesAndLeaveThemAlone) {
    dir_.write("d/keep", "k");
    EXPECT_EQ(hold(fs_->openForOutput(dir_ / "d", FileOpenFlags::create | FileOpenFlags::truncate)), nullptr);
    EXPECT_EQ(hold(fs_->openForIO(dir_ / "d", FileOpenFlags::create)), nullptr);
    // Without recursive creation, a missing parent folder makes the open fail.
    EXPECT_EQ(hold(fs_->openForOutput(dir_ / "no/such/folder/f", FileOpenFlags::create)), nullptr);
    EXPECT_EQ(dir_.read("d/keep"), "k");
}

TEST_P(AnyFileSystem, ListingLeavesOutDotEntriesAndCallerOwnsEachDirectory) {
    dir_.write("file.txt", "x");
    dir_.write("sub/inner", "y");
    dir_.write("back\\slash", "z");
    ASSERT_EQ(mkfifo((dir_ / "pipe").c_str(), 0600), 0);
    // A backslash inside a name stays part of the name in the listing. The FIFO is listed with its
    // "?" mark.
    const std::vector<std::string> expected = {"back\\slash", "file.txt", "pipe?", "sub/"};

    auto first = hold(fs_->openDir(dir_.path().string()));
    auto second = hold(fs_->openDir(dir_.path().string()));  // the first stays valid
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(names(first->contents()), expected);
    EXPECT_EQ(names(second->contents()), expected);

    auto sub = hold(fs_->openDir(dir_.path().string() + "\\sub"));
    ASSERT_NE(sub, nullptr);
    std::vector<std::string> seen;
    EXPECT_EQ(sub->contents().forEachWithIndex([&](std::size_t i, const DirEntry& e) {
        seen.push_back(std::to_string(i) + e.name);
        return 7;  // stops at once and is handed back
    }),
              7);
    EXPECT_EQ(seen, std::vector<std::string>{"0inner"});

    for (const std::string& path : {dir_ / "file.txt", dir_ / "missing"}) {
        EXPECT_EQ(hold(fs_->openDir(path)), nullptr) << path;
    }
}

TEST_P(AnyFileSystem, CreateDirMakesParentsOnlyWhenRecursive) {
    EXPECT_FALSE(fs_->createDir(dir_ / "a/b/c", false));
    EXPECT_FALSE(dir_.exists("a"));
    EXPECT_TRUE(fs_->createDir(dir_.path().string() + "\\a\\b\\c", true));
    EXPECT_TRUE(fs::is_directory(dir_ / "a/b/c"));
    // Creating a directory that already exists reports false even when recursive.
    EXPECT_FALSE(fs_->createDir(dir_ / "a/b/c", true));  // exists already
    EXPECT_TRUE(fs_->createDir(dir_ / "a/b/d", false));  // parent present
    // A trailing separator is accepted.
    EXPECT_TRUE(fs_->createDir(dir_ / "x/y/", true));
    EXPECT_TRUE(fs::is_directory(dir_ / "x/y"));
}

TEST_P(AnyFileSystem, RecursiveRemovalStaysInsideTheTree) {
    TempDirectory outside;
    outside.write("keep/precious.txt", "data");
    dir_.write("tree/a.txt", "a");
    dir_.write("tree/sub/deeper/b.txt", "b");
    // Both links inside the tree lead outside it. Recursive removal must delete the links
    // themselves, and precious.txt must survive.
    fs::create_directory_symlink(outside.path() / "keep", dir_ / "tree/sub/link");
    fs::create_symlink(outside / "keep/precious.txt", dir_ / "tree/file-link");

    // A non-empty directory is not removed without the recursive flag.
    EXPECT_FALSE(fs_->remove(dir_ / "tree", false));
    EXPECT_TRUE(dir_.exists("tree/a.txt"));
    EXPECT_TRUE(fs_->remove(dir_.path().string() + "\\tree", true));
    EXPECT_FALSE(dir_.exists("tree"));
    EXPECT_EQ(outside.read("keep/precious.txt"), "data");

    // A separator at the end of a link's path removes the link, not what it leads to.
    for (const char* end : {"/", "\\"}) {
        // The link is made again on each pass because the previous pass removed it.
        fs::create_directory_symlink(outside.path() / "keep", dir_ / "link");
        EXPECT_TRUE(fs_->remove(dir_.path().string() + "/link" + end, true)) << end;
        EXPECT_FALSE(fs::is_symlink(dir_ / "link")) << end;
        EXPECT_EQ(outside.read("keep/precious.txt"), "data") << end;
    }

    dir_.write("single", "s");
    EXPECT_TRUE(fs_->remove(dir_ / "single", false));
    EXPECT_FALSE(dir_.exists("single"));
}

// ---------------------------------------------------------------------------------
// StdFileSystem

TEST(StdFileSystem, EndFlagStaysSetAfterSeekingBack) {
    TempDirectory dir;
    dir.write("ten", "0123456789");
    StdFileSystem fs;
    auto in = hold(fs.openForInput(dir / "ten"));
    ASSERT_NE(in, nullptr);
    char buffer[16];
    EXPECT_TRUE(in->readable());
    EXPECT_EQ(in->readBytes(buffer, 16), 10u);
    EXPECT_FALSE(in->readable());
    EXPECT_TRUE(in->setPosition(0));
    // Seeking back does not clear the end flag, so readable stays false here.
    EXPECT_FALSE(in->readable());
    EXPECT_EQ(in->readBytes(buffer, 4), 4u);  // reading works all the same
    EXPECT_EQ(in->getPosition(), 4u);
}

TEST(StdFileSystem, OutputStreamIsNotSeekable) {
    TempDirectory dir;
    StdFileSystem fs;
    auto out = hold(fs.openForOutput(dir / "o", FileOpenFlags::create));
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->writeBytes("abc", 3), 3u);
    EXPECT_FALSE(out->seekable());
    // The output stream neither moves nor reports its position or size, and gives 0 for both.
    EXPECT_FALSE(out->setPosition(0));
    EXPECT_EQ(out->getPosition(), 0u);
    EXPECT_EQ(out->size(), 0u);
    out->flush();
    EXPECT_EQ(dir.read("o"), "abc");
}

TEST(StdFileSystem, IOStreamReadsWhatItJustWrote) {
    TempDirectory dir;
    dir.write("f", "abcdefgh");
    StdFileSystem fs;
    auto io = hold(fs.openForIO(dir / "f", 0));
    ASSERT_NE(io, nullptr);
    EXPECT_EQ(io->size(), 8u);
    // Writing "XY" overwrites the first two bytes, and the following read continues from position
    // 2.
    EXPECT_EQ(io->writeBytes("XY", 2), 2u);
    char rest[6] = {};
    EXPECT_EQ(io->readBytes(rest, 6), 6u);
    EXPECT_EQ(std::string(rest, 6), "cdefgh");
    ASSERT_TRUE(io->setPosition(1));
    char one = 0;
    EXPECT_EQ(io->readBytes(&one, 1), 1u);
    EXPECT_EQ(one, 'Y');
}

TEST(StdFileSystem, ReadAllBytesFromWhereverTheStreamStandsThenRewinds) {
    TempDirectory dir;
    dir.write("f", "hello");
    StdFileSystem fs;
    struct Case {
        std::uint64_t start;
        std::string bytes;
        std::uint64_t read;
    };
    // readAllBytes returns a buffer the size of the whole file, filled from the current position
    // with the rest left zero, and reports the bytes read. From position 2 that gives "llo" and
    // two zeros, with 3 read. It then rewinds to 0, and the caller frees the buffer with
    // memory::DeleteArray.
    const Case cases[] = {
        {0, "hello", 5},
        {2, std::string("llo\0\0", 5), 3},
        {5, std::string(5, '\0'), 0},
    };
    for (const Case& c : cases) {
        auto in = hold(fs.openForInput(dir / "f"));
        ASSERT_TRUE(in->setPosition(c.start));
        std::uint64_t read = 99;
        std::span<std::uint8_t> bytes = stdfs::readAllBytes(*in, &read);
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()), c.bytes) << c.start;
        EXPECT_EQ(read, c.read) << c.start;
        EXPECT_EQ(in->getPosition(), 0u) << c.start;
        memory::DeleteArray(bytes);
    }
}

TEST(StdFileSystem, ListingRestartsOnEveryContentsAndAfterClose) {
    TempDirectory dir;
    dir.write("a", "");
    dir.write("b", "");
    StdFileSystem fs;
    auto d = hold(fs.openDir(dir.path().string()));
    ASSERT_NE(d, nullptr);
    const std::vector<std::string> expected = {"a", "b"};
    EXPECT_EQ(names(d->contents()), expected);
    EXPECT_EQ(names(d->contents()), expected);
    InputRange<DirEntry>& range = d->contents();
    EXPECT_FALSE(range.empty());
    // Closing does not end the listing: the next contents call starts over.
    d->close();
    EXPECT_EQ(names(d->contents()), expected);
}

TEST(StdFileSystem, RemovingAMissingPathThrowsTheFileError) {
    TempDirectory dir;
    StdFileSystem fs;
    for (bool recursive : {false, true}) {
        try {
            fs.remove(dir / "missing", recursive);
            ADD_FAILURE() << "no exception";
        } catch (const fs::filesystem_error& e) {
            // The Std version throws filesystem_error carrying ENOENT and the path, whether or not
            // removal is recursive.
            EXPECT_EQ(e.code(), std::errc::no_such_file_or_directory);
            EXPECT_EQ(e.path1(), fs::path(dir / "missing"));
        }
    }
}

// ---------------------------------------------------------------------------------
// LocalFileSystem

TEST(LocalFileSystem, ShortReadSetsTheEndFlag) {
    TempDirectory dir;
    dir.write("ten", "0123456789");
    LocalFileSystem fs;
    auto in = hold(fs.openForInput(dir / "ten"));
    ASSERT_NE(in, nullptr);
    EXPECT_EQ(in->size(), 10u);
    ASSERT_TRUE(in->setPosition(6));
    char buffer[16];
    EXPECT_TRUE(in->readable());
    // Four of the sixteen bytes asked for remain from position 6, and this short read clears
    // readable.
    EXPECT_EQ(in->readBytes(buffer, 16), 4u);
    EXPECT_FALSE(in->readable());
    EXPECT_EQ(in->getPosition(), 10u);
}

TEST(LocalFileSystem, FailedTransfersAndQueriesThrow) {
    TempDirectory dir;
    dir.write("f", "abc");
    LocalFileSystem fs;
    auto out = hold(fs.openForOutput(dir / "f", 0));
    ASSERT_NE(out, nullptr);
    // The cast reaches LocalFile so the test can close the file while the stream is still held.
    auto* file = dynamic_cast<LocalFile*>(out.get());
    ASSERT_NE(file, nullptr);
    EXPECT_FALSE(file->readable());
    char c;
    EXPECT_THROW(file->readBytes(&c, 1), std::system_error);  // opened for writing only
    file->close();
    EXPECT_FALSE(file->writable());
    EXPECT_THROW(file->writeBytes("x", 1), std::system_error);
    EXPECT_THROW(file->size(), std::system_error);
    EXPECT_THROW(file->getPosition(), std::system_error);
    EXPECT_FALSE(file->setPosition(0));  // reports, never throws
}

TEST(LocalFileSystem, ListingIsReadOnce) {
    TempDirectory dir;
    dir.write("a", "");
    LocalFileSystem fs;
    auto d = hold(fs.openDir(dir.path().string()));
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(names(d->contents()), std::vector<std::string>{"a"});
    // The second contents call yields nothing: a LocalFileSystem listing can be read only once.
    EXPECT_EQ(names(d->contents()), std::vector<std::string>{});

    auto closed = hold(fs.openDir(dir.path().string()));
    closed->close();
    // A closed directory lists nothing.
    EXPECT_TRUE(closed->contents().empty());
    EXPECT_NE(hold(fs.openDir("")), nullptr);  // the current directory
}

TEST(LocalFileSystem, RemovingAMissingPathIsNoError) {
    TempDirectory dir;
    LocalFileSystem fs;
    // LocalFileSystem reports a missing path with false, where StdFileSystem throws.
    EXPECT_FALSE(fs.remove(dir / "missing", true));
    EXPECT_FALSE(fs.remove(dir / "missing", false));
}

TEST(LocalFileSystem, OpenForOutputNamesThePathItCannotOpen) {
    TempDirectory dir;
    const std::string path = dir / "no-folder/shot.png";
    try {
        Held<OutputStream> out(local::openForOutput(path, FileOpenFlags::create | FileOpenFlags::truncate));
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
        // Calling local::openForOutput directly throws a runtime_error naming the path, while the
        // file system method returns null for a missing folder.
        EXPECT_EQ(std::string(e.what()), "Failed to open \"" + path + "\" for writing");
    }
    // The same call succeeds once the parent folder exists.
    Held<OutputStream> out(local::openForOutput(dir / "shot.png", FileOpenFlags::create));
    EXPECT_NE(out, nullptr);
}
