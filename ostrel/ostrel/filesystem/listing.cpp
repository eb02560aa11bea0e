/*
 * Feeds a DelegateInputRange from the platform directory reader. The reader is opened on the first
 * fetch and closed when it runs out. The subclass decides through restarts whether close and
 * contents rewind the listing.
 */
#include <ostrel/filesystem/listing.h>

#include <utility>

namespace ostrel {

ListingDirectory::ListingDirectory(std::string nativePath) : path_(std::move(nativePath)) {}

void ListingDirectory::openNow() {
    started_ = true;
    reader_.open(path_);
}

bool ListingDirectory::fetch(DirEntry& entry) {
    if (!started_) {
        openNow();
    }
    platform::DirectoryItem item;
    if (!reader_.next(item)) {
        reader_.close();
        return false;
    }
    entry.name = std::move(item.name);
    entry.isFile = item.isFile;
    entry.isDirectory = item.isDirectory;
    return true;
}

void ListingDirectory::close() {
    reader_.close();
    if (restarts()) {
        started_ = false;
    }
}

InputRange<DirEntry>& ListingDirectory::contents() {
    if (restarts()) {
        reader_.close();
        started_ = false;
    }
    // Replaces the range held in range_, so a reference returned by an earlier call now sees the
    // new range.
    range_ = DelegateInputRange<DirEntry>([this](DirEntry& entry) { return fetch(entry); });
    return range_;
}

}  // namespace ostrel
