#include "frontend/files.hpp"

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <utility>

namespace frontend {

int writeErrorCode(int error) {
#ifdef EDQUOT
    if (error == EDQUOT) return ERROR_SHORT_WRITE;
#endif
    return error == ENOSPC ? ERROR_SHORT_WRITE : error;
}

InputFile::InputFile(sys::Handle handle)
    : handle_(handle), buffer_(std::make_unique<std::uint8_t[]>(BUFFER_SIZE)) {}

InputFile::~InputFile() {
    if (handle_ != sys::INVALID_HANDLE) sys::closeHandle(handle_);
}

std::uint64_t InputFile::length() const {
    const sys::Result r = sys::fileLength(handle_);
    if (r.value < 0) throw IoFailure{r.error, IoRole::Input, IoOperation::Length};
    return static_cast<std::uint64_t>(r.value);
}

bool InputFile::refill() {
    bufferStart_ += filled_;
    cursor_ = 0;
    filled_ = 0;
    const sys::Result r = sys::readSome(handle_, buffer_.get(), BUFFER_SIZE);
    if (r.value < 0) throw IoFailure{r.error, IoRole::Input, IoOperation::Read};
    filled_ = static_cast<std::size_t>(r.value);
    return filled_ > 0;
}

std::size_t InputFile::readUpTo(std::uint8_t* destination, std::size_t count) {
    std::size_t done = 0;
    while (done < count) {
        if (cursor_ == filled_ && !refill()) break;
        const std::size_t take = std::min(count - done, filled_ - cursor_);
        std::memcpy(destination + done, buffer_.get() + cursor_, take);
        cursor_ += take;
        done += take;
    }
    return done;
}

void InputFile::readExact(std::uint8_t* destination, std::size_t count) {
    if (readUpTo(destination, count) != count)
        throw IoFailure{ERROR_SHORT_READ, IoRole::Input, IoOperation::Read};
}

void InputFile::seek(std::uint64_t position) {
    if (position >= bufferStart_ && position <= bufferStart_ + filled_) {
        cursor_ = static_cast<std::size_t>(position - bufferStart_);
        return;
    }
    const sys::Result r = sys::seekTo(handle_, position);
    if (r.value < 0) throw IoFailure{r.error, IoRole::Input, IoOperation::Seek};
    bufferStart_ = position;
    cursor_ = 0;
    filled_ = 0;
}

void InputFile::close() {
    const int error = sys::closeHandle(std::exchange(handle_, sys::INVALID_HANDLE));
    if (error != 0) throw IoFailure{error, IoRole::Input, IoOperation::Close};
}

OutputFile::OutputFile(sys::Handle handle)
    : handle_(handle), buffer_(std::make_unique<std::uint8_t[]>(BUFFER_SIZE)) {}

OutputFile::~OutputFile() {
    if (handle_ != sys::INVALID_HANDLE) sys::closeHandle(handle_);
}

void OutputFile::write(const std::uint8_t* source, std::size_t count) {
    while (count > 0) {
        if (filled_ == BUFFER_SIZE) flush();
        const std::size_t take = std::min(count, BUFFER_SIZE - filled_);
        std::memcpy(buffer_.get() + filled_, source, take);
        filled_ += take;
        source += take;
        count -= take;
    }
}

std::uint8_t* OutputFile::reserve(std::size_t count) {
    if (count > BUFFER_SIZE) throw std::length_error("OutputFile::reserve: more than the buffer");
    if (count > BUFFER_SIZE - filled_) flush();
    return buffer_.get() + filled_;
}

void OutputFile::commit(std::size_t count) {
    if (count > BUFFER_SIZE - filled_)
        throw std::length_error("OutputFile::commit: more than the buffer");
    filled_ += count;
}

void OutputFile::flush() {
    std::size_t done = 0;
    while (done < filled_) {
        const sys::Result r = sys::writeSome(handle_, buffer_.get() + done, filled_ - done);
        if (r.value <= 0) {
            filled_ = 0;
            const int code = r.value == 0 ? ERROR_SHORT_WRITE : writeErrorCode(r.error);
            throw IoFailure{code, IoRole::Output, IoOperation::Write};
        }
        done += static_cast<std::size_t>(r.value);
    }
    filled_ = 0;
}

void OutputFile::seek(std::uint64_t position) {
    flush();
    const sys::Result r = sys::seekTo(handle_, position);
    if (r.value < 0) throw IoFailure{r.error, IoRole::Output, IoOperation::Seek};
}

void OutputFile::close() {
    flush();
    const int error = sys::closeHandle(std::exchange(handle_, sys::INVALID_HANDLE));
    if (error != 0) throw IoFailure{writeErrorCode(error), IoRole::Output, IoOperation::Close};
}

}  // namespace frontend
