#include <ostrel/platform/console.h>

namespace ostrel::platform {

// Terminals here take the bytes as they come and are UTF-8 already. The C
// library's locale stays "C" on purpose: switching it would change the decimal
// point of the number conversions.
void useUtf8Console() {}

}  // namespace ostrel::platform
