#pragma once
// The user's locale, which selects the translation.

#include <string>

namespace corvale::locale {

// "en_US", "de_DE": the language and territory the user's environment asks for,
// "en_US" when it asks for none or for something that is not a locale name.
std::string systemLocale();

}  // namespace corvale::locale
