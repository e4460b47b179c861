// The host file services on Windows, through the Win32 file calls. A handle
// is the C runtime's descriptor of the Win32 handle, the same small integer as
// on POSIX systems. Names are held as UTF-8 and reach the file system through
// the wide-character calls, so that every name the host allows can be opened.
#include "platform/sys_file.hpp"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdint>
#include <string>
#include <system_error>

#include "platform/io_failure.hpp"
#include "platform/sys_interrupt.hpp"

namespace platform::sys {

namespace {

// Largest count handed to one read or write call (they take a DWORD).
constexpr std::size_t MAX_TRANSFER = std::size_t{1} << 30;

DWORD transferSize(std::size_t count) {
    return static_cast<DWORD>(count < MAX_TRANSFER ? count : MAX_TRANSFER);
}

HANDLE osHandle(Handle handle) { return reinterpret_cast<HANDLE>(::_get_osfhandle(handle)); }

int lastError() { return static_cast<int>(GetLastError()); }

std::wstring wideName(const std::string& path) {
    const int length =
        MultiByteToWideChar(CP_UTF8, 0, path.data(), static_cast<int>(path.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, path.data(), static_cast<int>(path.size()), wide.data(),
                        length);
    return wide;
}

Handle openWide(const std::string& path, DWORD access, DWORD disposition, int descriptorFlags,
                int& error) {
    if (interruptPending()) {
        error = INTERRUPTED;
        return INVALID_HANDLE;
    }
    const HANDLE file =
        CreateFileW(wideName(path).c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                    disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        error = lastError();
        return INVALID_HANDLE;
    }
    const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(file), descriptorFlags | _O_BINARY);
    error = 0;
    if (fd < 0) {
        error = ERROR_TOO_MANY_OPEN_FILES;
        CloseHandle(file);
    }
    return fd;
}

Handle openWide(const std::string& path, DWORD access, DWORD disposition, int descriptorFlags) {
    int ignored = 0;
    return openWide(path, access, disposition, descriptorFlags, ignored);
}

// What a failed read or write reports: a call the interrupt's handler
// cancelled is the interrupt.
Result failed() {
    const int error = lastError();
    if (error == ERROR_OPERATION_ABORTED && interruptPending()) return {-1, INTERRUPTED};
    return {-1, error};
}

bool isConsole(HANDLE handle) {
    DWORD mode = 0;
    return GetConsoleMode(handle, &mode) != 0;
}

bool isContinuation(std::uint8_t byte) { return (byte & 0xC0) == 0x80; }

// A console takes Unicode, so the UTF-8 text goes out through WriteConsoleW,
// without a change to the console's code page. The text is converted in
// pieces that end between characters.
Result writeConsoleText(HANDLE console, const std::uint8_t* text, std::size_t count) {
    constexpr std::size_t PIECE_BYTES = 512;
    std::size_t piece = count < PIECE_BYTES ? count : PIECE_BYTES;
    if (piece < count) {
        while (piece > 0 && isContinuation(text[piece])) --piece;
        if (piece == 0) piece = count < PIECE_BYTES ? count : PIECE_BYTES;
    }
    wchar_t wide[PIECE_BYTES];
    const int length = MultiByteToWideChar(CP_UTF8, 0, reinterpret_cast<const char*>(text),
                                           static_cast<int>(piece), wide, PIECE_BYTES);
    DWORD written = 0;
    if (length > 0 && !WriteConsoleW(console, wide, static_cast<DWORD>(length), &written, nullptr))
        return failed();
    return {static_cast<std::int64_t>(piece), 0};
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
    return openWide(path, GENERIC_READ, OPEN_EXISTING, _O_RDONLY);
}

Handle openForReading(const std::string& path, int& error) {
    return openWide(path, GENERIC_READ, OPEN_EXISTING, _O_RDONLY, error);
}

Handle createNew(const std::string& path, int& error) {
    return openWide(path, GENERIC_WRITE, CREATE_NEW, _O_WRONLY, error);
}

bool isNameTaken(int error) { return error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS; }

std::string errorText(int error) {
    if (error == INTERRUPTED) return "interrupted";
    return std::system_category().message(error);
}

Handle createForWriting(const std::string& path) {
    return openWide(path, GENERIC_WRITE, CREATE_ALWAYS, _O_WRONLY);
}

// Opening a file here never waits for another program.
Handle createWithoutWaiting(const std::string& path) { return createForWriting(path); }

Result readSome(Handle handle, std::uint8_t* buffer, std::size_t count) {
    if (interruptPending()) return {-1, INTERRUPTED};
    DWORD got = 0;
    if (!ReadFile(osHandle(handle), buffer, transferSize(count), &got, nullptr)) {
        // The writer of a pipe has closed its end: that is the end of the input.
        const DWORD error = GetLastError();
        if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF) return {0, 0};
        SetLastError(error);
        return failed();
    }
    return {static_cast<std::int64_t>(got), 0};
}

namespace {

Result writeOnce(Handle handle, const std::uint8_t* buffer, std::size_t count) {
    const HANDLE os = osHandle(handle);
    if (handle == standardOutput() && isConsole(os)) return writeConsoleText(os, buffer, count);
    DWORD written = 0;
    if (!WriteFile(os, buffer, transferSize(count), &written, nullptr)) return failed();
    return {static_cast<std::int64_t>(written), 0};
}

}  // namespace

Result writeSome(Handle handle, const std::uint8_t* buffer, std::size_t count) {
    if (interruptPending()) return {-1, INTERRUPTED};
    return writeOnce(handle, buffer, count);
}

// The interrupt's handler stops cancelling the main thread's calls once the
// end has begun, but a cancel it sent just before may still land on the
// first of these writes: that write is made again.
Result writeForHandOver(Handle handle, const std::uint8_t* buffer, std::size_t count) {
    for (;;) {
        const Result r = writeOnce(handle, buffer, count);
        if (r.error != INTERRUPTED) return r;
    }
}

Result seekTo(Handle handle, std::uint64_t position) {
    if (position > static_cast<std::uint64_t>(INT64_MAX)) return {-1, ERROR_NEGATIVE_SEEK};
    LARGE_INTEGER to{};
    to.QuadPart = static_cast<LONGLONG>(position);
    LARGE_INTEGER at{};
    if (!SetFilePointerEx(osHandle(handle), to, &at, FILE_BEGIN)) return {-1, lastError()};
    return {at.QuadPart, 0};
}

Result fileLength(Handle handle) {
    const HANDLE os = osHandle(handle);
    // A pipe or a device has no length; it reads as empty.
    if (GetFileType(os) != FILE_TYPE_DISK) return {0, 0};
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(os, &size)) return {-1, lastError()};
    return {size.QuadPart, 0};
}

// _close closes the Win32 handle and leaves its error for GetLastError.
int closeHandle(Handle handle) {
    if (::_close(handle) == 0) return 0;
    const int error = lastError();
    return error != 0 ? error : ERROR_INVALID_HANDLE;
}

bool isDirectory(Handle handle) {
    BY_HANDLE_FILE_INFORMATION info{};
    return GetFileInformationByHandle(osHandle(handle), &info) != 0 &&
           (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool isRegularFile(Handle handle) {
    return GetFileType(osHandle(handle)) == FILE_TYPE_DISK && !isDirectory(handle);
}

// A file is known by its volume's serial number and its index on the volume;
// links, different spellings and drive mappings of one file all agree on both.
std::optional<FileIdentity> identityOf(Handle handle) {
    const HANDLE os = osHandle(handle);
    if (os == INVALID_HANDLE_VALUE) return std::nullopt;
    bool known = false;
    const FileIdentity identity = identityOfWindowsHandle(os, known);
    if (!known) return std::nullopt;
    return identity;
}

std::optional<FileIdentity> identityOf(const std::string& path) {
    // No access is asked for: only the file's identity is read.
    const HANDLE os = CreateFileW(wideName(path).c_str(), 0,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (os == INVALID_HANDLE_VALUE) return std::nullopt;
    bool known = false;
    const FileIdentity identity = identityOfWindowsHandle(os, known);
    CloseHandle(os);
    if (!known) return std::nullopt;
    return identity;
}

std::string argumentText(const ArgumentChar* argument) {
    const int length = WideCharToMultiByte(CP_UTF8, 0, argument, -1, nullptr, 0, nullptr, nullptr);
    if (length <= 1) return {};
    std::string text(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, argument, -1, text.data(), length, nullptr, nullptr);
    text.pop_back();  // the terminating NUL
    return text;
}

int holdStandardDescriptors() { return 0; }

Handle standardInput() { return 0; }

Handle standardOutput() { return 1; }

// The lines go out through WriteFile, past the C runtime's text mode; binary
// mode keeps anything else that writes to the descriptor from adding CRs.
void setBinaryStandardOutput() { ::_setmode(standardOutput(), _O_BINARY); }

void setBinaryStandardInput() { ::_setmode(standardInput(), _O_BINARY); }

// Windows raises no signal for a write to a closed pipe or past a size limit:
// such writes already fail with an error number.
void ignoreWriteSignals() {}

}  // namespace platform::sys

namespace platform {

// A full disk is a short write.
int writeErrorCode(int error) {
    if (error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL) return ERROR_SHORT_WRITE;
    return error;
}

}  // namespace platform
