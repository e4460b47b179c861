// Interrupts on Windows: Ctrl-C, Ctrl-Break and closing the console. The
// system runs the handler on a thread of its own, one for each event. The
// first event is noted, and the handler cancels a file call the main thread
// is blocked in (the counterpart of EINTR), so that the run ends at its next
// chunk or at once; should the main thread not begin its end within a second
// (a call that cannot be cancelled), the handler ends the process itself.
// Once the end has begun, the main thread hands every converted chunk to the
// output however long that takes, and ends the process. A second Ctrl-C or
// Ctrl-Break ends it at once; a closed console ends it by the system's own
// deadline, since the handler of the close event never returns.
#include "platform/sys_interrupt.hpp"

#include <windows.h>

#include <atomic>

namespace platform::sys {

namespace {

constexpr UINT INTERRUPT_STATUS = 255;
// How long the main thread has to begin its end, in wall-clock time: on a
// loaded machine a Sleep(10) can take far longer than 10 ms, so counting
// rounds of the loop below would stretch this second without bound.
constexpr ULONGLONG BEGIN_END_WITHIN_MS = 1000;

InterruptEnding ending;

// The status of a process that an interrupt ends: 255, or as a shell shows
// the end by SIGINT.
UINT interruptStatus() { return ending.interruptBySignal ? 130 : INTERRUPT_STATUS; }

[[noreturn]] void endNow() {
    if (ending.cleanUp != nullptr) ending.cleanUp();
    ExitProcess(interruptStatus());
}

std::atomic<DWORD> pendingEvent{0};
std::atomic<bool> endBegun{false};
HANDLE mainThread = nullptr;

BOOL WINAPI noteControlEvent(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT)
        return FALSE;
    DWORD none = 0;
    const bool first = pendingEvent.compare_exchange_strong(none, event + 1);
    if (!first && event != CTRL_CLOSE_EVENT) endNow();
    if (first) {
        const ULONGLONG deadline = GetTickCount64() + BEGIN_END_WITHIN_MS;
        while (!endBegun.load() && GetTickCount64() < deadline) {
            if (mainThread != nullptr) CancelSynchronousIo(mainThread);
            Sleep(10);
        }
        if (!endBegun.load()) endNow();
    }
    // The main thread ends the process once the output has its bytes. The
    // system would end a process whose console closes as soon as this
    // returns, so that handler waits for it (or for the system's deadline).
    if (event != CTRL_CLOSE_EVENT) return TRUE;
    for (;;) Sleep(INFINITE);
}

}  // namespace

// A Ctrl-C that the parent made the process ignore is not passed to any
// handler, so it stays ignored without a check here.
void installInterruptHandlers(InterruptEnding how) {
    ending = how;
    DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &mainThread, 0,
                    FALSE, DUPLICATE_SAME_ACCESS);
    SetConsoleCtrlHandler(noteControlEvent, TRUE);
}

bool interruptPending() { return pendingEvent.load() != 0; }

void beginInterruptEnd() { endBegun.store(true); }

SavedMask blockInterrupts() { return {}; }

void restoreMask(const SavedMask&) {}

void endByInterrupt() {
    if (ending.interruptBySignal) endNow();
    if (ending.cleanUp != nullptr) ending.cleanUp();
}

}  // namespace platform::sys
