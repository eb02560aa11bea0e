/*
 * Keeps a property set in a file inside the application-data folder. The constructor checks the
 * name, builds the path and loads the file, and save writes the whole set back by replacing the
 * file. A file that was found but not read whole blocks every save, so a partial parse never
 * overwrites the full file. An empty path, left by a refused name, makes load do nothing and save
 * fail.
 */
#include <corvale/core/persistent.h>

#include <corvale/core/logger.h>
#include <ostrel/memory/memory.h>
#include <ostrel/platform/file.h>

#include <cerrno>

namespace corvale {

// The last part after a slash or backslash must be a real name: "a/b.ini" passes, while "a/" and
// "a/.." fail.
bool isStorageFileName(std::string_view fileName) {
    if (!isConfinedPath(fileName)) {
        return false;
    }
    const std::size_t slash = fileName.find_last_of("/\\");
    const std::string_view last = slash == std::string_view::npos ? fileName : fileName.substr(slash + 1);
    return !last.empty() && last != "." && last != "..";
}

PersistentStorage::PersistentStorage(VirtualFileSystem& vfs, std::string_view fileName, ostrel::Owner* owner)
    : ostrel::Owner(owner),
      props(ostrel::memory::New<Properties>(this)),
      localFs_(&vfs.base()),
      fileName_(fileName) {
    if (!isStorageFileName(fileName)) {
        logger::logError("Persistent storage: refused the file name \"", fileName,
                         "\": it must name a file inside the application-data folder");
        // filePath_ stays empty here, which is what later tells load and save that there is no
        // file.
        return;
    }
    vfs.createAppDataFolder();
    const std::string& folder = vfs.appDataFolder();
    // With no application-data folder the bare name is used; otherwise the two are joined with a
    // backslash.
    filePath_ = folder.empty() ? std::string(fileName) : folder + "\\" + std::string(fileName);
    logger::logInfo("Using persistent storage file: ", filePath_);
    load();
}

PersistentStorage::~PersistentStorage() = default;

void PersistentStorage::load() {
    unreadFile_ = false;
    ostrel::FileStatus status;
    // A file that stat does not find leaves the values untouched and saving allowed.
    if (filePath_.empty() || !localFs_->stat(filePath_, status)) {
        return;
    }
    ostrel::InputStream* in = localFs_->openForInput(filePath_);
    if (in == nullptr) {
        logger::logError("Persistent storage: cannot read \"", filePath_, "\"");
        unreadFile_ = true;
        return;
    }
    const std::uint64_t size = in->size();
    std::uint64_t length = 0;
    std::span<std::uint8_t> bytes = ostrel::stdfs::readAllBytes(*in, &length);
    ostrel::memory::Delete(in);
    if (length < size) {
        // Part of a file would parse into part of the values, and the next save
        // would make that loss permanent.
        logger::logError("Persistent storage: read only ", length, " of the ", size, " bytes of \"",
                         filePath_, "\"");
        unreadFile_ = true;
    } else {
        props->parse(
            std::string_view(reinterpret_cast<const char*>(bytes.data()), static_cast<std::size_t>(length)));
    }
    ostrel::memory::DeleteArray(bytes);
}

bool PersistentStorage::save() {
    if (filePath_.empty()) {
        logger::logError("Persistent storage: \"", fileName_, "\" has no file to save to");
        return false;
    }
    if (unreadFile_) {
        logger::logError("Persistent storage: cannot save \"", filePath_,
                         "\": the file there was not read whole, and saving would lose its values");
        return false;
    }
    bool complete = true;
    // Every value is checked before the text is built, so save can report that some were left out.
    props->forEach([&complete](std::string_view, const DProperty& p) {
        complete = complete && props::isWritable(p.type, p.name, p.data);
    });
    // Values the format cannot carry are logged and left out here.
    ostrel::String text = props->toString();
    const auto native = ostrel::platform::nativePath(filePath_);
    // A path with no native form fails as EINVAL. replaceFile returns an error number, 0 on
    // success.
    const int error = native ? ostrel::platform::replaceFile(*native, text.slice()) : EINVAL;
    if (error != 0) {
        logger::logError("Persistent storage: cannot save \"", filePath_,
                         "\": ", ostrel::platform::errorText(error));
        return false;
    }
    // The file was written, yet the result is false when any value could not be carried.
    return complete;
}

}  // namespace corvale
