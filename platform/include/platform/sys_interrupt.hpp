#pragma once
// The host's interrupts: SIGINT, SIGTERM and SIGHUP, or on Windows the
// console's Ctrl-C, Ctrl-Break and close events. The handler only notes that
// one came (and wakes what waits on the wake pipe); the run looks at the note
// once per chunk or block, a blocking call that the interrupt cuts short
// reports it, and the run ends where it stands, handing every converted chunk
// to the output however long the output takes. A second interrupt ends the
// process at once, as the first one asks. The note is one lock-free atomic,
// safe to read from any thread.

#ifndef _WIN32
#include <pthread.h>
#include <signal.h>
#endif

namespace platform::sys {

// How a process ends by an interrupt, where it is not as the DOS shell ends.
struct InterruptEnding {
    // Called before the process ends by an interrupt: by endByInterrupt, and
    // from the handler of a second interrupt, so it must be
    // async-signal-safe (audkit removes its temporary files).
    void (*cleanUp)() noexcept = nullptr;
    // SIGINT (Ctrl-C, on Windows every console event) ends the process by
    // the signal too, as SIGTERM and SIGHUP do, so that a shell says 130;
    // else it ends with status 255.
    bool interruptBySignal = false;
};

// Notes each of the interrupts from now on, except those that were ignored
// when the program started: those stay ignored (a background job's Ctrl-C,
// the hangup of a run under nohup).
void installInterruptHandlers(InterruptEnding ending = {});

// True once an interrupt has come.
bool interruptPending();

// Called by the thread that ends the run once it has seen the interrupt, before
// it hands the converted bytes to the output.
void beginInterruptEnd();

// The calling thread's signal mask before blockInterrupts, for restoreMask.
#ifndef _WIN32
using SavedMask = sigset_t;
#else
struct SavedMask {};
#endif

// Blocks the interrupt signals on the calling thread, so that the threads it
// starts until restoreMask inherit them blocked and leave every interrupt to
// the thread that polls for it, whose blocked file calls an interrupt must cut
// short. Windows needs nothing: its handler cancels the main thread's call by
// name.
SavedMask blockInterrupts();
// A signal that came meanwhile was held pending, and is taken now.
void restoreMask(const SavedMask& saved);

#ifndef _WIN32
// The read end of the wake pipe, which becomes readable once an interrupt has
// come and stays so: a wait in poll that also watches it ends at the
// interrupt. -1 before installInterruptHandlers or where no pipe could be had.
int wakeDescriptor();
#endif

// Ends the process as the pending interrupt asks, after the ending's clean-up:
// SIGTERM and SIGHUP end it by the same signal with its default action; for
// SIGINT and the Windows events it returns, and the caller exits with status
// 255, unless the ending has them end the process by the signal too.
void endByInterrupt();

}  // namespace platform::sys
