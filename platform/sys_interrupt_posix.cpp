// Interrupts on POSIX systems: the handler records the first signal, writes a
// byte to the wake pipe and returns. It is installed without SA_RESTART, so
// that a read, write or open of the run's own thread that blocks fails with
// EINTR; a thread that waits on a pipe, FIFO or socket waits in poll on that
// descriptor and the wake pipe (platform/sys_file_posix.cpp), so the byte
// wakes it whenever the signal lands, also on another thread. The byte is
// never read: once an interrupt came, every such wait ends at once.
//
// A second interrupt ends the process from the handler, as the first one
// would end it: the user asked twice, so the output keeps what it took.
#include "platform/sys_interrupt.hpp"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

namespace platform::sys {

namespace {

constexpr int INTERRUPT_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int INTERRUPT_STATUS = 255;

std::atomic<int> pendingSignal{0};
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler needs a lock-free flag");

InterruptEnding ending;

// Both ends non-blocking and closed on exec; -1 where none could be made,
// then a poll leaves them out and only EINTR wakes a blocked call.
int wakeRead = -1;
int wakeWrite = -1;

// Ends the process as the interrupt `signal` asks, from anywhere, the
// handler included (every call here is async-signal-safe).
[[noreturn]] void endAsSignalAsks(int signal) {
    if (ending.cleanUp != nullptr) ending.cleanUp();
    if (signal == SIGTERM || signal == SIGHUP || ending.interruptBySignal) {
        struct sigaction action {};
        action.sa_handler = SIG_DFL;
        sigemptyset(&action.sa_mask);
        ::sigaction(signal, &action, nullptr);
        sigset_t only;
        sigemptyset(&only);
        sigaddset(&only, signal);
        ::pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
        ::raise(signal);
        _exit(128 + signal);  // not reached: the default action ends the process
    }
    _exit(INTERRUPT_STATUS);
}

extern "C" void noteInterrupt(int signal) {
    int first = 0;
    if (!pendingSignal.compare_exchange_strong(first, signal)) endAsSignalAsks(first);
    const int savedErrno = errno;
    if (wakeWrite >= 0) {
        const char byte = 1;
        [[maybe_unused]] const ssize_t ignored = ::write(wakeWrite, &byte, 1);
    }
    errno = savedErrno;
}

}  // namespace

void installInterruptHandlers(InterruptEnding how) {
    ending = how;
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) == 0) {
        wakeRead = ends[0];
        wakeWrite = ends[1];
    }
    for (const int signal : INTERRUPT_SIGNALS) {
        struct sigaction current {};
        if (::sigaction(signal, nullptr, &current) != 0 || current.sa_handler == SIG_IGN) continue;
        struct sigaction action {};
        action.sa_handler = noteInterrupt;
        sigemptyset(&action.sa_mask);
        action.sa_flags = 0;
        ::sigaction(signal, &action, nullptr);
    }
}

bool interruptPending() { return pendingSignal.load() != 0; }

int wakeDescriptor() { return wakeRead; }

void beginInterruptEnd() {}

SavedMask blockInterrupts() {
    sigset_t interrupts;
    sigemptyset(&interrupts);
    for (const int signal : INTERRUPT_SIGNALS) sigaddset(&interrupts, signal);
    SavedMask saved;
    ::pthread_sigmask(SIG_BLOCK, &interrupts, &saved);
    return saved;
}

void restoreMask(const SavedMask& saved) { ::pthread_sigmask(SIG_SETMASK, &saved, nullptr); }

void endByInterrupt() {
    const int signal = pendingSignal.load();
    if (signal == SIGTERM || signal == SIGHUP || ending.interruptBySignal) endAsSignalAsks(signal);
    if (ending.cleanUp != nullptr) ending.cleanUp();
}

}  // namespace platform::sys
