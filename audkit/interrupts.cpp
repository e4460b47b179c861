/*
 * Lets an interrupt end the run without leaving temporary files. The first signal is only
 * recorded, and the converting threads notice it through stopIfInterrupted(), which throws. A
 * second one does not wait for them: the handler removes the registered temporaries and ends the
 * process. Names are shared through atomic slots, so the handler reads them without a lock.
 */
#include "interrupts.hpp"

#include "paths.hpp"

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace audkit {

namespace {

#ifdef _WIN32
using NameChar = wchar_t;
#else
using NameChar = char;
#endif

// One slot per temporary that can exist at once: one per thread that
// converts (the threads are at most MAX_SLOTS, see batch.cpp).
constexpr int MAX_SLOTS = 1024;
std::atomic<const NameChar*> slots[MAX_SLOTS];
std::mutex slotsTaken;  // guards the search for a free slot, never the handler
bool slotUsed[MAX_SLOTS];

std::atomic<int> pendingSignal{0};
// A handler may use an atomic only if it is lock-free; one with a hidden lock could deadlock on
// the thread it interrupted.
static_assert(std::atomic<int>::is_always_lock_free);

void removeName(const NameChar* name) noexcept {
#ifdef _WIN32
    DeleteFileW(name);
#else
    unlink(name);
#endif
}

#ifdef _WIN32
BOOL WINAPI onConsoleEvent(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT)
        return FALSE;
    if (pendingSignal.exchange(SIGINT) != 0) {
        removeTemporaries();
        ExitProcess(130);
    }
    return TRUE;
}
#else
void onSignal(int signal) {
    // exchange() returns the earlier value: 0 for the first signal, which just returns, and
    // nonzero for a second.
    if (pendingSignal.exchange(signal) != 0) {
        removeTemporaries();
        std::signal(signal, SIG_DFL);
        raise(signal);
        _exit(128 + signal);
    }
}
#endif

}  // namespace

void installInterruptHandlers() {
#ifdef _WIN32
    SetConsoleCtrlHandler(onConsoleEvent, TRUE);
#else
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction old {};
        sigaction(signal, nullptr, &old);
        // A signal ignored from the start stays ignored, as SIGHUP under nohup.
        if (old.sa_handler == SIG_IGN) continue;
        struct sigaction action {};
        action.sa_handler = onSignal;
        sigemptyset(&action.sa_mask);
        // SA_RESTART is not set, so a blocked read returns EINTR and its loop can notice the
        // signal.
        sigaction(signal, &action, nullptr);
    }
    // Ignored, these two make the write itself fail, with EPIPE or EFBIG, which is then reported
    // as an ordinary error.
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
#endif
}

bool interruptPending() { return pendingSignal.load() != 0; }

void stopIfInterrupted() {
    if (interruptPending()) throw Interrupted{};
}

int registerTemporary(const std::string& path) {
    const std::filesystem::path::string_type native = toPath(path).native();
    auto* copy = static_cast<NameChar*>(std::malloc((native.size() + 1) * sizeof(NameChar)));
    if (copy == nullptr) throw std::bad_alloc();
    std::memcpy(copy, native.c_str(), (native.size() + 1) * sizeof(NameChar));
    const std::lock_guard lock(slotsTaken);
    // Every name stays reachable until the process ends.
    static auto* const names = new std::vector<NameChar*>;
    names->push_back(copy);
    for (int slot = 0; slot < MAX_SLOTS; ++slot) {
        if (slotUsed[slot]) continue;
        slotUsed[slot] = true;
        // Stored only once the copy is complete, as a handler may read it at once.
        slots[slot].store(copy);
        return slot;
    }
    throw std::bad_alloc();
}

void forgetTemporary(int slot) {
    if (slot < 0) return;
    // The name itself stays allocated: a handler may be reading it.
    slots[slot].store(nullptr);
    // The pointer is cleared before the slot is free again; the other way round could wipe a name
    // just registered there.
    const std::lock_guard lock(slotsTaken);
    slotUsed[slot] = false;
}

void removeTemporaries() noexcept {
    // Each name is taken out by the exchange, so two callers at once do not remove it twice.
    for (auto& slot : slots)
        if (const NameChar* name = slot.exchange(nullptr)) removeName(name);
}

void endByInterrupt() {
    removeTemporaries();
#ifdef _WIN32
    ExitProcess(130);
#else
    const int signal = pendingSignal.load();
    std::signal(signal, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal);
    // A blocked signal would only stay pending; unblocked, raise() ends the process by the signal
    // itself, which the parent can see. The exit below, 130 for SIGINT, is the fallback.
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    raise(signal);
    _exit(128 + signal);
#endif
}

}  // namespace audkit
