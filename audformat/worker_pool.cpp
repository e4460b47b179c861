#include "worker_pool.hpp"

#include <new>

// Without threads (mingw-w64's win32 thread model, a browser build without
// pthreads, where std::thread throws) every pool is the caller alone: a
// thread count of 2 or more takes the serial path.
#if (defined(__GLIBCXX__) && !defined(_GLIBCXX_HAS_GTHREADS)) || \
    (defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__))

namespace aud {

struct WorkerPool::Shared {};

WorkerPool::WorkerPool() = default;
WorkerPool::~WorkerPool() = default;
std::unique_ptr<WorkerPool> WorkerPool::start(unsigned) noexcept { return nullptr; }
unsigned WorkerPool::threads() const { return 1; }
void WorkerPool::begin(std::size_t, Task, void*) {}
void WorkerPool::finish() {}

}  // namespace aud

#else

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <vector>

namespace aud {

namespace {

// Between the passes of one call the threads wait a moment by spinning
// before they sleep: a call is a few passes, each ended by waiting for all
// threads.
constexpr int SPINS = 2000;

}  // namespace

struct WorkerPool::Shared {
    std::mutex mutex;
    std::condition_variable wake;              // a new job or the end
    std::condition_variable finished;          // the last worker left the job
    std::atomic<std::uint64_t> generation{0};  // counts the jobs
    std::atomic<bool> stopping{false};
    std::atomic<unsigned> busy{0};  // workers still in the current job
    std::size_t parts = 0;
    Task task = nullptr;
    void* context = nullptr;
    std::atomic<std::size_t> nextPart{0};
    std::vector<std::thread> workers;

    void takeParts() {
        for (;;) {
            const std::size_t part = nextPart.fetch_add(1, std::memory_order_relaxed);
            if (part >= parts) return;
            task(context, part);
        }
    }

    bool newJob(std::uint64_t seen) const {
        return stopping.load(std::memory_order_acquire) ||
               generation.load(std::memory_order_acquire) != seen;
    }

    void work() {
        std::uint64_t seen = 0;
        for (;;) {
            for (Backoff backoff; backoff.spins() < SPINS && !newJob(seen);) backoff.pause();
            if (!newJob(seen)) {
                std::unique_lock lock(mutex);
                wake.wait(lock, [&] { return newJob(seen); });
            }
            if (stopping.load(std::memory_order_acquire)) return;
            seen = generation.load(std::memory_order_acquire);
            takeParts();
            if (busy.fetch_sub(1, std::memory_order_acq_rel) == 1) {
                std::lock_guard lock(mutex);
                finished.notify_one();
            }
        }
    }

    void stop() {
        {
            std::lock_guard lock(mutex);
            stopping.store(true, std::memory_order_release);
        }
        wake.notify_all();
        for (std::thread& worker : workers) worker.join();
        workers.clear();
    }
};

WorkerPool::WorkerPool() = default;

WorkerPool::~WorkerPool() {
    if (shared_) shared_->stop();
}

std::unique_ptr<WorkerPool> WorkerPool::start(unsigned threads) noexcept {
    if (threads < 2) return nullptr;
    std::unique_ptr<WorkerPool> pool(new (std::nothrow) WorkerPool);
    if (!pool) return nullptr;
    try {
        pool->shared_ = std::make_unique<Shared>();
        Shared& shared = *pool->shared_;
        shared.workers.reserve(threads - 1);
        // A worker that cannot be started (a thread limit, no memory for its
        // stack) ends the starting; the pool runs with those it has.
        try {
            for (unsigned i = 0; i + 1 < threads; ++i)
                shared.workers.emplace_back([&shared] { shared.work(); });
        } catch (const std::system_error&) {
        }
    } catch (...) {
        return nullptr;  // the pool's destructor joins any worker started
    }
    if (pool->shared_->workers.empty()) return nullptr;
    return pool;
}

unsigned WorkerPool::threads() const { return static_cast<unsigned>(shared_->workers.size()) + 1; }

void WorkerPool::begin(std::size_t parts, Task task, void* context) {
    Shared& shared = *shared_;
    {
        std::lock_guard lock(shared.mutex);
        shared.parts = parts;
        shared.task = task;
        shared.context = context;
        shared.nextPart.store(0, std::memory_order_relaxed);
        shared.busy.store(static_cast<unsigned>(shared.workers.size()), std::memory_order_relaxed);
        shared.generation.fetch_add(1, std::memory_order_release);
    }
    shared.wake.notify_all();
}

void WorkerPool::finish() {
    Shared& shared = *shared_;
    shared.takeParts();
    for (Backoff backoff; backoff.spins() < SPINS; backoff.pause())
        if (shared.busy.load(std::memory_order_acquire) == 0) return;
    std::unique_lock lock(shared.mutex);
    shared.finished.wait(lock, [&] { return shared.busy.load(std::memory_order_acquire) == 0; });
}

}  // namespace aud

#endif
