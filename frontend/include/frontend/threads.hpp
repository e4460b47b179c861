#pragma once
// Compute threads
//
// Threads that code sound beside the run's own thread: how many a run takes,
// from what input size, and how they start. They make no file call, so they
// start with the interrupt signals blocked and leave every interrupt to the
// run's thread, which polls for it and whose blocked file calls an interrupt
// must cut short.

#include <cstdint>

#include "frontend/sys_interrupt.hpp"

namespace frontend {

// At most this many threads code one run, whatever the machine has: past it
// the gain is small and the memory bandwidth is the bound.
inline constexpr unsigned MAX_COMPUTE_THREADS = 16;

// An input of at least this many samples (24 s at 22050 Hz) is coded on
// compute threads; a shorter one on the run's thread alone. Measured on 15
// cores, the threads' start and end (about 2 ms) make a run on speech no
// faster below this; on full-scale white noise, whose encoders take longest
// to agree, only from about 2 M samples.
inline constexpr std::uint64_t PARALLEL_MIN_SAMPLES = 512 * 1024;

// The cores this process may run on: its affinity mask where the system has
// one (a run pinned to two cores gets two), else the hardware's count; 1
// where the build has no threads.
unsigned usableCores();

// The threads, the run's own included, that code an input of this many
// samples: 1 below PARALLEL_MIN_SAMPLES or on one core, else the usable
// cores up to MAX_COMPUTE_THREADS.
unsigned computeThreadsFor(std::uint64_t samples);

// While one lives, the calling thread has the interrupt signals blocked, so
// the threads it starts inherit them blocked; its end restores the mask it
// found, and a signal that came meanwhile is taken then. Each guard keeps the
// mask it found, so two starts on two threads cannot mix theirs up.
class ComputeThreadStart {
public:
    ComputeThreadStart() : saved_(sys::blockInterrupts()) {}
    ~ComputeThreadStart() { sys::restoreMask(saved_); }
    ComputeThreadStart(const ComputeThreadStart&) = delete;
    ComputeThreadStart& operator=(const ComputeThreadStart&) = delete;

private:
    sys::SavedMask saved_;
};

// Calls start, which starts compute threads, under a ComputeThreadStart, and
// returns what it returns.
template <typename Start>
auto startComputeThreads(Start start) {
    const ComputeThreadStart blocked;
    return start();
}

}  // namespace frontend
