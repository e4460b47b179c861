#include "prefault.hpp"

#include <algorithm>

#include "audformat/compute_threads.hpp"
#include "worker_pool.hpp"

namespace aud {

namespace {

constexpr std::size_t PAGE_STEP = 4096;  // no page is smaller
constexpr std::size_t PARTS_PER_THREAD = 4;

// A write to each page: on 8 or more threads this is faster than having the
// kernel populate the ranges (madvise MADV_POPULATE_WRITE), whose calls
// contend (docs/performance.md, the Python package).
void faultIn(std::uint8_t* begin, std::uint8_t* end) {
    for (std::uint8_t* p = begin; p < end; p += PAGE_STEP) *p = 0;
}

}  // namespace

void prefault(std::span<std::uint8_t> memory) noexcept {
    const unsigned threads = computeThreadsFor(memory.size() / 2);
    if (threads < 2) return;
    const std::unique_ptr<WorkerPool> pool = WorkerPool::start(threads);
    if (!pool) return;
    const std::size_t parts = PARTS_PER_THREAD * pool->threads();
    const std::size_t share = (memory.size() + parts - 1) / parts;
    auto part = [&](std::size_t k) {
        const std::size_t from = std::min(memory.size(), k * share);
        const std::size_t to = std::min(memory.size(), from + share);
        faultIn(memory.data() + from, memory.data() + to);
    };
    pool->forEach(parts, part);
}

}  // namespace aud
