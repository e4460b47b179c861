#pragma once
// A fixed set of worker threads that run the parts of one job together with
// the calling thread. Made once per coder and reused by every call, so that a
// call starts no thread and allocates nothing.

#include <cstddef>
#include <memory>
#include <thread>

namespace aud {

// How a thread waits a moment for another by spinning: each pause() holds
// the core back briefly (the CPU's spin-wait hint), and after
// PAUSES_BEFORE_YIELD of them yields it to the system instead, so that a wait
// that lasts does not starve the thread it waits for. Waking a sleeping
// thread costs tens of microseconds, more than most of these waits.
class Backoff {
public:
    static constexpr int PAUSES_BEFORE_YIELD = 1000;

    void pause() {
        if (++spins_ < PAUSES_BEFORE_YIELD) {
#if defined(__x86_64__) || defined(__i386__)
            __builtin_ia32_pause();
#endif
        } else {
            std::this_thread::yield();
        }
    }
    int spins() const { return spins_; }

private:
    int spins_ = 0;
};

class WorkerPool {
public:
    using Task = void (*)(void* context, std::size_t part);

    // Starts threads - 1 workers, or as many as can be had; returns nullptr
    // when not even one can (no thread support, a process limit, no memory
    // for the stacks).
    static std::unique_ptr<WorkerPool> start(unsigned threads) noexcept;
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // The threads that share a job: the workers and the caller.
    unsigned threads() const;

    // Runs task(context, part) for every part in 0 .. parts - 1, each once:
    // begin hands the parts to the workers and returns at once; finish has
    // the calling thread take the parts left too and returns when all have
    // finished. The parts must not throw. Every begin is followed by a finish
    // before the next begin.
    void begin(std::size_t parts, Task task, void* context);
    void finish();

    // Both at once, with a callable taken by reference, which must outlive
    // the call.
    template <typename F>
    void forEach(std::size_t parts, F& f) {
        begin(
            parts, [](void* c, std::size_t part) { (*static_cast<F*>(c))(part); }, &f);
        finish();
    }

    struct Shared;

private:
    WorkerPool();
    std::unique_ptr<Shared> shared_;
};

}  // namespace aud
