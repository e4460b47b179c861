#include "platform/background_writer.hpp"

#include "platform/interrupt.hpp"
#include "platform/write_all.hpp"

#if defined(_WIN32)

// The Windows build writes on the conversion's thread: the console handler
// cancels the blocked file call of that thread alone.
namespace platform {

struct BackgroundWriter::Shared {};
BackgroundWriter::BackgroundWriter() = default;
BackgroundWriter::~BackgroundWriter() = default;
std::unique_ptr<BackgroundWriter> BackgroundWriter::start(sys::Handle) noexcept { return nullptr; }
void BackgroundWriter::hand(const std::uint8_t*, std::size_t) {}
void BackgroundWriter::drain() {}
std::optional<PendingBytes> BackgroundWriter::stopForHandOver() noexcept { return {}; }

}  // namespace platform

#else

#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

#include "platform/threads.hpp"

namespace platform {

namespace {

enum class WriterState {
    Idle,      // nothing to write
    Writing,   // the pending bytes are being written
    Cut,       // an interrupt ended the write: written of the pending bytes went
    Failed,    // a write failed: nothing more joins the file
    Stopping,  // the owner ends the thread
};

}  // namespace

struct BackgroundWriter::Shared {
    sys::Handle handle = sys::INVALID_HANDLE;
    std::mutex mutex;
    std::condition_variable changed;
    // All below under mutex.
    WriterState state = WriterState::Idle;
    PendingBytes pending;
    std::size_t written = 0;  // of pending, once the write has ended
    IoFailure failure{};      // while Failed
    std::thread thread;

    // Every wait of the write on a pipe ends at an interrupt (the wake pipe),
    // and a write to any other file ends by itself: so the owner, who waits
    // for the state to change, never waits on an interrupt that came.
    void writeLoop() {
        std::unique_lock lock(mutex);
        for (;;) {
            changed.wait(lock, [this] {
                return state == WriterState::Writing || state == WriterState::Stopping;
            });
            if (state == WriterState::Stopping) return;
            const PendingBytes bytes = pending;
            lock.unlock();
            std::size_t done = 0;
            WriterState next = WriterState::Idle;
            IoFailure failed{};
            try {
                writeAll(handle, bytes.bytes, bytes.count, IoRole::Output, done);
            } catch (const IoFailure& f) {
                failed = f;
                next = WriterState::Failed;
            } catch (const Interrupted&) {
                next = WriterState::Cut;
            }
            lock.lock();
            written = done;
            failure = failed;
            state = next;
            changed.notify_all();
            if (state != WriterState::Idle) return;
        }
    }

    // Waits, the lock held, until the write in progress has ended; then
    // throws what the owner is to see. The thread has ended after a cut or a
    // failed write, so the owner, once told, hands nothing more over.
    void awaitIdle(std::unique_lock<std::mutex>& lock) {
        changed.wait(lock, [this] { return state != WriterState::Writing; });
        if (state == WriterState::Cut) throw Interrupted{};
        if (state == WriterState::Failed) throw failure;
    }
};

BackgroundWriter::BackgroundWriter() : shared_(std::make_unique<Shared>()) {}

std::unique_ptr<BackgroundWriter> BackgroundWriter::start(sys::Handle handle) noexcept {
    try {
        std::unique_ptr<BackgroundWriter> writer(new BackgroundWriter());
        Shared& s = *writer->shared_;
        s.handle = handle;
        s.thread = startIoThread([&s] { s.writeLoop(); });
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
        std::unique_lock lock(s.mutex);
        s.changed.wait(lock, [&s] { return s.state != WriterState::Writing; });
        s.state = WriterState::Stopping;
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
    s.state = WriterState::Writing;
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
    // The note is set: a write in progress ends at its next wait.
    s.changed.wait(lock, [&s] { return s.state != WriterState::Writing; });
    const WriterState ended = s.state;
    s.state = WriterState::Stopping;
    lock.unlock();
    s.changed.notify_all();
    if (s.thread.joinable()) s.thread.join();
    if (ended == WriterState::Failed) return std::nullopt;
    if (ended != WriterState::Cut) return PendingBytes{};
    return PendingBytes{s.pending.bytes + s.written, s.pending.count - s.written};
}

}  // namespace platform

#endif
