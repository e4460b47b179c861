#pragma once
// A thread that writes the output's full buffers while the conversion fills
// the next one. Only OutputFile uses it (frontend/files.cpp).
//
// It keeps the promises of the serial writes: the bytes reach the file in the
// order they were handed over; a failed write is reported to the owner at its
// next hand-over or drain, with the code and location the serial write would
// have had, and nothing after it is written; the owner waits for the writer
// to drain before every console line. An interrupt stops it: its writes fail
// with sys::INTERRUPTED once the note is set, and a write that waits on a
// pipe waits in poll on the interrupt's wake pipe too, so no signal needs to
// reach its thread. The owner alone writes the last bytes, once the writer
// has ended.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

#include "platform/io_failure.hpp"
#include "platform/sys_file.hpp"

namespace platform {

struct PendingBytes {
    const std::uint8_t* bytes = nullptr;
    std::size_t count = 0;
};

class BackgroundWriter {
public:
    // Starts the thread; nullptr where none can be had (no threads on this
    // host, a process limit, no memory for its stack).
    static std::unique_ptr<BackgroundWriter> start(sys::Handle handle) noexcept;
    // Waits for a write in progress, then ends the thread.
    ~BackgroundWriter();
    BackgroundWriter(const BackgroundWriter&) = delete;
    BackgroundWriter& operator=(const BackgroundWriter&) = delete;

    // Waits until the previous bytes are written, then hands these over; they
    // must stay in place until the next hand or drain returns. Throws
    // Interrupted after a write an interrupt cut short, and a failed write's
    // IoFailure at this and every later call: nothing is written after it.
    void hand(const std::uint8_t* bytes, std::size_t count);
    // Waits until every byte handed over is written; throws as hand does.
    void drain();
    // At the end of an interrupted run: waits until the writer has stopped
    // (the interrupt ends a write that waits), ends the thread, and returns
    // the bytes it had not written yet, which go to the file next; nullopt
    // after a failed write: no later byte may follow it, since it would not
    // join the file where it belongs.
    std::optional<PendingBytes> stopForHandOver() noexcept;

    struct Shared;

private:
    BackgroundWriter();
    std::unique_ptr<Shared> shared_;
};

}  // namespace platform
