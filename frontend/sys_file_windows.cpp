// The host file services on Windows, through the C runtime's descriptors so
// that a handle is the same small integer as on POSIX systems. Names are
// passed as the program received them (the ANSI code page of its arguments).
#include "frontend/sys_file.hpp"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <windows.h>

namespace frontend::sys {

namespace {

// Largest count handed to one read or write call (they take an unsigned int).
constexpr std::size_t MAX_TRANSFER = std::size_t{1} << 30;

int interruptStatus = 255;

// Runs on a thread of its own that the system starts for Ctrl-C or
// Ctrl-Break; the run ends there at once, as a SIGINT ends it elsewhere.
BOOL WINAPI exitOnInterrupt(DWORD event) {
    if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) _exit(interruptStatus);
    return FALSE;
}

FileIdentity identityOfWindowsHandle(HANDLE handle, bool& known) {
    BY_HANDLE_FILE_INFORMATION info{};
    known = GetFileInformationByHandle(handle, &info) != 0;
    return FileIdentity{info.dwVolumeSerialNumber,
                        (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) |
                            info.nFileIndexLow};
}

}  // namespace

Handle openForReading(const std::string& path) {
    return ::_open(path.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
}

Handle createForWriting(const std::string& path) {
    return ::_open(path.c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY | _O_NOINHERIT,
                   _S_IREAD | _S_IWRITE);
}

Result readSome(Handle handle, std::uint8_t* buffer, std::size_t count) {
    const int n = ::_read(handle, buffer,
                          static_cast<unsigned>(count < MAX_TRANSFER ? count : MAX_TRANSFER));
    return {n, n < 0 ? errno : 0};
}

Result writeSome(Handle handle, const std::uint8_t* buffer, std::size_t count) {
    const int n = ::_write(handle, buffer,
                           static_cast<unsigned>(count < MAX_TRANSFER ? count : MAX_TRANSFER));
    return {n, n < 0 ? errno : 0};
}

Result seekTo(Handle handle, std::uint64_t position) {
    if (position > static_cast<std::uint64_t>(INT64_MAX)) return {-1, EINVAL};
    const std::int64_t at = ::_lseeki64(handle, static_cast<std::int64_t>(position), SEEK_SET);
    return {at, at < 0 ? errno : 0};
}

Result fileLength(Handle handle) {
    struct _stat64 st {};
    if (::_fstat64(handle, &st) != 0) return {-1, errno};
    return {st.st_size, 0};
}

int closeHandle(Handle handle) { return ::_close(handle) != 0 ? errno : 0; }

bool isDirectory(Handle handle) {
    struct _stat64 st {};
    return ::_fstat64(handle, &st) == 0 && (st.st_mode & _S_IFMT) == _S_IFDIR;
}

// A file is known by its volume's serial number and its index on the volume;
// links, different spellings and drive mappings of one file all agree on both.
std::optional<FileIdentity> identityOf(Handle handle) {
    const auto osHandle = reinterpret_cast<HANDLE>(::_get_osfhandle(handle));
    if (osHandle == INVALID_HANDLE_VALUE) return std::nullopt;
    bool known = false;
    const FileIdentity identity = identityOfWindowsHandle(osHandle, known);
    if (!known) return std::nullopt;
    return identity;
}

std::optional<FileIdentity> identityOf(const std::string& path) {
    // No access is asked for: only the file's identity is read.
    const HANDLE osHandle =
        CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (osHandle == INVALID_HANDLE_VALUE) return std::nullopt;
    bool known = false;
    const FileIdentity identity = identityOfWindowsHandle(osHandle, known);
    CloseHandle(osHandle);
    if (!known) return std::nullopt;
    return identity;
}

Handle standardOutput() { return 1; }

// The console lines carry their own CR LF; a text-mode descriptor would add a
// second CR before every LF.
void setBinaryStandardOutput() { ::_setmode(standardOutput(), _O_BINARY); }

void installInterruptExit(int status) {
    interruptStatus = status;
    SetConsoleCtrlHandler(exitOnInterrupt, TRUE);
}

// Windows raises no signal for a write to a closed pipe or past a size limit:
// such writes already fail with an error number.
void ignoreWriteSignals() {}

}  // namespace frontend::sys
