#include "background_writer.hpp"

#include "frontend/files.hpp"
#include "frontend/interrupt.hpp"
#include "frontend/sys_interrupt.hpp"

#if defined(_WIN32)

// The Windows build writes on the conversion's thread: the console handler
// cancels the blocked file call of that thread alone.
namespace frontend {

struct BackgroundWriter::Shared {};
BackgroundWriter::BackgroundWriter() = default;
BackgroundWriter::~BackgroundWriter() = default;
std::unique_ptr<BackgroundWriter> BackgroundWriter::start(sys::Handle) noexcept { return nullptr; }
void BackgroundWriter::hand(const std::uint8_t*, std::size_t) {}
void BackgroundWriter::drain() {}
std::optional<PendingBytes> BackgroundWriter::stopForHandOver() noexcept { return {}; }

}  // namespace frontend

#else

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

namespace frontend {

namespace {

// How often a waiting owner looks at the interrupt note: a signal that lands
// on another thread does not wake a wait on a condition variable.
constexpr auto INTERRUPT_POLL = std::chrono::milliseconds(2);

}  // namespace

struct BackgroundWriter::Shared {
    sys::Handle handle = sys::INVALID_HANDLE;
    std::mutex mutex;
    std::condition_variable changed;
    // All below under mutex.
    PendingBytes pending;
    std::size_t written = 0;  // of pending, once the write has ended
    bool busy = false;        // pending is being written
    bool stopping = false;
    bool interrupted = false;  // the last write was cut short by an interrupt
    bool failedOnce = false;   // a write failed: nothing more joins the file
    std::optional<IoFailure> failure;  // not yet reported to the owner
    std::thread thread;

    void writeLoop() {
        std::unique_lock lock(mutex);
        for (;;) {
            changed.wait(lock, [this] { return busy || stopping; });
            if (!busy) return;
            const PendingBytes bytes = pending;
            lock.unlock();
            std::size_t done = 0;
            std::optional<IoFailure> failed;
            bool cut = false;
            try {
                writeAll(handle, bytes.bytes, bytes.count, IoRole::Output, done);
            } catch (const IoFailure& f) {
                failed = f;
            } catch (const Interrupted&) {
                cut = true;
            }
            lock.lock();
            written = done;
            busy = false;
            interrupted = cut;
            if (failed) {
                failure = failed;
                failedOnce = true;
            }
            changed.notify_all();
            if (cut) return;
        }
    }

    // Waits, the lock held, until the writer is idle; then throws what the
    // owner is to see.
    void awaitIdle(std::unique_lock<std::mutex>& lock) {
        while (busy) {
            if (sys::interruptPending()) throw Interrupted{};
            changed.wait_for(lock, INTERRUPT_POLL);
        }
        if (interrupted) throw Interrupted{};
        if (failure) {
            const IoFailure f = *failure;
            failure.reset();
            throw f;
        }
    }
};

BackgroundWriter::BackgroundWriter() : shared_(std::make_unique<Shared>()) {}

std::unique_ptr<BackgroundWriter> BackgroundWriter::start(sys::Handle handle) noexcept {
    try {
        std::unique_ptr<BackgroundWriter> writer(new BackgroundWriter());
        Shared& s = *writer->shared_;
        s.handle = handle;
        s.thread = std::thread([&s] { s.writeLoop(); });
        return writer;
    } catch (const std::system_error&) {
        return nullptr;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

BackgroundWriter::~BackgroundWriter() {
    Shared& s = *shared_;
    {
        const std::lock_guard lock(s.mutex);
        s.stopping = true;
    }
    s.changed.notify_all();
    if (s.thread.joinable()) s.thread.join();
}

void BackgroundWriter::hand(const std::uint8_t* bytes, std::size_t count) {
    Shared& s = *shared_;
    std::unique_lock lock(s.mutex);
    s.awaitIdle(lock);
    s.pending = {bytes, count};
    s.written = 0;
    s.busy = true;
    lock.unlock();
    s.changed.notify_all();
}

void BackgroundWriter::drain() {
    Shared& s = *shared_;
    std::unique_lock lock(s.mutex);
    s.awaitIdle(lock);
}

std::optional<PendingBytes> BackgroundWriter::stopForHandOver() noexcept {
    Shared& s = *shared_;
    std::unique_lock lock(s.mutex);
    s.stopping = true;
    s.changed.notify_all();
    // The note is set, so the writer ends at its next call; one that blocks
    // is woken by the signal, sent until the write has ended.
    while (s.busy) {
        sys::wakeBlockedCall(s.thread.native_handle());
        s.changed.wait_for(lock, INTERRUPT_POLL);
    }
    lock.unlock();
    if (s.thread.joinable()) s.thread.join();
    if (s.failedOnce) return std::nullopt;
    if (!s.interrupted) return PendingBytes{};
    return PendingBytes{s.pending.bytes + s.written, s.pending.count - s.written};
}

}  // namespace frontend

#endif
