#pragma once
// The run's input and output files. They start unbuffered, so that the checks
// and the output's header need no memory of their own; once buffers are
// given, reads and writes go through them so that a conversion costs few
// system calls. Failures throw platform::IoFailure; a call cut short by an
// interrupt throws platform::Interrupted.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

#include "platform/background_writer.hpp"
#include "platform/io_failure.hpp"
#include "platform/sys_file.hpp"

namespace frontend {

// The header of an output that holds `length` bytes in all, as the program
// writes it: the end of an interrupted run writes it over the first one, so
// that a file that can seek describes what it kept.
struct OutputHeader {
    static constexpr std::size_t ROOM = 64;
    std::array<std::uint8_t, ROOM> bytes{};
    std::size_t size = 0;
};
using HeaderForLength = std::function<OutputHeader(std::uint64_t length)>;

class InputFile {
public:
    static constexpr std::size_t BUFFER_SIZE = 256 * 1024;

    // The run holds its files in place (std::optional::emplace); they never move.
    explicit InputFile(platform::sys::Handle handle);
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;
    // From now on reads go through buffer, of BUFFER_SIZE bytes.
    void startBuffering(std::unique_ptr<std::uint8_t[]> buffer);
    ~InputFile();

    std::uint64_t length() const;
    std::uint64_t position() const { return bufferStart_ + cursor_; }

    // The buffered bytes not read yet, refilled from the file when none are
    // left (one read of up to BUFFER_SIZE bytes); empty at the end of the
    // file. They count as read, and stay in place until the next call that
    // reads. Only once buffering has started.
    std::span<const std::uint8_t> takeBuffered();
    // Reads exactly count bytes; fewer is a short read.
    void readExact(std::uint8_t* destination, std::size_t count);
    // Reads up to count bytes and returns how many there were before the end.
    // A read of at least BUFFER_SIZE bytes that finds the buffer used up goes
    // straight to destination.
    std::size_t readUpTo(std::uint8_t* destination, std::size_t count);
    void seek(std::uint64_t position);
    void close();

    platform::sys::Handle handle() const { return handle_; }

private:
    bool refill();
    std::size_t readStraight(std::uint8_t* destination, std::size_t count);

    platform::sys::Handle handle_;
    std::unique_ptr<std::uint8_t[]> buffer_;
    std::uint64_t bufferStart_ = 0;  // file position of buffer_[0]
    std::size_t cursor_ = 0;
    std::size_t filled_ = 0;
};

class OutputFile {
public:
    static constexpr std::size_t BUFFER_SIZE = 256 * 1024;

    // Writes before startBuffering are the header's: an interrupt that cuts
    // one short keeps its first UNBUFFERED_ROOM bytes not yet written for the
    // hand-over, so that an interrupted output never holds less than its header.
    static constexpr std::size_t UNBUFFERED_ROOM = OutputHeader::ROOM;

    // describeKept gives the header of an output of a length, for
    // describeKept() at the end of an interrupted run; none keeps the first.
    explicit OutputFile(platform::sys::Handle handle, HeaderForLength describeKept = {});
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile();
    // From now on writes collect in buffer, of BUFFER_SIZE bytes.
    void startBuffering(std::unique_ptr<std::uint8_t[]> buffer);
    // From now on writes collect in one of two buffers of bufferSize bytes
    // each, while a thread of its own writes the other one to the file. The
    // file gets the same bytes as without it, and every call below keeps its
    // promise: flush returns once all is written, so a console line after it
    // never reports more than the file holds. False, with nothing changed,
    // where no thread can be had.
    bool startWritingBehind(std::unique_ptr<std::uint8_t[]> first,
                            std::unique_ptr<std::uint8_t[]> second, std::size_t bufferSize);
    void write(const std::uint8_t* source, std::size_t count);
    // Room for count bytes right in the buffer, so that a producer can write
    // its bytes there instead of into a buffer of its own; the buffered bytes
    // are flushed first when the room is not there. The bytes join the file
    // only by commit, which may take fewer. Asking before there is a buffer or
    // for more than the buffer holds, or committing more than the buffer has room
    // for, is a fault of the caller, not of the file: it throws
    // std::length_error, which nothing catches, so the program stops there
    // instead of writing past the buffer.
    std::uint8_t* reserve(std::size_t count);
    // The room the buffer has left, where a producer may write before its
    // commit; empty before there is a buffer.
    std::span<std::uint8_t> freeRoom() {
        if (!buffer_) return {};
        return {buffer_.get() + filled_, capacity_ - filled_};
    }
    void commit(std::size_t count);
    // Room for count bytes as reserve gives it, for a producer that keeps
    // every record it has made when an interrupt comes. Once one is noted,
    // or cuts short the write that would make the room, the file switches
    // itself into its hand-over mode: no write goes out any more, and the
    // buffer grows to hold what is added. From then on only this, commit and
    // handOver may follow; a flush, seek, close or reserve that must write
    // throws platform::Interrupted, so the run ends as interrupted with every record
    // kept. Where the memory to grow cannot be had, this throws platform::Interrupted
    // too, and the records after it are not kept, so the file has no gap.
    std::uint8_t* reserveKeeping(std::size_t count);
    // Hands all buffered bytes to the system. After a failure the bytes that
    // did not fit are dropped, so a later flush has nothing left to fail on;
    // after an interrupt they stay for handOver.
    void flush();
    // At the end of an interrupted run: hands every buffered byte to the
    // system, waiting for the file as long as it takes (a second interrupt
    // ends the process instead), and reports nothing. A producer that adds
    // each record by one reserve and commit leaves the file ending after a
    // whole record, since a write is only ever cut short before the record's
    // reserve returns. True if every byte went.
    bool handOver() noexcept;
    // After a hand-over that wrote every byte, to a regular file: writes the
    // header of the file's length over the file's start, so that the file
    // describes what it holds. A pipe or device keeps the header it was sent
    // first. Reports nothing.
    void describeKept() noexcept;
    void seek(std::uint64_t position);
    void close();

private:
    // A full buffer goes to the file: written here, or handed to the writer.
    void passOn();

    platform::sys::Handle handle_;
    HeaderForLength headerFor_;
    std::unique_ptr<std::uint8_t[]> buffer_;
    std::size_t capacity_ = BUFFER_SIZE;
    std::size_t filled_ = 0;
    std::unique_ptr<std::uint8_t[]> spare_;  // with the writer, or free
    std::unique_ptr<platform::BackgroundWriter> writer_;
    bool heldForHandOver_ = false;  // hand-over mode: the buffer goes out only by handOver
    std::array<std::uint8_t, UNBUFFERED_ROOM> unwritten_{};  // of an unbuffered write, for handOver
    std::size_t unwrittenCount_ = 0;
};

}  // namespace frontend
