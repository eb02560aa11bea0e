/*
 * Reads locale files from the read-only file system into one Configuration and answers key lookups
 * from it. load checks the locale name, builds "<localePath>\<locale>.lang" and reads it into the
 * same configuration on each call; translate returns the stored text or the key itself.
 */
#include <corvale/core/i18n.h>

#include <corvale/core/logger.h>

#include <ostrel/memory/memory.h>

namespace corvale {

namespace {

// An empty name is refused, because it would produce the path "<localePath>\.lang".
bool isPlainLocaleName(std::string_view locale) {
    if (locale.empty()) return false;
    for (char c : locale) {
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                        c == '_' || c == '-';
        if (!ok) return false;
    }
    return true;
}

}  // namespace

Translation::Translation(ostrel::ReadOnlyFileSystem* fileSystem, std::string_view localePath,
                         ostrel::Owner* owner)
    : Owner(owner),
      localePath_(localePath),
      config_(ostrel::memory::New<Configuration>(this)),
      fileSystem_(fileSystem) {}

void Translation::load(std::string_view locale) {
    if (!isPlainLocaleName(locale)) {
        logger::logWarning("i18n: invalid locale name \"", locale, "\"");
        return;
    }
    std::string path = localePath_;
    // The separator is always a backslash, and the file system gets the path exactly as built
    // here.
    path.append("\\").append(locale).append(".lang");
    if (fileSystem_ && config_->fromFile(*fileSystem_, path))
        logger::logInfo("i18n: loaded ", path);
    else
        logger::logWarning("i18n: no \"", path, "\" found");
}

std::string_view Translation::translate(std::string_view key) {
    // The lookup goes through config_ on every call, so texts read by a later load are seen at
    // once.
    const DProperty* p = config_->props->find(key);
    return p ? p->toString() : key;
}

}  // namespace corvale
