#include "write_behind.hpp"

#include <system_error>

#include "platform/threads.hpp"

namespace audkit {

std::unique_ptr<WriteBehind> WriteBehind::start(WriteAll write) {
    std::unique_ptr<WriteBehind> writer(new WriteBehind(std::move(write)));
    try {
        // Started with the interrupt signals blocked, so that they land on the
        // threads that convert and look for them.
        writer->thread_ = platform::startIoThread([raw = writer.get()] { raw->writeLoop(); });
    } catch (const std::system_error&) {
        return nullptr;
    }
    return writer;
}

WriteBehind::~WriteBehind() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

void WriteBehind::writeLoop() {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return stopping_ || (count_ != 0 && !failure_); });
        // A pending write is done before a stop: a stop comes from the owner
        // only once it waited for it, or when the output is thrown away.
        if (count_ == 0 || failure_) return;
        const std::uint8_t* const bytes = bytes_;
        const std::size_t count = count_;
        lock.unlock();
        std::exception_ptr failed;
        try {
            write_(bytes, count);
        } catch (...) {
            failed = std::current_exception();
        }
        lock.lock();
        failure_ = failed;
        count_ = 0;
        changed_.notify_all();
    }
}

void WriteBehind::waitIdle(std::unique_lock<std::mutex>& lock) {
    changed_.wait(lock, [this] { return count_ == 0 || failure_; });
    if (failure_) std::rethrow_exception(failure_);
}

void WriteBehind::hand(const std::uint8_t* bytes, std::size_t count) {
    if (count == 0) return;
    {
        std::unique_lock lock(mutex_);
        waitIdle(lock);
        bytes_ = bytes;
        count_ = count;
    }
    changed_.notify_all();
}

void WriteBehind::drain() {
    std::unique_lock lock(mutex_);
    waitIdle(lock);
}

}  // namespace audkit
