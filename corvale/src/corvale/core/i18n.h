#pragma once
// Translation: the user-visible texts of the selected locale. Translation files
// "<locale folder>\<locale>.lang" in the settings format map keys to texts; load
// "en_US" first and the selected locale after it, so that every key the locale
// lacks keeps its English text.

#include <corvale/core/config.h>

#include <ostrel/filesystem/filesystem.h>
#include <ostrel/memory/owner.h>

#include <string>
#include <string_view>

namespace corvale {

class Translation : public ostrel::Owner {
public:
    Translation(ostrel::ReadOnlyFileSystem* fileSystem, std::string_view localePath, ostrel::Owner* owner);

    // Merges the locale's file into the table. A locale name that is not a plain
    // name (letters, digits, "_" and "-") is refused with a warning, so that it
    // can never lead the path out of the locale folder.
    void load(std::string_view locale);
    // The text of the key, or the key itself when no file has it. The text stays
    // valid until that key is loaded again.
    std::string_view translate(std::string_view key);

private:
    std::string localePath_;
    Configuration* config_;
    ostrel::ReadOnlyFileSystem* fileSystem_;
};

}  // namespace corvale
