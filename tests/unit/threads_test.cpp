// How many compute threads a run takes: none below the size that pays for
// them, else the cores the process may run on, its affinity mask counted,
// at most MAX_COMPUTE_THREADS.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "platform/threads.hpp"

#if defined(__linux__)
#include <sched.h>
#endif

namespace {

using platform::computeThreadsFor;
using platform::PARALLEL_MIN_SAMPLES;

TEST(ComputeThreads, BelowTheThresholdNoneElseTheUsableCoresUpToTheMost) {
    const unsigned cores = platform::usableCores();
    ASSERT_GE(cores, 1u);
    const unsigned expected = std::min(cores, platform::MAX_COMPUTE_THREADS);
    const struct {
        std::uint64_t samples;
        unsigned threads;
    } rows[] = {{0, 1},
                {PARALLEL_MIN_SAMPLES - 1, 1},
                {PARALLEL_MIN_SAMPLES, expected},
                {std::uint64_t{1} << 40, expected}};
    for (const auto& row : rows)
        EXPECT_EQ(computeThreadsFor(row.samples), row.threads) << row.samples;
}

#if defined(__linux__)
// A process pinned to some cores counts only those: one core takes no thread.
TEST(ComputeThreads, CountTheCoresOfTheAffinityMask) {
    cpu_set_t before;
    ASSERT_EQ(sched_getaffinity(0, sizeof before, &before), 0);
    std::vector<std::size_t> allowed;
    for (std::size_t cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &before)) allowed.push_back(cpu);
    for (const std::size_t count : {std::size_t{1}, std::size_t{2}}) {
        if (allowed.size() < count) continue;
        cpu_set_t pinned;
        CPU_ZERO(&pinned);
        for (std::size_t i = 0; i < count; ++i) CPU_SET(allowed[i], &pinned);
        ASSERT_EQ(sched_setaffinity(0, sizeof pinned, &pinned), 0);
        EXPECT_EQ(platform::usableCores(), count);
        EXPECT_EQ(computeThreadsFor(PARALLEL_MIN_SAMPLES), count);
        ASSERT_EQ(sched_setaffinity(0, sizeof before, &before), 0);
    }
}
#endif

}  // namespace
