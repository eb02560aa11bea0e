/*
 * Routes the fatal signals to one handler. installFatalFaultHandler stores the program's handler
 * in a lock-free atomic and points every listed signal at onFatalSignal. onFatalSignal maps the
 * signal to a FatalFault, calls the stored handler and ends the process, with the flag `handling`
 * letting only the first faulting thread through. prepareThreadForFatalFaults gives each thread a
 * heap stack for that handler, and the thread_local holder frees it when the thread ends.
 */
#include <ostrel/platform/crash.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>

#include <unistd.h>

namespace ostrel::platform {

namespace {

constexpr int fatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGABRT};

std::atomic<FatalFaultHandler> installedHandler{nullptr};
std::atomic<bool> handling{false};

static_assert(std::atomic<FatalFaultHandler>::is_always_lock_free);
static_assert(std::atomic<bool>::is_always_lock_free);

FatalFault classify(int signalNumber, const siginfo_t* info) {
    switch (signalNumber) {
        case SIGSEGV:
        case SIGBUS:
            return FatalFault::AccessViolation;
        case SIGFPE:
            // Only integer division by zero is told apart; other SIGFPE codes, or no info, give
            // Other.
            return info != nullptr && info->si_code == FPE_INTDIV ? FatalFault::IntegerDivisionByZero
                                                                  : FatalFault::Other;
        case SIGTRAP:
            return FatalFault::Breakpoint;
        default:
            return FatalFault::Other;
    }
}

void onFatalSignal(int signalNumber, siginfo_t* info, void*) {
    // The fatal signals are blocked while this runs (see the mask below), so a
    // fault inside it ends the process the system's way instead of coming back.
    if (handling.exchange(true)) {
        // exchange returns the previous value, so only the first caller sees false; the rest wait
        // here for its _exit.
        for (;;) pause();  // another thread is reporting; it ends the process
    }
    if (const FatalFaultHandler handler = installedHandler.load())
        handler(classify(signalNumber, info), signalNumber);
    // _exit runs no atexit handlers or stdio flushes, which are not async-signal-safe.
    _exit(1);
}

// The signal stack of one thread, released when the thread ends.
struct ThreadSignalStack {
    void* memory = nullptr;
    ~ThreadSignalStack() {
        if (memory == nullptr) return;
        stack_t off{};
        off.ss_flags = SS_DISABLE;
        // The stack is switched off before being freed, so no later signal lands on released
        // memory.
        sigaltstack(&off, nullptr);
        std::free(memory);
    }
};

thread_local ThreadSignalStack threadSignalStack;

}  // namespace

bool installFatalFaultHandler(FatalFaultHandler handler) {
    installedHandler.store(handler);
    struct sigaction action {};
    action.sa_sigaction = onFatalSignal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (int signalNumber : fatalSignals) sigaddset(&action.sa_mask, signalNumber);
    bool ok = true;
    // The call comes before `&& ok` so the remaining signals are still installed after one fails.
    for (int signalNumber : fatalSignals) ok = sigaction(signalNumber, &action, nullptr) == 0 && ok;
    return ok;
}

void prepareThreadForFatalFaults() {
    if (threadSignalStack.memory != nullptr) return;
    stack_t current{};
    // Without SS_DISABLE some alternate stack is already active, and it is left alone.
    if (sigaltstack(nullptr, &current) != 0 || (current.ss_flags & SS_DISABLE) == 0)
        return;  // the thread has one already (a sanitizer's, for instance)
    const std::size_t size = std::max<std::size_t>(64 * 1024, SIGSTKSZ);
    void* memory = std::malloc(size);
    if (memory == nullptr) return;
    stack_t stack{};
    stack.ss_sp = memory;
    stack.ss_size = size;
    if (sigaltstack(&stack, nullptr) != 0) {
        std::free(memory);
        return;
    }
    // Set only after sigaltstack succeeded, so the destructor frees only a stack that was
    // installed.
    threadSignalStack.memory = memory;
}

void writeSignalSafe(int descriptor, const char* text, std::size_t length) noexcept {
    while (length > 0) {
        const ssize_t written = write(descriptor, text, length);
        if (written < 0) {
            if (errno == EINTR) continue;
            return;
        }
        text += written;
        length -= static_cast<std::size_t>(written);
    }
}

int descriptorOf(std::FILE* stream) noexcept {
    return stream != nullptr ? fileno(stream) : -1;
}

}  // namespace ostrel::platform
