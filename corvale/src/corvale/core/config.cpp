/*
 * Loads the owned Properties either from text directly or from a whole file. fromFile stats the
 * file, opens it, reads every byte and deletes the stream, then passes the bytes as text to the
 * same parser that parse uses.
 */
#include <corvale/core/config.h>

#include <corvale/core/logger.h>

#include <ostrel/filesystem/stdfs.h>
#include <ostrel/memory/memory.h>

namespace corvale {

Configuration::Configuration(ostrel::Owner* owner)
    : Owner(owner), props(ostrel::memory::New<Properties>(this)) {}

bool Configuration::parse(std::string_view text) {
    return props->parse(text);
}

bool Configuration::fromFile(ostrel::ReadOnlyFileSystem& fileSystem, std::string_view fileName) {
    ostrel::FileStatus status;
    if (!fileSystem.stat(fileName, status)) return false;
    ostrel::InputStream* stream = fileSystem.openForInput(fileName);
    if (!stream) return false;
    std::uint64_t bytesRead = 0;
    std::span<std::uint8_t> bytes = ostrel::stdfs::readAllBytes(*stream, &bytesRead);
    ostrel::memory::Delete(stream);
    // A short read would leave zero bytes in place of the missing text.
    bool result = false;
    if (bytesRead == bytes.size())
        result = props->parse({reinterpret_cast<const char*>(bytes.data()), bytes.size()});
    else
        logger::logError("Configuration: could not read all of \"", fileName, "\"");
    // The byte buffer is released on both paths, and only after parsing has finished with it.
    ostrel::memory::DeleteArray(bytes);
    return result;
}

}  // namespace corvale
