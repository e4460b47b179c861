#pragma once
// Ending a run on an interrupt. The conversion loops call endIfInterrupted once
// per chunk or block; a file or console call that an interrupt cut short
// throws Interrupted itself. Whoever owns the output catches it, hands the
// bytes converted so far to the file, and ends the process.

#include "frontend/sys_interrupt.hpp"

namespace frontend {

struct Interrupted {};

// Throws Interrupted once an interrupt has come.
void endIfInterrupted();

// Calls start, which starts worker threads, so that those threads leave every
// interrupt to the calling thread, the one that polls for it and whose
// blocked file calls an interrupt must cut short. Returns what start returns.
template <typename Start>
auto startWorkers(Start start) {
    struct Held {
        Held() { sys::beginStartingWorkers(); }
        ~Held() { sys::endStartingWorkers(); }
        Held(const Held&) = delete;
        Held& operator=(const Held&) = delete;
    } held;
    return start();
}

}  // namespace frontend
