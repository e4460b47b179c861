// Interrupts on POSIX systems: the handler records the first signal and
// returns. It is installed without SA_RESTART, so that a read, write, open or
// poll that blocks (a FIFO without a partner, a full pipe) fails with EINTR
// and the run ends at once instead of sleeping on.
#include "frontend/sys_interrupt.hpp"

#include <atomic>
#include <csignal>
#include <pthread.h>
#include <unistd.h>

namespace frontend::sys {

namespace {

constexpr int INTERRUPT_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP};

std::atomic<int> pendingSignal{0};
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler needs a lock-free flag");

extern "C" void noteInterrupt(int signal) {
    int none = 0;
    pendingSignal.compare_exchange_strong(none, signal);
}

}  // namespace

void installInterruptHandlers() {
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

void wakeBlockedCall(pthread_t thread) {
    const int signal = pendingSignal.load();
    if (signal != 0) pthread_kill(thread, signal);
}

void endByInterrupt() {
    const int signal = pendingSignal.load();
    if (signal != SIGTERM && signal != SIGHUP) return;
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(signal, &action, nullptr);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    ::sigprocmask(SIG_UNBLOCK, &only, nullptr);
    ::raise(signal);
    _exit(128 + signal);  // not reached: the default action ends the process
}

}  // namespace frontend::sys
