#pragma once
// How many threads encode a sound: the one policy of the library's calls
// that choose for their caller (aud_writer_create with threads 0) and of the
// programs on it.

#include <cstddef>
#include <cstdint>

namespace aud {

// At most this many threads encode one sound, whatever the machine has: past
// it the gain is small and the memory bandwidth is the bound.
inline constexpr unsigned MAX_COMPUTE_THREADS = 16;

// A sound of at least this many samples (24 s at 22050 Hz) is encoded on
// threads; a shorter one on the caller's thread alone: below it the threads'
// start and end make a run on speech no faster (docs/performance.md, "What
// bounds each figure").
inline constexpr std::uint64_t PARALLEL_MIN_SAMPLES = 512 * 1024;

// The cores this process may run on: its affinity mask where the system has
// one (a process pinned to two cores gets two), else the hardware's count; 1
// where the build has no threads.
unsigned usableCores() noexcept;

// The threads, the caller's included, that encode a sound of this many
// samples (UNKNOWN_LENGTH: a stream of any length): 1 below
// PARALLEL_MIN_SAMPLES or on one core, else the usable cores up to
// MAX_COMPUTE_THREADS.
unsigned computeThreadsFor(std::uint64_t samples) noexcept;

// The threads, the caller's included, that encode windows of this many
// blocks when a caller asks for `requested`: at most MAX_COMPUTE_THREADS,
// and no more than the window has blocks, since a thread with no block of
// its own would only cost its start (a count asked for is a wish, not a
// promise: the bytes are the same on any number of threads).
unsigned explicitThreadsFor(unsigned requested, std::size_t windowBlocks) noexcept;

}  // namespace aud
