#include <corvale/core/crashhandler.h>

#include <corvale/core/logger.h>

#include <cstdio>
#include <cstdlib>

namespace corvale::crashhandler {

void exitWithError(std::string_view message) {
    if (!message.empty())
        logger::logFatalError(message);
    // The standard output may be a pipe, where the fatal line would otherwise
    // stay in the buffer.
    std::fflush(nullptr);
    std::_Exit(1);
}

} // namespace corvale::crashhandler
