// A per-user storage file on arbitrary text, on the disk in a folder of its own
// that stands for the application-data folder. A storage made over it loads
// exactly what the settings parser reads from the text (up to an error); saved
// and made again, it gives back every value the format can carry, and the save
// reports whether it could carry them all.
#include <corvale/core/logger.h>
#include <corvale/core/persistent.h>
#include <corvale/core/vfs.h>

#include "engine_fuzz.h"
#include "fuzz_check.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

std::filesystem::path folder;
corvale::VirtualFileSystem* vfs = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzref::quietLog(false);
    // In memory where the system has such a folder: a save flushes the file to
    // the disk, which on a disk costs more than the rest of a run.
    std::string pattern = "/dev/shm/storage_fuzz.XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) {
        pattern = (std::filesystem::temp_directory_path() / "storage_fuzz.XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    }
    folder = pattern;
    std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    });
    ::setenv("APPDATA", folder.c_str(), 1);
    vfs = new corvale::VirtualFileSystem;
    vfs->setAppDataFolder("corvale");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    vfs->createAppDataFolder();
    {
        std::ofstream file(folder / "corvale" / "scores.conf", std::ios::binary | std::ios::trunc);
        file.write(text.data(), static_cast<std::streamsize>(text.size()));
        FUZZ_CHECK(file.good());
    }
    const fuzzref::Entries read = fuzzref::parsedEntries(text);

    corvale::PersistentStorage storage(*vfs, "scores.conf", nullptr);
    FUZZ_CHECK(storage.filePath() == folder.string() + "\\corvale\\scores.conf");
    FUZZ_CHECK(fuzzref::entriesOf(*storage.props) == read);

    fuzzref::Entries carried;
    for (const auto& [name, value] : read)
        if (corvale::props::isWritable(value.first, name, value.second)) carried.emplace(name, value);
    FUZZ_CHECK(storage.save() == (carried.size() == read.size()));
    corvale::PersistentStorage again(*vfs, "scores.conf", nullptr);
    FUZZ_CHECK(fuzzref::entriesOf(*again.props) == carried);
    return 0;
}
