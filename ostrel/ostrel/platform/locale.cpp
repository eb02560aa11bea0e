/*
 * Builds a locale name from the environment: the first non-empty of three variables loses its
 * codeset and modifier, is split at the underscore, checked character by character and rebuilt
 * with fixed case, or else replaced by the default. The character helpers test and convert only
 * ASCII letters and digits, whatever the C library's current locale is.
 */
#include <ostrel/platform/locale.h>

#include <ostrel/platform/system.h>

#include <string_view>

namespace ostrel::platform {

namespace {

constexpr const char* defaultLocale = "en_US";

bool isLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}
char lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}
char upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

template <class Predicate>
bool all(std::string_view text, Predicate predicate) {
    for (char c : text)
        if (!predicate(c)) return false;
    return true;
}

}  // namespace

std::string localeNameFrom(const char* lcAll, const char* lcMessages, const char* lang) {
    std::string_view value;
    // An unset or empty variable is passed over; when all three are, value stays empty and fails
    // the language check.
    for (const char* candidate : {lcAll, lcMessages, lang}) {
        if (candidate != nullptr && candidate[0] != '\0') {
            value = candidate;
            break;
        }
    }
    // language[_territory][.codeset][@modifier]
    value = value.substr(0, value.find_first_of(".@"));
    // Example: "de_de.UTF-8@euro" is cut to "de_de", split into "de" and "de", and rebuilt as
    // "de_DE".
    const std::size_t underscore = value.find('_');
    const std::string_view language = value.substr(0, underscore);
    const std::string_view territory =
        underscore == std::string_view::npos ? std::string_view() : value.substr(underscore + 1);

    // ISO 639 languages have two or three letters; ISO 3166 territories two letters,
    // UN M.49 regions three digits. "C" and "POSIX" fail here too.
    const bool languageOk = (language.size() == 2 || language.size() == 3) && all(language, isLetter);
    // Without an underscore there is no territory to check; "es_419" passes on its digits, while
    // "en_" fails with an empty territory.
    const bool territoryOk = underscore == std::string_view::npos ||
                             (territory.size() == 2 && all(territory, isLetter)) ||
                             (territory.size() == 3 && all(territory, isDigit));
    if (!languageOk || !territoryOk) return defaultLocale;

    std::string name;
    for (char c : language) name.push_back(lower(c));
    if (underscore != std::string_view::npos) {
        name.push_back('_');
        for (char c : territory) name.push_back(upper(c));
    }
    return name;
}

std::string userLocaleName() {
    return localeNameFrom(environmentVariable("LC_ALL"), environmentVariable("LC_MESSAGES"),
                          environmentVariable("LANG"));
}

}  // namespace ostrel::platform
