#include "audformat/compute_threads.hpp"

#include <algorithm>
#include <thread>

#if defined(__linux__)
#include <sched.h>
#endif

namespace aud {

unsigned usableCores() noexcept {
#if (defined(__GLIBCXX__) && !defined(_GLIBCXX_HAS_GTHREADS)) || \
    (defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__))
    // libstdc++ built with the win32 thread model (one of mingw-w64's two
    // variants) has no std::thread, and a browser build without pthreads
    // has one that throws (an abort there): one core, the serial path.
    return 1;
#else
#if defined(__linux__)
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) return static_cast<unsigned>(CPU_COUNT(&set));
#endif
    return std::max(1u, std::thread::hardware_concurrency());
#endif
}

unsigned computeThreadsFor(std::uint64_t samples) noexcept {
    if (samples < PARALLEL_MIN_SAMPLES) return 1;
    return std::min(usableCores(), MAX_COMPUTE_THREADS);
}

unsigned explicitThreadsFor(unsigned requested, std::size_t windowBlocks) noexcept {
    const std::size_t most = std::min<std::size_t>(MAX_COMPUTE_THREADS, windowBlocks);
    return static_cast<unsigned>(std::max<std::size_t>(1, std::min<std::size_t>(requested, most)));
}

}  // namespace aud
