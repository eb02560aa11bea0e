#pragma once
// Spellings of the paths of one small tree of files, each with the file it reaches.
// The disk's file systems and the engine's mounts (folders and archives) are checked
// on this one table, so that every mount answers as the disk does.

namespace testsupport {

struct SpelledFile {
    const char* name;
    const char* bytes;
};

// The tree: written into a folder, or packed into an archive under these names.
inline constexpr SpelledFile spelledTree[] = {
    {"models/c.bin", "c-bytes"},
    {"models/sub/d.bin", "d-bytes"},
    {"top.bin", "t-bytes"},
};

struct Spelling {
    const char* path;       // relative to the tree's root
    const char* onDisk;     // the bytes it opens to on the disk; null when it opens nothing
    const char* inArchive;  // the same in an archive, which keeps ".." parts as written
    bool climbs;            // leaves the root: refused by every mount
};

inline constexpr Spelling pathSpellings[] = {
    {"models/c.bin", "c-bytes", "c-bytes", false},
    {"./models/c.bin", "c-bytes", "c-bytes", false},
    {"models//c.bin", "c-bytes", "c-bytes", false},
    {"models/./c.bin", "c-bytes", "c-bytes", false},
    {"models\\c.bin", "c-bytes", "c-bytes", false},
    {".//models\\.\\\\c.bin", "c-bytes", "c-bytes", false},
    {"././top.bin", "t-bytes", "t-bytes", false},
    {"models/sub//./d.bin", "d-bytes", "d-bytes", false},
    // Folders and files asked for as folders open nothing.
    {"models", nullptr, nullptr, false},
    {"models/sub/./", nullptr, nullptr, false},
    {"models/c.bin/", nullptr, nullptr, false},
    {"models/c.bin/.", nullptr, nullptr, false},
    {"models/c.bin\\\\", nullptr, nullptr, false},
    {".", nullptr, nullptr, false},
    {"", nullptr, nullptr, false},
    {"c.bin", nullptr, nullptr, false},
    {"MODELS/c.bin", nullptr, nullptr, false},
    // ".." leads back only from a folder that is there; an archive has no folders
    // of its own and finds no name with ".." in it but the one it was written with.
    {"models/sub/../c.bin", "c-bytes", nullptr, false},
    {"models/missing/../c.bin", nullptr, nullptr, false},
    {"../top.bin", nullptr, nullptr, true},
    {"./../top.bin", nullptr, nullptr, true},
    {"models/../../top.bin", nullptr, nullptr, true},
    {"models\\..\\..\\top.bin", nullptr, nullptr, true},
};

}  // namespace testsupport
