#pragma once
// The temporary files of a run and the interrupts that end it. Every
// temporary output is registered here while it exists, so that however the
// run ends (an interrupt, a failure, a second interrupt that cannot wait) the
// program removes it. The first SIGINT, SIGTERM or SIGHUP (Ctrl-C or
// Ctrl-Break on Windows) only notes the interrupt: the conversions see it
// between two pieces of a file, stop, and remove their temporaries, and the
// run then ends by the same signal. A second one removes every temporary
// from the handler and ends the process at once.

#include <string>

namespace audkit {

// Where the conversions of a file look for an interrupt.
struct Interrupted {};

// Installs the handlers (a signal ignored at start stays ignored) and makes
// a write to a closed pipe an error instead of a signal.
void installInterruptHandlers();
// True once an interrupt came.
bool interruptPending();
// Throws Interrupted once an interrupt came.
void stopIfInterrupted();

// Registers path as a temporary to remove; returns its slot. The name is
// kept until the process ends, so that a handler may read it at any time.
int registerTemporary(const std::string& path);
// The temporary of slot is gone (renamed or removed).
void forgetTemporary(int slot);
// Removes every registered temporary; safe in a signal handler.
void removeTemporaries() noexcept;

// Removes the temporaries and ends the process by the pending interrupt:
// the signal itself with its default action (a shell then says 128 + its
// number, 130 for SIGINT); on Windows exit status 130.
[[noreturn]] void endByInterrupt();

}  // namespace audkit
