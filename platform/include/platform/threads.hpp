#pragma once
// Where the programs take threads, and how those threads start. Every thread
// a program starts beside the run's own starts with the interrupt signals
// blocked, so that a signal sent to the process lands on the run's thread,
// which polls for it and whose blocked file calls an interrupt must cut short.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <thread>

#include "audformat/compute_threads.hpp"
#include "platform/sys_interrupt.hpp"

namespace platform {

// While one lives, the calling thread has the interrupt signals blocked, so
// the threads it starts inherit them blocked; its end restores the mask it
// found, and a signal that came meanwhile is taken then. Each guard keeps the
// mask it found, so two starts on two threads cannot mix theirs up.
class InterruptsBlocked {
public:
    InterruptsBlocked() : saved_(sys::blockInterrupts()) {}
    ~InterruptsBlocked() { sys::restoreMask(saved_); }
    InterruptsBlocked(const InterruptsBlocked&) = delete;
    InterruptsBlocked& operator=(const InterruptsBlocked&) = delete;

private:
    sys::SavedMask saved_;
};

// Compute threads
//
// Threads that code sound beside the run's own thread: how many a run takes,
// from what input size, and how they start. They make no file call.

// How many a run takes, from what input size: the library's policy, the
// same for its own callers (audformat/compute_threads.hpp).
using aud::computeThreadsFor;
using aud::MAX_COMPUTE_THREADS;
using aud::PARALLEL_MIN_SAMPLES;
using aud::usableCores;

// Calls start, which starts compute threads, with the interrupts blocked, and
// returns what it returns.
template <typename Start>
auto startComputeThreads(Start start) {
    const InterruptsBlocked blocked;
    return start();
}

// The I/O thread
//
// A run that is to write at least WRITER_THREAD_MIN_BYTES writes its output
// on a thread of its own (the writer, platform/background_writer.cpp), from
// two buffers of WRITER_BUFFER_BYTES: one is written while the conversion
// fills the other. Below that size the thread's start and the extra buffers
// cost more than the overlap gains (docs/performance.md has the figures).
inline constexpr std::uint64_t WRITER_THREAD_MIN_BYTES = 4 * 1024 * 1024;
inline constexpr std::size_t WRITER_BUFFER_BYTES = 2 * 1024 * 1024;

inline bool takesWriterThread(std::uint64_t outputBytes) {
    return outputBytes >= WRITER_THREAD_MIN_BYTES;
}

// Starts body on the I/O thread with the interrupts blocked in it. The writer
// never needs the signal itself: every wait of its own on a pipe, FIFO or
// socket is a poll that also watches the interrupt's wake pipe, which the
// handler writes to (platform/sys_interrupt_posix.cpp), so an interrupt
// reaches it whenever it lands. Throws as std::thread's constructor does.
std::thread startIoThread(std::function<void()> body);

}  // namespace platform
