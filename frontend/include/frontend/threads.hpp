#pragma once
// Where the programs take threads, and how those threads start.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <thread>

namespace frontend {

// The I/O thread
//
// A run that is to write at least WRITER_THREAD_MIN_BYTES writes its output
// on a thread of its own (the writer, frontend/background_writer.cpp), from
// two buffers of WRITER_BUFFER_BYTES: one is written while the conversion
// fills the other. Below that size the thread's start and the extra buffers
// cost more than the overlap gains (docs/performance.md has the figures).
inline constexpr std::uint64_t WRITER_THREAD_MIN_BYTES = 4 * 1024 * 1024;
inline constexpr std::size_t WRITER_BUFFER_BYTES = 2 * 1024 * 1024;

inline bool takesWriterThread(std::uint64_t outputBytes) {
    return outputBytes >= WRITER_THREAD_MIN_BYTES;
}

// Starts body on the I/O thread with the interrupt signals blocked in it:
// the mask is changed and restored around the start by the starting thread
// alone, in a local, so that two starts never share a saved mask. A signal
// sent to the process then lands on the run's own thread. The writer never
// needs the signal itself: every wait of its own on a pipe, FIFO or socket
// is a poll that also watches the interrupt's wake pipe, which the handler
// writes to (frontend/sys_interrupt_posix.cpp), so an interrupt reaches it
// whenever it lands. Throws as std::thread's constructor does.
std::thread startIoThread(std::function<void()> body);

}  // namespace frontend
