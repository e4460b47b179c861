#pragma once
// A thread that writes one full buffer of an output while the conversion
// fills the next, for the temporary file of a large output. The bytes reach
// the file in the order handed over; a failed write is thrown again, as it
// was thrown on the thread, at the next hand or drain, and nothing after it
// is written. Its writes go to a regular file, which never waits for a
// reader, so its owner can always wait for the write in progress to end (an
// interrupt included). Only Output uses it (file_io.cpp).

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace audkit {

class WriteBehind {
public:
    // Writes count bytes in full, or throws.
    using WriteAll = std::function<void(const std::uint8_t* bytes, std::size_t count)>;

    // Starts the thread; nullptr where none can be had.
    static std::unique_ptr<WriteBehind> start(WriteAll write);
    // Waits for the write in progress, then ends the thread.
    ~WriteBehind();
    WriteBehind(const WriteBehind&) = delete;
    WriteBehind& operator=(const WriteBehind&) = delete;

    // Waits until the bytes handed before are written, then hands these
    // over; they stay in place until the next hand or drain returns.
    void hand(const std::uint8_t* bytes, std::size_t count);
    // Waits until every byte handed over is written.
    void drain();

private:
    explicit WriteBehind(WriteAll write) : write_(std::move(write)) {}
    void writeLoop();
    // Waits for the write in progress; rethrows a failure (lock held).
    void waitIdle(std::unique_lock<std::mutex>& lock);

    WriteAll write_;
    std::mutex mutex_;
    std::condition_variable changed_;
    // Under mutex_:
    const std::uint8_t* bytes_ = nullptr;
    std::size_t count_ = 0;  // non-zero while a write is pending or in progress
    bool stopping_ = false;
    std::exception_ptr failure_;
    std::thread thread_;
};

}  // namespace audkit
