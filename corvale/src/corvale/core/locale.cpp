/*
 * Forwards the query for the user's locale name to the platform layer.
 */
#include <corvale/core/locale.h>

#include <ostrel/platform/locale.h>

namespace corvale::locale {

std::string systemLocale() {
    return ostrel::platform::userLocaleName();
}

}  // namespace corvale::locale
