#include <corvale/core/crashhandler.h>

#include <corvale/core/logger.h>

#include <ostrel/platform/console.h>
#include <ostrel/platform/system.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>

namespace corvale::crashhandler {

namespace {

std::atomic<MessageBoxFunction> boxFunction{nullptr};

bool messageBoxWanted() {
    const char* off = ostrel::platform::environmentVariable(noMessageBoxVariable);
    return off == nullptr || off[0] == '\0' || std::strcmp(off, "0") == 0;
}

void showMessageBox(std::string_view message) noexcept {
    const MessageBoxFunction show = boxFunction.load();
    if (show == nullptr || !messageBoxWanted()) return;
    try {
        const std::string text(message);  // the box wants a zero-terminated text
        show("Fatal error", text.c_str());
    } catch (...) {
        // No memory for the copy: the message is in the log already.
    }
}

// A line built on the stack, without the heap; what does not fit is cut off.
class FixedLine {
public:
    void append(std::string_view text) noexcept {
        const std::size_t n = std::min(text.size(), sizeof text_ - length_);
        std::memcpy(text_ + length_, text.data(), n);
        length_ += n;
    }
    void appendHex8(unsigned value) noexcept {
        char digits[8];
        for (int i = 7; i >= 0; --i, value >>= 4) digits[i] = "0123456789ABCDEF"[value & 0xF];
        append(std::string_view(digits, 8));
    }
    const char* data() const noexcept { return text_; }
    std::size_t length() const noexcept { return length_; }

private:
    char text_[128];
    std::size_t length_ = 0;
};

[[noreturn]] void onTerminate() noexcept {
    try {
        std::string message = "Unhandled exception: ";
        if (const std::exception_ptr current = std::current_exception()) {
            try {
                std::rethrow_exception(current);
            } catch (const std::exception& e) {
                message += e.what();
            } catch (...) {
                message += "unknown exception";
            }
        } else {
            message = "Terminated without an active exception";
        }
        exitWithError(message);
    } catch (...) {
        exitWithError("Unhandled exception: out of memory");
    }
}

}  // namespace

void exitWithError(std::string_view message) noexcept {
    if (!message.empty()) {
        logger::logFatalError(message);
        // Before the box, which may wait for ever: standard output may be a pipe,
        // where the fatal line would otherwise stay in the buffer.
        std::fflush(nullptr);
        showMessageBox(message);
    }
    std::fflush(nullptr);
    std::_Exit(1);
}

void setMessageBoxFunction(MessageBoxFunction function) noexcept {
    boxFunction.store(function);
}

MessageBoxFunction messageBoxFunction() noexcept {
    return boxFunction.load();
}

void installCrashHandler() noexcept {
    ostrel::platform::installFatalFaultHandler(&unhandledExceptionFilter);
    ostrel::platform::prepareThreadForFatalFaults();
    std::set_terminate(&onTerminate);
    ostrel::platform::useUtf8Console();
}

void unhandledExceptionFilter(ostrel::platform::FatalFault fault, int signalNumber) noexcept {
    using ostrel::platform::FatalFault;
    std::string_view name = "unknown exception";
    unsigned code = static_cast<unsigned>(signalNumber);
    switch (fault) {
        case FatalFault::IntegerDivisionByZero:
            name = "integer division by zero";
            code = 0xC0000094;
            break;
        case FatalFault::AccessViolation:
            name = "access violation";
            code = 0xC0000005;
            break;
        case FatalFault::Breakpoint:
            name = "breakpoint";
            code = 0x80000003;
            break;
        case FatalFault::Other:
            break;
    }
    if (!logger::enabled || static_cast<std::uint32_t>(logger::LogLevel::FatalError) < logger::minimumLevel)
        return;

    // The logger's own road takes locks and the heap, neither of which a signal
    // handler may touch: write the line directly, without the time tag.
    FixedLine line;
    if (logger::levelTags) line.append(logger::levelTag(logger::LogLevel::FatalError));
    line.append("Unhandled exception: ");
    line.append(name);
    line.append(" (0x");
    line.appendHex8(code);
    line.append(")\n");
    if (logger::toStdout)
        ostrel::platform::writeSignalSafe(ostrel::platform::standardOutputDescriptor, line.data(),
                                          line.length());
    const int file = logger::logFileDescriptor();
    if (logger::toFile && file >= 0) ostrel::platform::writeSignalSafe(file, line.data(), line.length());
}

}  // namespace corvale::crashhandler
