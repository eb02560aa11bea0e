#pragma once
// The user's locale name in the "ll_CC" form ("en_US", "de_DE"), as it selects
// the program's translation.

#include <string>

namespace ostrel::platform {

// The name for which the user's environment asks. LC_ALL, LC_MESSAGES and LANG are
// read in that order and the first one set to a non-empty value decides, as the C
// library does for messages. Its codeset (".UTF-8") and modifier ("@euro") are
// dropped, the language is written in lower case and the territory in upper case.
// A value without territory gives the language alone ("de"). The C and POSIX
// locales, no value at all and anything that is not a language code with an
// optional territory give "en_US": the name ends up in a file path, so nothing
// else may pass.
std::string userLocaleName();

// The same decision over given values (null for a variable that is not set).
std::string localeNameFrom(const char* lcAll, const char* lcMessages, const char* lang);

}  // namespace ostrel::platform
