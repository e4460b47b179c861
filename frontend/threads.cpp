#include "frontend/threads.hpp"

#include <utility>

#if !defined(_WIN32)
#include <csignal>
#include <pthread.h>
#endif

namespace frontend {

// The I/O thread

std::thread startIoThread(std::function<void()> body) {
#if defined(_WIN32)
    // The console handler runs on a thread of its own: no mask to set.
    return std::thread(std::move(body));
#else
    sigset_t interrupts;
    sigemptyset(&interrupts);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&interrupts, signal);
    sigset_t saved;
    ::pthread_sigmask(SIG_BLOCK, &interrupts, &saved);
    struct Restore {
        const sigset_t& mask;
        ~Restore() { ::pthread_sigmask(SIG_SETMASK, &mask, nullptr); }
    } restore{saved};
    // A signal that came meanwhile was held pending, and is taken on restore.
    return std::thread(std::move(body));
#endif
}

}  // namespace frontend
