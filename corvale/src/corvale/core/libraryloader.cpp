/*
 * Turns a library load outcome into the start-up log line and a verdict on whether the library is
 * usable.
 */
#include <corvale/core/libraryloader.h>

namespace corvale {

bool reportStartUpLoad(LibraryLoadResult result, std::string_view missingWarning,
                       logger::LogLevel notFoundLevel, std::string_view notFound) {
    switch (result) {
        case LibraryLoadResult::loaded:
            return true;
        case LibraryLoadResult::missingFunctions:
            logger::logWarning(missingWarning);
            return true;
        case LibraryLoadResult::noLibrary:
            // Breaks out to the shared not-found log below, which also handles any value outside
            // the three named ones.
            break;
    }
    logger::log(notFoundLevel, notFound);
    return false;
}

}  // namespace corvale
