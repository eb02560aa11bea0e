/*
 * Converts the current time to the local time zone with the reentrant call and returns its fields.
 */
#include <ostrel/platform/localtime.h>

#include <ctime>

namespace ostrel::platform {

LocalDateTime localDateTime() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    if (localtime_r(&now, &local) == nullptr) return {};
    return {local.tm_mday, local.tm_mon + 1, local.tm_year + 1900, local.tm_hour, local.tm_min, local.tm_sec};
}

}  // namespace ostrel::platform
