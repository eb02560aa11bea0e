#pragma once
// Fatal processor faults — an invalid memory access (including a stack
// overflow), an integer division by zero, an illegal instruction, a breakpoint
// trap, an abort — reach one handler of the program's own, after which the
// process ends with exit code 1.
//
// The handler runs inside a signal handler, possibly on a small alternate stack
// and at a moment when any lock may be held: it may use only async-signal-safe
// means (writeSignalSafe, loads of lock-free atomics, fixed buffers on its
// stack), never the logger, stdio, the heap or a lock. When several threads
// fault at once only the first one's handler runs; the others wait for the end.

#include <cstddef>
#include <cstdio>

namespace ostrel::platform {

enum class FatalFault {
    AccessViolation,  // invalid memory access, stack overflow
    IntegerDivisionByZero,
    Breakpoint,  // trap instruction
    Other,       // illegal instruction, other arithmetic faults, abort
};

// signalNumber is the system's number of the signal, for reports of Other.
using FatalFaultHandler = void (*)(FatalFault fault, int signalNumber) noexcept;

// Installs the process-wide handlers. Calling it again only replaces the handler.
// False when the system refused one of the signals (the others stay installed).
bool installFatalFaultHandler(FatalFaultHandler handler);

// Gives the calling thread a signal stack of its own, so that a stack overflow
// still reaches the handler. Run at the start of every thread; does nothing when
// the thread has one already. The stack is released when the thread ends.
void prepareThreadForFatalFaults();

// Writes the whole text to a file descriptor, going on after partial writes and
// interruptions; errors are ignored. Async-signal-safe.
void writeSignalSafe(int descriptor, const char* text, std::size_t length) noexcept;

// The descriptor under a stdio stream, for writeSignalSafe (-1 for none).
int descriptorOf(std::FILE* stream) noexcept;

inline constexpr int standardOutputDescriptor = 1;

}  // namespace ostrel::platform
