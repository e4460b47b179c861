// Interrupts on Windows: Ctrl-C, Ctrl-Break and closing the console. The
// system runs the handler on a thread of its own. It notes the event and
// cancels a file call the main thread is blocked in (the counterpart of
// EINTR), so that the run ends at its next chunk or at once. Should the main
// thread not begin its end within a second (a call that cannot be cancelled),
// or not finish it within five more, the handler ends the process itself.
#include "frontend/sys_interrupt.hpp"

#include <windows.h>

#include <atomic>

namespace frontend::sys {

namespace {

constexpr UINT INTERRUPT_STATUS = 255;
// How long the main thread has to begin its end, in wall-clock time: on a
// loaded machine a Sleep(10) can take far longer than 10 ms, so counting
// rounds of the loop below would stretch this second without bound.
constexpr ULONGLONG BEGIN_END_WITHIN_MS = 1000;
// How long the main thread then has to hand the converted chunks to the
// output and end the process. A hand-over to a regular file takes far less; a
// write blocked for good (a full pipe whose reader has stopped) must not keep
// the process alive.
constexpr ULONGLONG HAND_OVER_WITHIN_MS = 5000;

std::atomic<DWORD> pendingEvent{0};
std::atomic<bool> endBegun{false};
HANDLE mainThread = nullptr;

BOOL WINAPI noteControlEvent(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT)
        return FALSE;
    DWORD none = 0;
    pendingEvent.compare_exchange_strong(none, event + 1);
    const ULONGLONG deadline = GetTickCount64() + BEGIN_END_WITHIN_MS;
    while (!endBegun.load() && GetTickCount64() < deadline) {
        if (mainThread != nullptr) CancelSynchronousIo(mainThread);
        Sleep(10);
    }
    if (!endBegun.load()) ExitProcess(INTERRUPT_STATUS);
    // The main thread ends the process once the output has its bytes, which
    // ends this thread too. The system would end a process whose console
    // closes as soon as this returns, so it does not return.
    const ULONGLONG handOverDeadline = GetTickCount64() + HAND_OVER_WITHIN_MS;
    while (GetTickCount64() < handOverDeadline) Sleep(10);
    ExitProcess(INTERRUPT_STATUS);
}

}  // namespace

// A Ctrl-C that the parent made the process ignore is not passed to any
// handler, so it stays ignored without a check here.
void installInterruptHandlers() {
    DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &mainThread, 0,
                    FALSE, DUPLICATE_SAME_ACCESS);
    SetConsoleCtrlHandler(noteControlEvent, TRUE);
}

bool interruptPending() { return pendingEvent.load() != 0; }

void beginInterruptEnd() { endBegun.store(true); }

SavedMask blockInterrupts() { return {}; }

void restoreMask(const SavedMask&) {}

void endByInterrupt() {}

}  // namespace frontend::sys
