#pragma once
// The host's file services, one thin call each. A call reports failure
// through its result (an invalid handle, a value of -1 with the error number
// in `error`, or a non-zero error number). Nothing here buffers or prints. A
// call that a signal interrupts (EINTR) is made again, since that is no
// failure of the file, unless an interrupt that ends the run is pending: then
// it fails at once (INTERRUPTED). A descriptor that is not ready (EAGAIN) is
// waited for; nothing else is retried. A read or write of a pipe, FIFO or
// socket waits in poll before it moves bytes, and moves no more than do not
// wait, so that an interrupt ends the wait on whichever thread it is.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace platform::sys {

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

// The error of a call that an interrupt cut short: the run is to end.
inline constexpr int INTERRUPTED = -1;

// Both give INVALID_HANDLE on failure; why they failed is not reported, as
// the programs' message for either is the same whatever the cause.
Handle openForReading(const std::string& path);
// The same, with why it failed in error: the host's error number, or
// INTERRUPTED.
Handle openForReading(const std::string& path, int& error);
// Creates or truncates.
Handle createForWriting(const std::string& path);
// The same, but where that would wait (a FIFO that no reader has opened) it
// gives INVALID_HANDLE at once, as it does on any failure.
Handle createWithoutWaiting(const std::string& path);

// Creates a file that does not exist yet, for writing (never one that does,
// nor through a link), readable and writable as the process's umask lets
// it; INVALID_HANDLE with the error otherwise (isNameTaken tells a name that
// exists, INTERRUPTED an interrupt).
Handle createNew(const std::string& path, int& error);
// Whether a failed createNew found the name taken.
bool isNameTaken(int error);
// The host's words for an error number of these calls ("No such file or
// directory").
std::string errorText(int error);

Result readSome(Handle handle, std::uint8_t* buffer, std::size_t count);
Result writeSome(Handle handle, const std::uint8_t* buffer, std::size_t count);
// One write for the end of an interrupted run: the same as writeSome, but it
// waits for the file as long as the file takes, the interrupt's note
// notwithstanding (a second interrupt ends the process instead).
Result writeForHandOver(Handle handle, const std::uint8_t* buffer, std::size_t count);
Result seekTo(Handle handle, std::uint64_t position);
Result fileLength(Handle handle);
int closeHandle(Handle handle);  // 0 or the error number

bool isDirectory(Handle handle);
// A file on a disk, whose bytes can be written again after a seek: not a
// pipe, FIFO, socket or device.
bool isRegularFile(Handle handle);
std::optional<FileIdentity> identityOf(Handle handle);
std::optional<FileIdentity> identityOf(const std::string& path);

// The program's arguments as main receives them: on Windows the wide ones
// (wmain), which hold every name the host allows.
#ifdef _WIN32
using ArgumentChar = wchar_t;
#else
using ArgumentChar = char;
#endif
// One argument as the UTF-8 text that names are held in (elsewhere the bytes as they are).
std::string argumentText(const ArgumentChar* argument);

// Keeps each of the standard descriptors 0, 1 and 2 that the program was
// started without taken by /dev/null, opened the other way round (standard
// output and error for reading, standard input for writing), so that no file
// or pipe of the program's own becomes one of them, and the console's writes
// fail as they would on the closed descriptor. 0, or the error number where
// /dev/null cannot be opened. Windows needs nothing: its console handle is
// not reused.
int holdStandardDescriptors();

// Standard input and output.
Handle standardInput();
Handle standardOutput();
// Makes standard output carry bytes unchanged (no newline translation).
void setBinaryStandardOutput();
// The same for standard input: bytes as they come.
void setBinaryStandardInput();

// A write to a pipe whose reader has gone, or past the process's file size
// limit, fails with EPIPE or EFBIG like any failed write, instead of ending the
// process on a signal.
void ignoreWriteSignals();

}  // namespace platform::sys
