#include <corvale/resource/boxfs.h>

#include <corvale/core/logger.h>
#include <corvale/core/vfs.h>
#include <ostrel/core/checked.h>
#include <ostrel/memory/memory.h>

#include <limits>
#include <unordered_map>

namespace corvale {

namespace {

// Name length, offset and size around the name's bytes.
constexpr std::uint64_t entryFixedBytes = 4 + 8 + 8;

// Reads exactly `count` bytes while `remaining` (the bytes the archive still holds)
// allows them, and counts them off.
bool readExact(ostrel::InputStream& in, void* buffer, std::uint64_t count, std::uint64_t& remaining) {
    if (count > remaining) return false;
    if (in.readBytes(buffer, static_cast<std::size_t>(count)) != count) return false;
    remaining -= count;
    return true;
}

template <class T>
bool readNumber(ostrel::InputStream& in, T& value, std::uint64_t& remaining) {
    if (remaining < sizeof(T) || !ostrel::stream::readValue(in, value)) return false;
    remaining -= sizeof(T);
    return true;
}

}  // namespace

// ---------------------------------------------------------------------------------
// UnmanagedArrayStream

UnmanagedArrayStream::UnmanagedArrayStream(std::span<std::uint8_t> bytes)
    : ostrel::ArrayStream(bytes), bytes_(bytes) {}

UnmanagedArrayStream::~UnmanagedArrayStream() {
    ostrel::memory::DeleteArray(bytes_);
}

// ---------------------------------------------------------------------------------
// BoxFileSystem

BoxFileSystem::BoxFileSystem(ostrel::InputStream* archive, bool ownsStream, std::string_view rootDirectory)
    : archive_(archive), ownsStream_(ownsStream), rootDirectory_(rootDirectory) {
    readDirectory();
}

BoxFileSystem::~BoxFileSystem() {
    entries_.clear();
    if (ownsStream_ && archive_ != nullptr) ostrel::memory::Delete(archive_);
}

void BoxFileSystem::readDirectory() {
    if (archive_ == nullptr) {
        logger::logError("Box archive: no archive stream");
        return;
    }
    if (!archive_->seekable()) {
        logger::logError("Box archive: the archive stream cannot seek");
        return;
    }
    const std::uint64_t archiveSize = archive_->size();
    const std::uint64_t start = archive_->getPosition();
    std::uint64_t remaining = start <= archiveSize ? archiveSize - start : 0;

    std::uint8_t magic[4];
    std::uint64_t count = 0;
    if (!readExact(*archive_, magic, sizeof magic, remaining) || !readNumber(*archive_, count, remaining)) {
        logger::logError("Box archive: the header is truncated (", archiveSize, " bytes)");
        return;
    }
    // Every entry takes at least its fixed fields, so the bytes left bound the count
    // however large the archive claims it to be.
    const std::uint64_t room = remaining / entryFixedBytes;
    if (count > room) {
        logger::logError("Box archive: the directory claims ", count,
                         " files but the archive has room for at most ", room);
        count = room;
    }

    // Names are kept and looked up in the spelling the disk resolves them to
    // (resolvedPath), so that "./models/a.bin", "models//a.bin" and "models/a.bin" are
    // one file here as they are in a mounted folder. The root is spelt the same way.
    std::string root = rootDirectory_.empty() ? std::string() : resolvedPath(rootDirectory_);
    if (root.ends_with('/')) root.pop_back();
    const std::string prefix = root.empty() || root == "." ? std::string() : root + "/";
    // The name each stored entry was written as: a later entry of that very name
    // replaces it, another spelling of it is refused.
    std::unordered_map<std::string, std::string> writtenAs;
    std::string name;
    for (std::uint64_t i = 0; i < count; ++i) {
        std::uint32_t nameLength = 0;
        BoxEntry entry;
        std::uint64_t need = 0;
        if (!readNumber(*archive_, nameLength, remaining) ||
            !ostrel::checkedAdd(std::uint64_t{nameLength}, entryFixedBytes - 4, need) || need > remaining) {
            logger::logError("Box archive: directory entry ", i, " runs past the end of the archive");
            return;
        }
        name.assign(nameLength, '\0');
        if (!readExact(*archive_, name.data(), nameLength, remaining) ||
            !readNumber(*archive_, entry.offset, remaining) ||
            !readNumber(*archive_, entry.size, remaining)) {
            logger::logError("Box archive: directory entry ", i, " is truncated");
            return;
        }

        std::uint64_t end = 0;
        if (!ostrel::checkedAdd(entry.offset, entry.size, end) || end > archiveSize ||
            entry.size > std::numeric_limits<std::size_t>::max()) {
            logger::logError("Box archive: the bytes of \"", logger::printable(name),
                             "\" lie outside the archive (offset ", entry.offset, ", size ", entry.size, ")");
            continue;
        }
        const std::string folded = resolvedPath(name);
        std::string_view stored = folded;
        if (!prefix.empty()) {
            if (!stored.starts_with(prefix)) continue;
            stored.remove_prefix(prefix.size());
            if (stored.empty()) continue;  // the root folder itself
        }
        if (!isConfinedPath(name) || !isConfinedPath(stored)) {
            logger::logError("Box archive: refused the entry name \"", logger::printable(name), "\"");
            continue;
        }
        const auto [first, fresh] = writtenAs.try_emplace(std::string(stored), name);
        if (!fresh && first->second != name) {
            logger::logError("Box archive: the entry \"", logger::printable(name),
                             "\" names the same file as \"", logger::printable(first->second),
                             "\": the first is kept");
            continue;
        }
        entries_.set(stored, entry);
    }
}

bool BoxFileSystem::stat(std::string_view path, ostrel::FileStatus& status) {
    status = {};
    const BoxEntry* entry = entries_.find(resolvedPath(path));
    if (entry == nullptr) return false;
    status.isFile = true;
    status.sizeInBytes = entry->size;
    return true;
}

ostrel::InputStream* BoxFileSystem::openForInput(std::string_view path) {
    const BoxEntry* found = entries_.find(resolvedPath(path));
    if (found == nullptr) return nullptr;
    const BoxEntry entry = *found;

    std::lock_guard<std::mutex> lock(archiveLock_);
    // The archive may have shrunk since its directory was read.
    std::uint64_t end = 0;
    if (!ostrel::checkedAdd(entry.offset, entry.size, end) || end > archive_->size() ||
        !archive_->setPosition(entry.offset)) {
        logger::logError("Box archive: \"", logger::printable(path), "\" lies beyond the end of the archive");
        return nullptr;
    }
    std::span<std::uint8_t> bytes =
        ostrel::memory::NewArray<std::uint8_t>(static_cast<std::size_t>(entry.size));
    if (archive_->readBytes(bytes.data(), bytes.size()) != bytes.size()) {
        logger::logError("Box archive: \"", logger::printable(path), "\" could not be read in full");
        ostrel::memory::DeleteArray(bytes);
        return nullptr;
    }
    return ostrel::memory::New<UnmanagedArrayStream>(bytes);
}

ostrel::Directory* BoxFileSystem::openDir(std::string_view) {
    return nullptr;
}

}  // namespace corvale
