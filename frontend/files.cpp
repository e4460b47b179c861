/*
 * Reads and writes files through platform handles, with optional buffering. Input keeps a window
 * of the file in its buffer along with the window's file offset, so a short seek only moves a
 * cursor. Output gathers bytes in a buffer that flush writes or, once writing behind has started,
 * that is handed to a BackgroundWriter and swapped for a spare. Ordinary reads and writes throw
 * IoFailure or Interrupted; after an interrupt, handOver writes what is still held, and
 * describeKept can then fit the header to the length kept.
 */
#include "frontend/files.hpp"

#include <algorithm>
#include <cstring>
#include <new>
#include <stdexcept>
#include <utility>

#include "platform/background_writer.hpp"
#include "platform/interrupt.hpp"
#include "platform/write_all.hpp"

namespace frontend {

namespace sys = platform::sys;
using platform::BackgroundWriter;
using platform::endIfInterrupted;
using platform::ERROR_SHORT_READ;
using platform::Interrupted;
using platform::IoFailure;
using platform::IoOperation;
using platform::IoRole;
using platform::writeAll;
using platform::writeErrorCode;

namespace {

sys::Result checkedRead(sys::Handle handle, std::uint8_t* destination, std::size_t count) {
    const sys::Result r = sys::readSome(handle, destination, count);
    // Tested before the sign, so that an interrupt is not reported as a read failure. A value of
    // zero passes through as the end of the file.
    if (r.error == sys::INTERRUPTED) throw Interrupted{};
    if (r.value < 0) throw IoFailure{r.error, IoRole::Input, IoOperation::Read};
    return r;
}

}  // namespace

InputFile::InputFile(sys::Handle handle) : handle_(handle) {}

void InputFile::startBuffering(std::unique_ptr<std::uint8_t[]> buffer) {
    // Taken before the fields below are cleared, so buffering can begin partway through a file.
    bufferStart_ = position();
    cursor_ = 0;
    filled_ = 0;
    buffer_ = std::move(buffer);
}

InputFile::~InputFile() {
    if (handle_ != sys::INVALID_HANDLE) sys::closeHandle(handle_);
}

std::uint64_t InputFile::length() const {
    const sys::Result r = sys::fileLength(handle_);
    if (r.value < 0) throw IoFailure{r.error, IoRole::Input, IoOperation::Length};
    return static_cast<std::uint64_t>(r.value);
}

bool InputFile::refill() {
    // A window that began at 100 and held 50 bytes is followed by one at 150. filled_ is cleared
    // before the read, so if that throws, the window is empty and its offset still matches the
    // handle.
    bufferStart_ += filled_;
    cursor_ = 0;
    filled_ = 0;
    filled_ = static_cast<std::size_t>(checkedRead(handle_, buffer_.get(), BUFFER_SIZE).value);
    return filled_ > 0;
}

// Reads past the buffer, which holds nothing more to take.
std::size_t InputFile::readStraight(std::uint8_t* destination, std::size_t count) {
    bufferStart_ += filled_;
    cursor_ = 0;
    filled_ = 0;
    std::size_t done = 0;
    while (done < count) {
        const sys::Result r = checkedRead(handle_, destination + done, count - done);
        if (r.value == 0) break;
        done += static_cast<std::size_t>(r.value);
    }
    bufferStart_ += done;
    return done;
}

std::size_t InputFile::readUpTo(std::uint8_t* destination, std::size_t count) {
    if (!buffer_) return readStraight(destination, count);
    std::size_t done = 0;
    while (done < count) {
        // With the buffer used up, a large request skips the copy. If 100 bytes are buffered and
        // BUFFER_SIZE + 150 are wanted, the first pass copies 100 and the second reads BUFFER_SIZE
        // + 50 directly.
        if (cursor_ == filled_ && count - done >= BUFFER_SIZE)
            return done + readStraight(destination + done, count - done);
        if (cursor_ == filled_ && !refill()) break;
        const std::size_t take = std::min(count - done, filled_ - cursor_);
        std::memcpy(destination + done, buffer_.get() + cursor_, take);
        cursor_ += take;
        done += take;
    }
    return done;
}

std::span<const std::uint8_t> InputFile::takeBuffered() {
    if (!buffer_) throw std::length_error("InputFile::takeBuffered: not buffered yet");
    if (cursor_ == filled_ && !refill()) return {};
    // The span points into the buffer and is overwritten by the next refill, so the caller must be
    // done with it by then.
    const std::span<const std::uint8_t> bytes{buffer_.get() + cursor_, filled_ - cursor_};
    cursor_ = filled_;
    return bytes;
}

void InputFile::readExact(std::uint8_t* destination, std::size_t count) {
    if (readUpTo(destination, count) != count)
        throw IoFailure{ERROR_SHORT_READ, IoRole::Input, IoOperation::Read};
}

void InputFile::seek(std::uint64_t position) {
    // The window's end counts as inside: from 100 with 50 bytes, positions 100 to 150 only move
    // the cursor, and at 150 the next read refills.
    if (position >= bufferStart_ && position <= bufferStart_ + filled_) {
        cursor_ = static_cast<std::size_t>(position - bufferStart_);
        return;
    }
    const sys::Result r = sys::seekTo(handle_, position);
    if (r.value < 0) throw IoFailure{r.error, IoRole::Input, IoOperation::Seek};
    // Changed only after the seek has worked, so a failed one leaves the window usable.
    bufferStart_ = position;
    cursor_ = 0;
    filled_ = 0;
}

void InputFile::close() {
    // The handle is given up before the error is checked, so the destructor does not close it
    // again after a throw.
    const int error = sys::closeHandle(std::exchange(handle_, sys::INVALID_HANDLE));
    if (error != 0) throw IoFailure{error, IoRole::Input, IoOperation::Close};
}

OutputFile::OutputFile(sys::Handle handle, HeaderForLength describeKept)
    : handle_(handle), headerFor_(std::move(describeKept)) {}

void OutputFile::startBuffering(std::unique_ptr<std::uint8_t[]> buffer) {
    buffer_ = std::move(buffer);
    filled_ = 0;
}

bool OutputFile::startWritingBehind(std::unique_ptr<std::uint8_t[]> first,
                                    std::unique_ptr<std::uint8_t[]> second,
                                    std::size_t bufferSize) {
    if (writer_ || bufferSize == 0) return false;
    // The old buffer is about to be replaced, so its bytes must reach the file first. If no writer
    // starts, that buffer stays in use.
    flush();
    writer_ = BackgroundWriter::start(handle_);
    if (!writer_) return false;
    buffer_ = std::move(first);
    spare_ = std::move(second);
    capacity_ = bufferSize;
    return true;
}

OutputFile::~OutputFile() {
    // Joins the writer's thread before the handle it writes to is closed. Bytes still in the
    // buffer are not written here.
    writer_.reset();
    if (handle_ != sys::INVALID_HANDLE) sys::closeHandle(handle_);
}

void OutputFile::passOn() {
    if (heldForHandOver_) throw Interrupted{};
    if (!writer_) {
        flush();
        return;
    }
    try {
        writer_->hand(buffer_.get(), filled_);
    } catch (const IoFailure&) {
        // The failure belongs to the buffer handed over earlier. This one is dropped so that a
        // later flush does not write it after a gap; an interrupt keeps it for handOver.
        filled_ = 0;
        throw;
    }
    // hand waits for the previous write to end, so the spare is free by now, while the buffer just
    // handed over must stay untouched.
    std::swap(buffer_, spare_);
    filled_ = 0;
}

void OutputFile::write(const std::uint8_t* source, std::size_t count) {
    if (!buffer_) {
        std::size_t done = 0;
        try {
            writeAll(handle_, source, count, IoRole::Output, done);
        } catch (const Interrupted&) {
            // The source belongs to the caller, so the unwritten tail is copied for handOver, up
            // to the size of unwritten_.
            unwrittenCount_ = std::min(count - done, unwritten_.size());
            std::memcpy(unwritten_.data(), source + done, unwrittenCount_);
            throw;
        }
        return;
    }
    while (count > 0) {
        if (filled_ == capacity_) passOn();
        const std::size_t take = std::min(count, capacity_ - filled_);
        std::memcpy(buffer_.get() + filled_, source, take);
        filled_ += take;
        source += take;
        count -= take;
    }
}

std::uint8_t* OutputFile::reserve(std::size_t count) {
    if (!buffer_) throw std::length_error("OutputFile::reserve: not buffered yet");
    if (count > capacity_) throw std::length_error("OutputFile::reserve: more than the buffer");
    // With capacity 100 and 90 filled, a request for 20 passes the 90 on and gets the start of an
    // empty buffer. The bytes count only after commit.
    if (count > capacity_ - filled_) passOn();
    return buffer_.get() + filled_;
}

std::uint8_t* OutputFile::reserveKeeping(std::size_t count) {
    if (!buffer_) throw std::length_error("OutputFile::reserveKeeping: not buffered yet");
    if (!heldForHandOver_) {
        try {
            endIfInterrupted();
            return reserve(count);
        } catch (const Interrupted&) {
            // From here on passOn and flush throw, and the buffer grows instead, so the record
            // under way can be finished for handOver.
            heldForHandOver_ = true;
        }
    }
    if (count > capacity_ - filled_) {
        // With capacity 100 and 90 filled, a request for 20 gives 200, and one for 300 gives 390.
        const std::size_t larger = std::max(2 * capacity_, filled_ + count);
        std::unique_ptr<std::uint8_t[]> grown(new (std::nothrow) std::uint8_t[larger]);
        if (!grown) throw Interrupted{};
        std::memcpy(grown.get(), buffer_.get(), filled_);
        buffer_ = std::move(grown);
        capacity_ = larger;
    }
    return buffer_.get() + filled_;
}

void OutputFile::commit(std::size_t count) {
    if (count > capacity_ - filled_)
        throw std::length_error("OutputFile::commit: more than the buffer");
    filled_ += count;
}

void OutputFile::flush() {
    if (heldForHandOver_) throw Interrupted{};
    if (writer_) {
        // hand reports only the failure of an earlier write; drain waits for this one and reports
        // its own.
        if (filled_ > 0) passOn();
        writer_->drain();
        return;
    }
    std::size_t done = 0;
    try {
        writeAll(handle_, buffer_.get(), filled_, IoRole::Output, done);
    } catch (const Interrupted&) {
        // Keeps just the unwritten part for handOver: with 100 filled and 30 done, the last 70
        // move to the front.
        std::memmove(buffer_.get(), buffer_.get() + done, filled_ - done);
        filled_ -= done;
        throw;
    } catch (const IoFailure&) {
        filled_ = 0;
        throw;
    }
    filled_ = 0;
}

namespace {

// Writes all the bytes, waiting for the file as long as it takes; true if all went.
bool writeForHandOver(sys::Handle handle, const std::uint8_t* bytes, std::size_t count) {
    std::size_t done = 0;
    while (done < count) {
        const sys::Result r = sys::writeForHandOver(handle, bytes + done, count - done);
        // Zero counts as failure too, since a write without progress would repeat this loop
        // endlessly.
        if (r.value <= 0) return false;
        done += static_cast<std::size_t>(r.value);
    }
    return true;
}

}  // namespace

// The writer's thread has ended before anything is written here: the bytes it
// had not written come first, then the buffer being filled. Each buffer holds
// whole records (reserve passes a buffer on before a record that does not fit
// in it), so the file ends after a whole one.
bool OutputFile::handOver() noexcept {
    bool mayGoOn = writeForHandOver(handle_, unwritten_.data(), unwrittenCount_);
    unwrittenCount_ = 0;
    if (mayGoOn && writer_) {
        const auto rest = writer_->stopForHandOver();
        // No value means an earlier write failed, so the buffer being filled is held back as well.
        mayGoOn = rest && writeForHandOver(handle_, rest->bytes, rest->count);
    }
    writer_.reset();
    if (mayGoOn) mayGoOn = writeForHandOver(handle_, buffer_.get(), filled_);
    filled_ = 0;
    heldForHandOver_ = false;
    return mayGoOn;
}

void OutputFile::describeKept() noexcept {
    if (!headerFor_ || !sys::isRegularFile(handle_)) return;
    const sys::Result length = sys::fileLength(handle_);
    if (length.value < 0) return;
    const OutputHeader header = headerFor_(static_cast<std::uint64_t>(length.value));
    // Writing a header longer than the file would lengthen it, so such a file is left alone.
    if (header.size > static_cast<std::uint64_t>(length.value)) return;
    if (sys::seekTo(handle_, 0).value < 0) return;
    writeForHandOver(handle_, header.bytes.data(), header.size);
}

void OutputFile::seek(std::uint64_t position) {
    // Buffered bytes belong at the old position and must be written before the handle moves.
    flush();
    const sys::Result r = sys::seekTo(handle_, position);
    if (r.value < 0) throw IoFailure{r.error, IoRole::Output, IoOperation::Seek};
}

void OutputFile::close() {
    flush();
    // Only after flush, which needs the writer to report its last failure, and before the handle
    // is closed under its thread.
    writer_.reset();
    const int error = sys::closeHandle(std::exchange(handle_, sys::INVALID_HANDLE));
    if (error != 0) throw IoFailure{writeErrorCode(error), IoRole::Output, IoOperation::Close};
}

}  // namespace frontend
