/*
 * Reads machine facts from sysconf and uname and the kernel release numbers. systemFacts sets
 * memory and processor count first, each only when the system reports a positive value, so a later
 * uname failure returns false with those two already filled.
 */
#include <ostrel/platform/system.h>

#include <ostrel/core/checked.h>

#include <charconv>
#include <cstdlib>

#include <sys/utsname.h>
#include <unistd.h>

namespace ostrel::platform {

namespace {

// Reads one decimal number at the front of text and drops it from text.
bool takeNumber(std::string_view& text, std::uint32_t& value) {
    // from_chars takes no sign or leading space, and fails for a number too large for 32 bits.
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    if (result.ec != std::errc()) return false;
    text.remove_prefix(static_cast<std::size_t>(result.ptr - text.data()));
    return true;
}

}  // namespace

bool parseReleaseVersion(std::string_view release, std::uint32_t& major, std::uint32_t& minor) {
    std::uint32_t first = 0, second = 0;
    if (!takeNumber(release, first)) return false;
    // "6.1.0" gives 6 and 1; "6" and "6.x" still succeed with minor 0.
    if (!release.empty() && release.front() == '.') {
        release.remove_prefix(1);
        if (!takeNumber(release, second) && !release.empty() && release.front() >= '0' &&
            release.front() <= '9')
            return false;  // a minor number too large to hold
    }
    major = first;
    minor = second;
    return true;
}

bool systemFacts(SystemFacts& facts) {
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGE_SIZE);
    std::uint64_t memory = 0;
    // On overflow physicalMemory keeps its earlier value.
    if (pages > 0 && pageSize > 0 && checkedMul(pages, pageSize, memory)) facts.physicalMemory = memory;

    const long processors = sysconf(_SC_NPROCESSORS_ONLN);
    if (processors > 0) facts.processorCount = static_cast<std::uint32_t>(processors);

    utsname names{};
    if (uname(&names) != 0) return false;
    facts.machine = names.machine;
    facts.systemName = names.sysname;
    // An unparsable release leaves both version fields as they were.
    parseReleaseVersion(names.release, facts.versionMajor, facts.versionMinor);
    return true;
}

const char* environmentVariable(const char* name) {
    return std::getenv(name);
}

}  // namespace ostrel::platform
