#include "temporaries.hpp"

#include "toolrules/paths.hpp"
#include "platform/sys_file.hpp"
#include "platform/sys_interrupt.hpp"

#include <atomic>
#include <cerrno>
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

void removeName(const NameChar* name) noexcept {
#ifdef _WIN32
    DeleteFileW(name);
#else
    unlink(name);
#endif
}

}  // namespace

void installInterruptHandlers() {
    platform::sys::installInterruptHandlers({removeTemporaries, true});
    platform::sys::ignoreWriteSignals();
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
        slots[slot].store(copy);
        return slot;
    }
    throw std::bad_alloc();
}

void forgetTemporary(int slot) {
    if (slot < 0) return;
    // The name itself stays allocated: a handler may be reading it.
    slots[slot].store(nullptr);
    const std::lock_guard lock(slotsTaken);
    slotUsed[slot] = false;
}

void removeTemporaries() noexcept {
    for (auto& slot : slots)
        if (const NameChar* name = slot.exchange(nullptr)) removeName(name);
}

void endIfReaderGone(int systemError) {
#ifndef _WIN32
    if (systemError != EPIPE) return;
    removeTemporaries();
    std::signal(SIGPIPE, SIG_DFL);
    std::raise(SIGPIPE);
#else
    (void)systemError;
#endif
}

void endByInterrupt() {
    // The ending above ends the process by the signal, the temporaries
    // removed first; this exit is only reached if that signal did not end it.
    platform::sys::endByInterrupt();
    removeTemporaries();
    std::_Exit(130);
}

}  // namespace audkit
