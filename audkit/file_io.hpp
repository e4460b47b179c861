#pragma once
// audkit's files: an input read in pieces (a named file or standard input),
// and an output written to a temporary file beside its final name and moved
// there only once it is complete (or standard output). Failures are thrown as
// FileError with the reason in words; nothing here prints.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>

#include "platform/background_writer.hpp"

namespace audkit {

namespace fs = std::filesystem;

// A failure of one file, said as the reason that follows "audkit: NAME: ".
struct FileError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A commit that found its final name taken (without replace): the output
// appeared while the file converted.
struct OutputExists : FileError {
    using FileError::FileError;
};

// The name standing for standard input or output.
inline constexpr const char* STANDARD_STREAM = "-";

class Input {
public:
    // Opens path ("-": standard input); throws FileError.
    explicit Input(const std::string& path);
    ~Input();
    Input(const Input&) = delete;
    Input& operator=(const Input&) = delete;

    // Up to bytes.size() bytes; 0 at the end. Throws FileError.
    std::size_t read(std::span<std::uint8_t> bytes);
    // Reads until bytes are full or the input ends; returns the count.
    std::size_t readFull(std::span<std::uint8_t> bytes);
    // The length of a regular file; none for a pipe or terminal.
    std::optional<std::uint64_t> length() const { return length_; }
    // Moves to an absolute offset (regular files only); throws FileError.
    void seek(std::uint64_t offset);
    int descriptor() const { return fd_; }

private:
    int fd_ = -1;
    bool owned_ = false;
    std::optional<std::uint64_t> length_;
};

// Whether the two names are one file, through any name or link.
bool sameFile(const std::string& a, const std::string& b);
// Whether something (a file, a directory, a dangling link) has the name.
bool nameTaken(const std::string& path);
// The one rule of no-clobber: without replace, an output whose name is
// taken is refused, in these words. The plan asks it before any work; a
// commit keeps it for a name taken since (it never moves over one).
std::optional<std::string> clobberRefusal(const std::string& path, bool replace);

// The buffer of an output, before it takes the larger ones of expect().
inline constexpr std::size_t OUTPUT_BUFFER_BYTES = 256 * 1024;

class Output {
public:
    // Standard output ("-"), or a temporary file in the directory of path
    // that commit() moves to path: over an existing file only when replace.
    // A replacement keeps the replaced file's mode, and its owner and group
    // where the caller may set them; a symbolic link stays, and the file it
    // leads to is replaced.
    Output(const std::string& path, bool replace);
    // An output that was not committed is removed.
    ~Output();
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;

    // The output is to be about this many bytes: a large temporary file is
    // then written on a thread of its own, from two larger buffers.
    void expect(std::uint64_t bytes);

    void write(std::span<const std::uint8_t> bytes);
    // Where the next bytes may be put in place of a write: the buffer's free
    // room, never empty; wrote(count) then takes them.
    std::span<std::uint8_t> room();
    void wrote(std::size_t count);
    // Makes the room at least count bytes (at most the buffer's size).
    void makeRoom(std::size_t count);
    // Writes bytes at offset 0 again, where the output can seek; false where
    // it cannot (a pipe).
    bool rewriteStart(std::span<const std::uint8_t> bytes);
    // Flushes, closes and gives the file its final name. Throws FileError
    // (the final name exists and replace was not given, or the rename failed).
    void commit();
    // Removes the temporary file now.
    void discard();

private:
    void flush();
    void writeNow(const std::uint8_t* bytes, std::size_t count);
    // Waits until the writer thread, if any, has written every byte.
    void drainBehind();
    void stopWritingBehind() noexcept;

    std::string path_;    // as given, for the messages
    std::string target_;  // what is written: path_, its links followed under replace
    std::string temporary_;
    bool replace_ = false;
    bool standard_ = false;
    bool rewritable_ = true;   // it can go back to its start (no pipe, no >>)
    std::uint64_t start_ = 0;  // where it starts in its file (standard output)
    int fd_ = -1;
    int slot_ = -1;
    std::uint64_t position_ = 0;  // where the next write goes (after the buffer)
    std::unique_ptr<std::uint8_t[]> buffer_;
    std::unique_ptr<std::uint8_t[]> spare_;  // the buffer being written behind
    std::size_t capacity_ = 0;
    std::size_t buffered_ = 0;
    std::unique_ptr<platform::BackgroundWriter> behind_;
};

// The reason for the last system error, in words ("No such file or directory").
std::string systemReason(int error);

}  // namespace audkit
