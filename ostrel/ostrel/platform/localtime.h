#pragma once
// The local date and time of the running system.

namespace ostrel::platform {

struct LocalDateTime {
    int day = 0;     // 1..31
    int month = 0;   // 1..12
    int year = 0;    // four digits
    int hour = 0;    // 0..23
    int minute = 0;  // 0..59
    int second = 0;  // 0..60
};

// Now, in the user's time zone. Thread-safe.
LocalDateTime localDateTime();

}  // namespace ostrel::platform
