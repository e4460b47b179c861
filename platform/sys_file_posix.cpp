// The host file services on POSIX systems.
#include "platform/sys_file.hpp"

#include <cerrno>
#include <climits>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <system_error>

#include "platform/io_failure.hpp"
#include "platform/sys_interrupt.hpp"

namespace platform::sys {

namespace {

// Largest count handed to one read or write call.
constexpr std::size_t MAX_TRANSFER = std::size_t{1} << 30;

std::size_t transferSize(std::size_t count) { return count < MAX_TRANSFER ? count : MAX_TRANSFER; }

// A pipe, FIFO or socket can keep a call waiting for the other end for as
// long as that end likes; a regular file or a disk does not.
enum class Partner { None, Pipe, Socket };

Partner partnerOf(Handle handle) {
    struct stat st {};
    if (::fstat(handle, &st) != 0) return Partner::None;
    if (S_ISFIFO(st.st_mode)) return Partner::Pipe;
    if (S_ISSOCK(st.st_mode)) return Partner::Socket;
    return Partner::None;
}

// Waits until the descriptor can be read or written (readiness POLLIN or
// POLLOUT), or until an interrupt comes, which the wake pipe shows. Ready
// covers an error or hang-up too: the call that follows then reports it.
int waitUntilReady(Handle handle, short readiness) {
    pollfd entries[2] = {{handle, readiness, 0}, {wakeDescriptor(), POLLIN, 0}};
    for (;;) {
        if (interruptPending()) return INTERRUPTED;
        const int n = ::poll(entries, 2, -1);
        if (n < 0 && errno != EINTR) return errno;
        if (n > 0 && entries[0].revents != 0) return 0;
    }
}

// What a failed read or write with this error leads to: 0 to call it again,
// else the error to report.
int retryOrFail(Handle handle, int error, short readiness) {
    if (error == EINTR) return interruptPending() ? INTERRUPTED : 0;
    if (error == EAGAIN || error == EWOULDBLOCK) return waitUntilReady(handle, readiness);
    return error;
}

// One write of at most what a partner's descriptor that polled writable takes
// without waiting: a pipe or FIFO takes PIPE_BUF bytes whole; a socket is
// told not to wait, and takes what fits.
ssize_t writeReady(Handle handle, const std::uint8_t* buffer, std::size_t count, bool socket) {
    if (socket) return ::send(handle, buffer, count, MSG_DONTWAIT | MSG_NOSIGNAL);
    return ::write(handle, buffer, count < PIPE_BUF ? count : PIPE_BUF);
}

Handle openRetrying(const std::string& path, int flags, int& error) {
    for (;;) {
        if (interruptPending()) {
            error = INTERRUPTED;
            return INVALID_HANDLE;
        }
        const int fd = ::open(path.c_str(), flags, 0666);
        error = fd >= 0 ? 0 : errno;
        if (fd >= 0 || errno != EINTR) return fd;
    }
}

Handle openRetrying(const std::string& path, int flags) {
    int ignored = 0;
    return openRetrying(path, flags, ignored);
}

}  // namespace

// A FIFO blocks the open until its other end is opened too.
Handle openForReading(const std::string& path) { return openRetrying(path, O_RDONLY | O_CLOEXEC); }

Handle openForReading(const std::string& path, int& error) {
    return openRetrying(path, O_RDONLY | O_CLOEXEC, error);
}

Handle createNew(const std::string& path, int& error) {
    return openRetrying(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, error);
}

bool isNameTaken(int error) { return error == EEXIST; }

std::string errorText(int error) {
    if (error == INTERRUPTED) return "interrupted";
    return std::generic_category().message(error);
}

Handle createForWriting(const std::string& path) {
    return openRetrying(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC);
}

// A FIFO without a reader refuses a non-blocking open (ENXIO); whatever opens
// is made blocking again, as createForWriting leaves it.
Handle createWithoutWaiting(const std::string& path) {
    const int fd = openRetrying(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return INVALID_HANDLE;
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        ::close(fd);
        return INVALID_HANDLE;
    }
    return fd;
}

// A call that an interrupt cuts short after it moved some bytes returns their
// count, so each call first looks whether an interrupt is pending. On a
// pipe, FIFO or socket the call first waits in poll, which the interrupt
// wakes wherever it lands; then it moves what is there or what fits.
Result readSome(Handle handle, std::uint8_t* buffer, std::size_t count) {
    const bool partner = partnerOf(handle) != Partner::None;
    for (;;) {
        if (partner) {
            const int failure = waitUntilReady(handle, POLLIN);
            if (failure != 0) return {-1, failure};
        } else if (interruptPending()) {
            return {-1, INTERRUPTED};
        }
        const ssize_t n = ::read(handle, buffer, transferSize(count));
        if (n >= 0) return {n, 0};
        const int failure = retryOrFail(handle, errno, POLLIN);
        if (failure != 0) return {-1, failure};
    }
}

namespace {

// To a pipe, FIFO or socket the bytes go in pieces that do not wait, each
// after a poll, until all went, as one blocking write would take them; an
// interrupt or an error after some of them returns their count.
Result writeToPartner(Handle handle, const std::uint8_t* buffer, std::size_t count, bool socket) {
    std::size_t done = 0;
    while (done < count) {
        const int failure = waitUntilReady(handle, POLLOUT);
        if (failure != 0)
            return done > 0 ? Result{static_cast<std::int64_t>(done), 0} : Result{-1, failure};
        const ssize_t n = writeReady(handle, buffer + done, count - done, socket);
        if (n >= 0) {
            done += static_cast<std::size_t>(n);
        } else if (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK) {
            return done > 0 ? Result{static_cast<std::int64_t>(done), 0} : Result{-1, errno};
        }
    }
    return {static_cast<std::int64_t>(done), 0};
}

}  // namespace

Result writeSome(Handle handle, const std::uint8_t* buffer, std::size_t count) {
    const Partner partner = partnerOf(handle);
    if (partner != Partner::None)
        return writeToPartner(handle, buffer, transferSize(count), partner == Partner::Socket);
    for (;;) {
        if (interruptPending()) return {-1, INTERRUPTED};
        const ssize_t n = ::write(handle, buffer, transferSize(count));
        if (n >= 0) return {n, 0};
        const int failure = retryOrFail(handle, errno, POLLOUT);
        if (failure != 0) return {-1, failure};
    }
}

Result writeForHandOver(Handle handle, const std::uint8_t* buffer, std::size_t count) {
    for (;;) {
        const ssize_t n = ::write(handle, buffer, transferSize(count));
        if (n >= 0) return {n, 0};
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) return {-1, errno};
        pollfd entry{handle, POLLOUT, 0};
        while (::poll(&entry, 1, -1) < 0 && errno == EINTR) {
        }
    }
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

bool isRegularFile(Handle handle) {
    struct stat st {};
    return ::fstat(handle, &st) == 0 && S_ISREG(st.st_mode);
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

// open takes the lowest free descriptor, and those below are open by then,
// so each one opened here fills the closed standard descriptor it is meant for.
int holdStandardDescriptors() {
    for (const int standard : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        if (::fcntl(standard, F_GETFD) >= 0 || errno != EBADF) continue;
        const int flags = (standard == STDIN_FILENO ? O_WRONLY : O_RDONLY) | O_NOCTTY;
        if (::open("/dev/null", flags) != standard) return errno != 0 ? errno : EBADF;
    }
    return 0;
}

Handle standardInput() { return STDIN_FILENO; }

Handle standardOutput() { return STDOUT_FILENO; }

void setBinaryStandardOutput() {}

void setBinaryStandardInput() {}

void ignoreWriteSignals() {
    struct sigaction action {};
    action.sa_handler = SIG_IGN;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGPIPE, &action, nullptr);
    ::sigaction(SIGXFSZ, &action, nullptr);
}

}  // namespace platform::sys

namespace platform {

// A full disk or quota is a short write.
int writeErrorCode(int error) {
    if (error == ENOSPC) return ERROR_SHORT_WRITE;
#ifdef EDQUOT
    if (error == EDQUOT) return ERROR_SHORT_WRITE;
#endif
    return error;
}

}  // namespace platform
