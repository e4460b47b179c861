#pragma once
// The host's file services, one thin call each. A call reports failure
// through its result (an invalid handle, a value of -1 with the error number
// in `error`, or a non-zero error number). Nothing here buffers or prints; on
// POSIX hosts a call that a signal interrupts (EINTR) is made again, since
// that is no failure of the file, and nothing else is retried.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace frontend::sys {

using Handle = int;
inline constexpr Handle INVALID_HANDLE = -1;

struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

struct Result {
    std::int64_t value = 0;  // bytes moved or new position; -1 on failure
    int error = 0;
};

// Both give INVALID_HANDLE on failure; why they failed is not reported, as
// the programs' message for either is the same whatever the cause.
Handle openForReading(const std::string& path);
// Creates or truncates.
Handle createForWriting(const std::string& path);

Result readSome(Handle handle, std::uint8_t* buffer, std::size_t count);
Result writeSome(Handle handle, const std::uint8_t* buffer, std::size_t count);
Result seekTo(Handle handle, std::uint64_t position);
Result fileLength(Handle handle);
int closeHandle(Handle handle);  // 0 or the error number

bool isDirectory(Handle handle);
std::optional<FileIdentity> identityOf(Handle handle);
std::optional<FileIdentity> identityOf(const std::string& path);

// Standard output, for the console.
Handle standardOutput();
// Makes standard output carry bytes unchanged (no newline translation).
void setBinaryStandardOutput();

// A user interrupt ends the process at once with this status.
void installInterruptExit(int status);

// A write to a pipe whose reader has gone, or past the process's file size
// limit, fails with EPIPE or EFBIG like any failed write, instead of ending the
// process on a signal.
void ignoreWriteSignals();

}  // namespace frontend::sys
