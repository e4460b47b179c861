// The host file services on POSIX systems.
#include "frontend/sys_file.hpp"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace frontend::sys {

namespace {

// Largest count handed to one read or write call.
constexpr std::size_t MAX_TRANSFER = std::size_t{1} << 30;

int interruptStatus = 255;

extern "C" void exitOnInterrupt(int) { _exit(interruptStatus); }

}  // namespace

Handle openForReading(const std::string& path) {
    int fd;
    do {
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

Handle createForWriting(const std::string& path) {
    int fd;
    do {
        fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

Result readSome(Handle handle, std::uint8_t* buffer, std::size_t count) {
    ssize_t n;
    do {
        n = ::read(handle, buffer, count < MAX_TRANSFER ? count : MAX_TRANSFER);
    } while (n < 0 && errno == EINTR);
    return {n, n < 0 ? errno : 0};
}

Result writeSome(Handle handle, const std::uint8_t* buffer, std::size_t count) {
    ssize_t n;
    do {
        n = ::write(handle, buffer, count < MAX_TRANSFER ? count : MAX_TRANSFER);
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

Handle standardOutput() { return STDOUT_FILENO; }

void setBinaryStandardOutput() {}

void installInterruptExit(int status) {
    interruptStatus = status;
    struct sigaction action {};
    action.sa_handler = exitOnInterrupt;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGINT, &action, nullptr);
}

void ignoreWriteSignals() {
    struct sigaction action {};
    action.sa_handler = SIG_IGN;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGPIPE, &action, nullptr);
    ::sigaction(SIGXFSZ, &action, nullptr);
}

}  // namespace frontend::sys
