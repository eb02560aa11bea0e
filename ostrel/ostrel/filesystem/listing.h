#pragma once
// The directory listing that both file systems of the library hand out: entries come
// from the platform's directory reader through a DelegateInputRange. The reader is
// opened on the first fetch and closed as soon as the listing ends, so an abandoned or
// finished listing holds no handle.

#include <string>

#include <ostrel/filesystem/delegaterange.h>
#include <ostrel/filesystem/filesystem.h>
#include <ostrel/platform/directory.h>

namespace ostrel {

class ListingDirectory : public Directory {
public:
    explicit ListingDirectory(std::string nativePath);

    void close() override;
    InputRange<DirEntry>& contents() override;

protected:
    // Whether a listing that was read through or closed starts again.
    virtual bool restarts() const = 0;
    // Opens the reader now instead of at the first fetch.
    void openNow();

private:
    bool fetch(DirEntry& entry);

    std::string path_;
    platform::DirectoryReader reader_;
    bool started_ = false;
    DelegateInputRange<DirEntry> range_;
};

}  // namespace ostrel
