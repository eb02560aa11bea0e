#pragma once
// Configuration: a Properties filled from a text or from files of a file system.
// Reading several files in turn merges them: a later file replaces the values of
// the names it repeats and keeps the others.

#include <corvale/core/props.h>

#include <ostrel/filesystem/filesystem.h>
#include <ostrel/memory/owner.h>

#include <string_view>

namespace corvale {

class Configuration : public ostrel::Owner {
public:
    explicit Configuration(ostrel::Owner* owner = nullptr);

    Configuration(const Configuration&) = delete;
    Configuration& operator=(const Configuration&) = delete;

    virtual bool parse(std::string_view text);
    // False, without a message, when the file does not exist; otherwise the
    // result of parsing its whole content.
    virtual bool fromFile(ostrel::ReadOnlyFileSystem& fileSystem, std::string_view fileName);

    Properties* props;  // owned by this configuration
};

}  // namespace corvale
