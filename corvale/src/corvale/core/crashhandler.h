#pragma once
// The one road out of the program for a fatal condition, and the handlers that
// send processor faults and uncaught exceptions down the same road.
//
// exitWithError logs the message at the fatal level, flushes every output, shows
// it in a message box titled "Fatal error" and ends the process with exit code 1
// at once, without running destructors. An empty message only ends it. Callable
// from any thread; the box blocks that thread until it is dismissed.
//
// The message box is drawn by a function that the SDL loader sets once SDL is
// there; until then there is none and the message goes to the log alone. Setting
// the environment variable CORVALE_NO_MESSAGE_BOX to any value but "" or "0"
// turns the box off: on a display nobody looks at (a test run, a headless
// machine) it would block for ever.

#include <ostrel/platform/crash.h>

#include <string_view>

namespace corvale::crashhandler {

// Shows an error message box; title and message are zero-terminated.
using MessageBoxFunction = void (*)(const char* title, const char* message);

inline constexpr const char* noMessageBoxVariable = "CORVALE_NO_MESSAGE_BOX";

[[noreturn]] void exitWithError(std::string_view message) noexcept;

// Null (the default) shows no box.
void setMessageBoxFunction(MessageBoxFunction function) noexcept;
MessageBoxFunction messageBoxFunction() noexcept;

// Process start-up and the start of every thread: installs the fault handler and
// the handler of uncaught exceptions, and switches the console to UTF-8.
void installCrashHandler() noexcept;

// Reports a processor fault at the fatal level: "Unhandled exception: " with the
// fault's name and its code, as in "Unhandled exception: access violation
// (0xC0000005)"; the codes are the conventional ones of access violation,
// integer division by zero and breakpoint, the signal's number for any other
// fault. Runs inside the signal handler, so it writes the line itself (to
// standard output and the log file, as the logger's switches say) and shows no
// message box; the process ends right after it with exit code 1.
void unhandledExceptionFilter(ostrel::platform::FatalFault fault, int signalNumber) noexcept;

}  // namespace corvale::crashhandler
