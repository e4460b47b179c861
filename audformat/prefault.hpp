#pragma once
// Memory just allocated for a large result, made present before it is
// written. Page by page on the thread that writes it, the first touch of each
// page costs more than the writing, and on many threads it costs a fraction
// (docs/performance.md measures it, under the Python package). Private to the
// library.

#include <cstdint>
#include <span>

namespace aud {

// Faults in the pages of memory on the threads computeThreadsFor gives for
// its size in samples; below PARALLEL_MIN_SAMPLES, or where no thread can be
// had, it does nothing (the writes fault the pages in as they come). The
// contents afterwards are unspecified: memory is to be written whole next.
void prefault(std::span<std::uint8_t> memory) noexcept;

}  // namespace aud
