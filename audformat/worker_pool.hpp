#pragma once
// A fixed set of worker threads that run the parts of one job together with
// the calling thread. Made once per coder and reused by every call, so that a
// call starts no thread and allocates nothing.

#include <cstddef>
#include <memory>

namespace aud {

// libstdc++ built with the win32 thread model (one of mingw-w64's two
// variants) has no std::thread; the coders then have no pool and every
// caller takes its serial path.
#if defined(__GLIBCXX__) && !defined(_GLIBCXX_HAS_GTHREADS)
inline constexpr bool THREADS_AVAILABLE = false;
#else
inline constexpr bool THREADS_AVAILABLE = true;
#endif

// The cores this process may run on: the affinity mask where the system has
// one (a run pinned to two cores gets two), else the hardware concurrency.
unsigned usableCores();

class WorkerPool {
public:
    using Task = void (*)(void* context, std::size_t part);

    // Starts up to threads - 1 workers; returns nullptr when not even one can
    // be had (no thread support, a process limit, no memory for the stacks).
    static std::unique_ptr<WorkerPool> start(unsigned threads) noexcept;
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // The threads that share a job: the workers and the caller.
    unsigned threads() const;

    // Runs task(context, part) for every part in 0 .. parts - 1, each once, on
    // the workers and the calling thread, and returns when all have finished.
    // The parts must not throw.
    void run(std::size_t parts, Task task, void* context);

    // The same with a callable taken by reference, which must outlive the call.
    template <typename F>
    void forEach(std::size_t parts, F& f) {
        run(parts, [](void* c, std::size_t part) { (*static_cast<F*>(c))(part); }, &f);
    }

    struct Shared;

private:
    WorkerPool();
    std::unique_ptr<Shared> shared_;
};

}  // namespace aud
