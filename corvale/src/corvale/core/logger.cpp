#include <corvale/core/logger.h>

#include <cerrno>
#include <cstdio>
#include <mutex>

#include <ostrel/platform/crash.h>
#include <ostrel/platform/file.h>
#include <ostrel/platform/localtime.h>
#include <ostrel/text/utf8.h>

namespace corvale::logger {

std::atomic<bool> enabled{true};
std::atomic<bool> toStdout{true};
std::atomic<bool> toFile{false};
std::atomic<bool> toBuffer{false};
std::atomic<bool> timestampTags{false};
std::atomic<bool> levelTags{true};
std::atomic<std::uint32_t> minimumLevel{0};
std::atomic<TimeTagProvider> timeTagProvider{&defaultTimeTag};

namespace {

// The file, its name and the buffer are touched by whichever thread logs, so they
// sit behind one lock. The state is never destroyed: lines logged while the
// program's static objects are torn down must still find it.
struct FileState {
    std::mutex mutex;
    std::string fileName;
    std::string buffer;
    std::FILE* file = nullptr;
};

std::atomic<int> fileDescriptor{-1};
static_assert(std::atomic<int>::is_always_lock_free);

FileState& state() {
    static FileState* const instance = new FileState;
    return *instance;
}

// Closes the log file when the program ends.
struct CloseAtExit {
    ~CloseAtExit() { closeLogFile(); }
} closeAtExit;

void writeLine(std::FILE* out, std::string_view line) {
    // One call per line: stdio takes its per-stream lock around it, so lines of
    // different threads never mix.
    std::fwrite(line.data(), 1, line.size(), out);
}

// Standard output gets each line straight on its descriptor: stdio would keep the
// lines in its buffer when the output is a pipe or a file, and a fault (which ends
// the program from a signal handler) would lose them. What stdio holds from
// elsewhere goes first, so the order is kept; the lock keeps a line that takes
// several writes whole.
void writeStdoutLine(std::string_view line) {
    static std::mutex* const mutex = new std::mutex;  // never destroyed, as the state
    std::lock_guard lock(*mutex);
    std::fflush(stdout);
    ostrel::platform::writeSignalSafe(ostrel::platform::standardOutputDescriptor, line.data(), line.size());
}

}  // namespace

std::string_view levelTag(LogLevel level) noexcept {
    switch (level) {
        case LogLevel::Debug:
            return "[Debug] ";
        case LogLevel::Info:
            return "[Info] ";
        case LogLevel::Warning:
            return "[Warning] ";
        case LogLevel::Error:
            return "[Error] ";
        case LogLevel::FatalError:
            return "[Fatal error] ";
    }
    return {};
}

std::string printable(std::string_view text, std::size_t maxBytes) {
    return ostrel::printable(text, maxBytes, ostrel::Unprintable::question);
}

std::string defaultTimeTag() {
    const ostrel::platform::LocalDateTime t = ostrel::platform::localDateTime();
    char text[64];
    const int n = std::snprintf(text, sizeof text, "[%02d.%02d.%04d %02d:%02d:%02d]", t.day, t.month, t.year,
                                t.hour, t.minute, t.second);
    return std::string(text, n > 0 ? static_cast<std::size_t>(n) : 0);
}

int logFileDescriptor() noexcept {
    return fileDescriptor.load();
}

void setLogFile(std::string_view name) noexcept {
    FileState& s = state();
    try {
        std::lock_guard lock(s.mutex);
        s.fileName.assign(name);
        toFile = true;
    } catch (...) {
    }
}

std::string fileName() {
    FileState& s = state();
    std::lock_guard lock(s.mutex);
    return s.fileName;
}

std::string buffer() {
    FileState& s = state();
    std::lock_guard lock(s.mutex);
    return s.buffer;
}

void freeLogBuffer() noexcept {
    FileState& s = state();
    std::lock_guard lock(s.mutex);
    std::string().swap(s.buffer);
}

void closeLogFile() noexcept {
    FileState& s = state();
    std::lock_guard lock(s.mutex);
    if (s.file == nullptr) return;
    fileDescriptor = -1;
    std::fclose(s.file);
    s.file = nullptr;
    // A later line would open the file again with "w" and wipe the finished log.
    toFile = false;
}

namespace detail {

void emit(LogLevel level, std::string_view message) noexcept {
    try {
        std::string timeTag;
        if (const TimeTagProvider provider = timeTagProvider.load()) timeTag = provider();
        const std::string_view tag = levelTag(level);

        std::string line;
        line.reserve(timeTag.size() + tag.size() + message.size() + 2);
        const bool withTime = timestampTags, withLevel = levelTags;
        if (withTime) {
            line.append(timeTag);
            line.append(withLevel ? tag : std::string_view(" "));
        } else if (withLevel) {
            line.append(tag);
        }
        line.append(message);
        line.push_back('\n');

        if (toStdout) writeStdoutLine(line);

        if (!toFile && !toBuffer) return;
        FileState& s = state();
        std::lock_guard lock(s.mutex);
        // Read again under the lock: a closeLogFile that came in between has turned
        // file logging off, and reopening with "w" would wipe the finished log.
        const bool wantFile = toFile, wantBuffer = toBuffer;
        if (wantFile && !s.fileName.empty()) {
            if (s.file == nullptr) {
                s.file = std::fopen(s.fileName.c_str(), "w");
                if (s.file == nullptr) {
                    const int error = errno;
                    writeStdoutLine("[Logger Error] Failed to open log file: " + s.fileName + ": " +
                                    ostrel::platform::errorText(error) + "\n");
                    s.fileName.clear();
                    toFile = false;
                } else {
                    fileDescriptor = ostrel::platform::descriptorOf(s.file);
                }
            }
            if (s.file != nullptr) {
                writeLine(s.file, line);
                std::fflush(s.file);
            }
        }
        if (wantBuffer) {
            s.buffer.append(tag);
            s.buffer.append(message);
            s.buffer.push_back('\n');
        }
    } catch (...) {
        // Nothing the logger can do about a failure of its own; the caller goes on.
    }
}

}  // namespace detail

}  // namespace corvale::logger
