// The host file services on POSIX systems.
#include "frontend/sys_file.hpp"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include "frontend/io_failure.hpp"
#include "frontend/sys_interrupt.hpp"

namespace frontend::sys {

namespace {

// Largest count handed to one read or write call.
constexpr std::size_t MAX_TRANSFER = std::size_t{1} << 30;

std::size_t transferSize(std::size_t count) { return count < MAX_TRANSFER ? count : MAX_TRANSFER; }

// Waits until the descriptor can be read or written (readiness POLLIN or POLLOUT).
int waitUntilReady(Handle handle, short readiness) {
    pollfd entry{handle, readiness, 0};
    while (::poll(&entry, 1, -1) < 0) {
        if (errno != EINTR) return errno;
        if (interruptPending()) return INTERRUPTED;
    }
    return 0;
}

// What a failed read or write with this error leads to: 0 to call it again,
// else the error to report.
int retryOrFail(Handle handle, int error, short readiness) {
    if (error == EINTR) return interruptPending() ? INTERRUPTED : 0;
    if (error == EAGAIN || error == EWOULDBLOCK) return waitUntilReady(handle, readiness);
    return error;
}

Handle openRetrying(const std::string& path, int flags) {
    for (;;) {
        if (interruptPending()) return INVALID_HANDLE;
        const int fd = ::open(path.c_str(), flags, 0666);
        if (fd >= 0 || errno != EINTR) return fd;
    }
}

}  // namespace

// A FIFO blocks the open until its other end is opened too.
Handle openForReading(const std::string& path) { return openRetrying(path, O_RDONLY | O_CLOEXEC); }

Handle createForWriting(const std::string& path) {
    return openRetrying(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC);
}

// A call that an interrupt cuts short after it moved some bytes returns their
// count, so each call first looks whether an interrupt is pending.
Result readSome(Handle handle, std::uint8_t* buffer, std::size_t count) {
    for (;;) {
        if (interruptPending()) return {-1, INTERRUPTED};
        const ssize_t n = ::read(handle, buffer, transferSize(count));
        if (n >= 0) return {n, 0};
        const int failure = retryOrFail(handle, errno, POLLIN);
        if (failure != 0) return {-1, failure};
    }
}

Result writeSome(Handle handle, const std::uint8_t* buffer, std::size_t count) {
    for (;;) {
        if (interruptPending()) return {-1, INTERRUPTED};
        const ssize_t n = ::write(handle, buffer, transferSize(count));
        if (n >= 0) return {n, 0};
        const int failure = retryOrFail(handle, errno, POLLOUT);
        if (failure != 0) return {-1, failure};
    }
}

Result writeWithoutWaiting(Handle handle, const std::uint8_t* buffer, std::size_t count) {
    const int flags = ::fcntl(handle, F_GETFL);
    if (flags >= 0 && (flags & O_NONBLOCK) == 0) ::fcntl(handle, F_SETFL, flags | O_NONBLOCK);
    ssize_t n;
    do {
        n = ::write(handle, buffer, transferSize(count));
    } while (n < 0 && errno == EINTR);
    return {n, n < 0 ? errno : 0};
}

Result seekTo(Handle handle, std::uint64_t position) {
    if (position > static_cast<std::uint64_t>(INT64_MAX)) return {-1, EINVAL};
    const off_t at = ::lseek(handle, static_cast<off_t>(position), SEEK_SET);
    return {at, at < 0 ? errno : 0};
}

Result fileLength(Handle handle) {
    struct stat st {};
    if (::fstat(handle, &st) != 0) return {-1, errno};
    return {st.st_size, 0};
}

int closeHandle(Handle handle) {
    // A close interrupted by a signal has still released the descriptor.
    if (::close(handle) != 0 && errno != EINTR) return errno;
    return 0;
}

bool isDirectory(Handle handle) {
    struct stat st {};
    return ::fstat(handle, &st) == 0 && S_ISDIR(st.st_mode);
}

std::optional<FileIdentity> identityOf(Handle handle) {
    struct stat st {};
    if (::fstat(handle, &st) != 0) return std::nullopt;
    return FileIdentity{static_cast<std::uint64_t>(st.st_dev),
                        static_cast<std::uint64_t>(st.st_ino)};
}

std::optional<FileIdentity> identityOf(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    return FileIdentity{static_cast<std::uint64_t>(st.st_dev),
                        static_cast<std::uint64_t>(st.st_ino)};
}

std::string argumentText(const ArgumentChar* argument) { return argument; }

Handle standardOutput() { return STDOUT_FILENO; }

void setBinaryStandardOutput() {}

void ignoreWriteSignals() {
    struct sigaction action {};
    action.sa_handler = SIG_IGN;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGPIPE, &action, nullptr);
    ::sigaction(SIGXFSZ, &action, nullptr);
}

}  // namespace frontend::sys

namespace frontend {

// A full disk or quota is a short write.
int writeErrorCode(int error) {
    if (error == ENOSPC) return ERROR_SHORT_WRITE;
#ifdef EDQUOT
    if (error == EDQUOT) return ERROR_SHORT_WRITE;
#endif
    return error;
}

}  // namespace frontend
