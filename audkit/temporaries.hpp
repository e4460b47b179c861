#pragma once
// The temporary files of a run. Every temporary output is registered here
// while it exists, so that however the run ends (an interrupt, a failure, a
// second interrupt that cannot wait) the program removes it. The interrupts
// themselves are the platform's (platform/sys_interrupt.hpp): the first one
// is noted, and ends every wait on a pipe at once; the conversions see it
// and remove their temporaries, and the run then ends by the same signal. A
// second one removes every temporary from the handler and ends the process.

#include <string>

namespace audkit {

// Has the platform note the interrupts (a signal ignored at start stays
// ignored), end the process by the signal itself (a shell then says 128 +
// its number, 130 for SIGINT; on Windows exit status 130) after the
// temporaries are removed, and makes a write to a closed pipe an error
// instead of a signal.
void installInterruptHandlers();

// Registers path as a temporary to remove; returns its slot. The name is
// kept until the process ends, so that a handler may read it at any time.
int registerTemporary(const std::string& path);
// The temporary of slot is gone (renamed or removed).
void forgetTemporary(int slot);
// Removes every registered temporary; safe in a signal handler.
void removeTemporaries() noexcept;

// Removes the temporaries and ends the process by the pending interrupt.
[[noreturn]] void endByInterrupt();

// Where a write to standard output failed because its reader is gone (|
// head), removes the temporaries and ends the process quietly by SIGPIPE, as
// cat and sox end; else returns. systemError: the write's errno.
void endIfReaderGone(int systemError);

}  // namespace audkit
