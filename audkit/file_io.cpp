#include "file_io.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

#include "toolrules/paths.hpp"
#include "platform/background_writer.hpp"
#include "platform/interrupt.hpp"
#include "platform/sys_file.hpp"
#include "platform/threads.hpp"
#include "platform/write_all.hpp"
#include "temporaries.hpp"

namespace audkit {

namespace {

namespace sys = platform::sys;

int closeFd(int fd) { return sys::closeHandle(fd); }

// The words of a failed read, write or seek, as the reason of that file.
FileError failedIo(const char* what, int error) {
    return FileError(std::string(what) + " failed: " + sys::errorText(error));
}

FileError failedWrite(const platform::IoFailure& failure) {
    if (failure.systemError == 0) return FileError("write failed: the file took no more bytes");
    return failedIo("write", failure.systemError);
}

std::string existsReason(const std::string& path) { return path + " exists; use -f to replace it"; }

// The longest file name the host's file systems take, in bytes.
constexpr std::size_t NAME_MAX_BYTES = 255;
// What a temporary's name adds to the final one: ".", ".XXXXXX", ".part".
constexpr std::size_t TEMPORARY_NAME_EXTRA = 1 + 7 + 5;

// A temporary name beside path, hidden where dot files are: ".NAME.XXXXXX.part".
// A name too long to take the 13 more bytes is cut, at a character's start,
// so that every name the host allows can be written.
std::string temporaryNameFor(const std::string& path, unsigned attempt) {
    static thread_local std::minstd_rand random{std::random_device{}()};
    const fs::path final = toPath(path);
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, "%06x",
                  static_cast<unsigned>(random() ^ attempt) & 0xFFFFFFu);
    std::string base = fromPath(final.filename());
    if (base.size() > NAME_MAX_BYTES - TEMPORARY_NAME_EXTRA) {
        std::size_t cut = NAME_MAX_BYTES - TEMPORARY_NAME_EXTRA;
        while (cut > 0 && (static_cast<unsigned char>(base[cut]) & 0xC0u) == 0x80u) --cut;
        base.resize(cut);
    }
    std::string name(1, '.');
    name.append(base).append(1, '.').append(suffix).append(".part");
    return fromPath(final.parent_path() / toPath(name));
}

#ifndef _WIN32
// The file a replacement writes: path, or where its symbolic links lead, so
// that the link stays and its target is replaced.
std::string linkTargetOf(const std::string& path) {
    std::string resolved = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat record {};
        if (lstat(resolved.c_str(), &record) != 0 || !S_ISLNK(record.st_mode)) break;
        std::string target(static_cast<std::size_t>(record.st_size) + 1, '\0');
        const ssize_t got = readlink(resolved.c_str(), target.data(), target.size());
        if (got < 0 || static_cast<std::size_t>(got) >= target.size()) break;
        target.resize(static_cast<std::size_t>(got));
        const fs::path next(target);
        resolved = next.is_absolute() ? target : (fs::path(resolved).parent_path() / next).string();
    }
    return resolved;
}

// Gives the new file fd what the file it replaces had: its owner and group
// where the caller may set them (the group alone where it may set only
// that), then its mode.
void keepAttributesOf(const std::string& replaced, int fd) {
    struct stat record {};
    if (stat(replaced.c_str(), &record) != 0 || !S_ISREG(record.st_mode)) return;
    struct stat mine {};
    const bool otherOwner =
        fstat(fd, &mine) == 0 && (mine.st_uid != record.st_uid || mine.st_gid != record.st_gid);
    if (otherOwner && fchown(fd, record.st_uid, record.st_gid) != 0 &&
        fchown(fd, static_cast<uid_t>(-1), record.st_gid) != 0) {
        // Neither may be set: the new file stays the caller's.
    }
    // After the owner: a change of owner clears the set-id bits.
    // (It fails only where the file system has no modes, and changes nothing.)
    fchmod(fd, record.st_mode & 07777);
}
#endif

}  // namespace

std::string systemReason(int error) { return sys::errorText(error); }

Input::Input(const std::string& path) {
    if (path == STANDARD_STREAM) {
        fd_ = sys::standardInput();
        sys::setBinaryStandardInput();
    } else {
        int error = 0;
        fd_ = sys::openForReading(path, error);
        if (fd_ == sys::INVALID_HANDLE) {
            platform::endIfInterrupted();
            throw FileError(systemReason(error));
        }
        owned_ = true;
    }
    if (sys::isDirectory(fd_)) {
        if (owned_) closeFd(fd_);
        throw FileError(std::generic_category().message(EISDIR));
    }
    if (sys::isRegularFile(fd_)) {
        const sys::Result length = sys::fileLength(fd_);
        if (length.value >= 0) length_ = static_cast<std::uint64_t>(length.value);
    }
}

Input::~Input() {
    if (owned_) closeFd(fd_);
}

// A read of a pipe or FIFO waits in poll on the interrupt's wake pipe too, so
// an interrupt ends it at once, on whichever thread it waits.
std::size_t Input::read(std::span<std::uint8_t> bytes) {
    const sys::Result got = sys::readSome(fd_, bytes.data(), bytes.size());
    if (got.error == sys::INTERRUPTED) throw platform::Interrupted{};
    if (got.value < 0) throw failedIo("read", got.error);
    return static_cast<std::size_t>(got.value);
}

std::size_t Input::readFull(std::span<std::uint8_t> bytes) {
    std::size_t total = 0;
    // A pipe may give fewer bytes than asked long before its end, so only a count of 0 stops the
    // loop early.
    while (total < bytes.size()) {
        const std::size_t got = read(bytes.subspan(total));
        if (got == 0) break;
        total += got;
    }
    return total;
}

void Input::seek(std::uint64_t offset) {
    const sys::Result at = sys::seekTo(fd_, offset);
    if (at.value < 0) throw failedIo("seek", at.error);
}

bool sameFile(const std::string& a, const std::string& b) {
    std::error_code error;
    // With the error code given, a name that does not exist yields false instead of an exception.
    return fs::equivalent(toPath(a), toPath(b), error);
}

bool nameTaken(const std::string& path) {
    std::error_code error;
    return fs::exists(fs::symlink_status(toPath(path), error));
}

std::optional<std::string> clobberRefusal(const std::string& path, bool replace) {
    if (replace || path == STANDARD_STREAM || !nameTaken(path)) return std::nullopt;
    return existsReason(path);
}

Output::Output(const std::string& path, bool replace)
    : path_(path),
#ifdef _WIN32
      target_(path),
#else
      target_(replace && path != STANDARD_STREAM ? linkTargetOf(path) : path),
#endif
      replace_(replace),
      buffer_(std::make_unique<std::uint8_t[]>(OUTPUT_BUFFER_BYTES)),
      capacity_(OUTPUT_BUFFER_BYTES) {
    if (path == STANDARD_STREAM) {
        standard_ = true;
        fd_ = sys::standardOutput();
#ifdef _WIN32
        sys::setBinaryStandardOutput();
        const std::int64_t at = _lseeki64(1, 0, SEEK_CUR);
        rewritable_ = at >= 0;
#else
        // A file opened to append (>>) takes every write at its end, and one
        // entered past its start holds bytes of others before ours: the start
        // of our output is where it stands, and only a file not appended to
        // goes back there.
        const off_t at = lseek(1, 0, SEEK_CUR);
        const int flags = fcntl(1, F_GETFL);
        rewritable_ = at >= 0 && flags >= 0 && (flags & O_APPEND) == 0;
#endif
        start_ = rewritable_ ? static_cast<std::uint64_t>(at) : 0;
        return;
    }
    for (unsigned attempt = 0; fd_ < 0; ++attempt) {
        temporary_ = temporaryNameFor(target_, attempt);
        // Registered before it exists, so that no interrupt can leave it.
        slot_ = registerTemporary(temporary_);
        int error = 0;
        fd_ = sys::createNew(temporary_, error);
        if (fd_ >= 0) break;
        forgetTemporary(slot_);
        slot_ = -1;
        platform::endIfInterrupted();
        if (!sys::isNameTaken(error) || attempt > 100)
            throw FileError("cannot create " + path + ": " + systemReason(error));
    }
}

// After a commit nothing is left to do: the descriptor is closed and the temporary's name is
// empty. After a commit that failed to rename, this removes the temporary.
Output::~Output() { discard(); }

// Standard output stays on the thread that converts: a write to a pipe may
// wait for its reader for ever, and an interrupt must still end the run.
// Where the thread or its buffers cannot be had, the output is written on
// the converting thread, as a small one is.
void Output::expect(std::uint64_t bytes) {
    if (standard_ || behind_ || position_ != 0 || !platform::takesWriterThread(bytes)) return;
    std::unique_ptr<std::uint8_t[]> larger(new (std::nothrow)
                                               std::uint8_t[platform::WRITER_BUFFER_BYTES]);
    spare_.reset(new (std::nothrow) std::uint8_t[platform::WRITER_BUFFER_BYTES]);
    if (larger && spare_) behind_ = platform::BackgroundWriter::start(fd_);
    if (!behind_) {
        spare_.reset();
        return;
    }
    std::memcpy(larger.get(), buffer_.get(), buffered_);
    buffer_ = std::move(larger);
    capacity_ = platform::WRITER_BUFFER_BYTES;
}

void Output::writeNow(const std::uint8_t* bytes, std::size_t count) {
    try {
        platform::writeAll(fd_, bytes, count, platform::IoRole::Output);
    } catch (const platform::IoFailure& failure) {
        if (standard_) endIfReaderGone(failure.systemError);
        throw failedWrite(failure);
    }
}

void Output::flush() {
    if (behind_) {
        try {
            behind_->hand(buffer_.get(), buffered_);
        } catch (const platform::IoFailure& failure) {
            throw failedWrite(failure);
        }
        std::swap(buffer_, spare_);
    } else {
        writeNow(buffer_.get(), buffered_);
    }
    position_ += buffered_;
    buffered_ = 0;
}

void Output::drainBehind() {
    if (!behind_) return;
    try {
        behind_->drain();
    } catch (const platform::IoFailure& failure) {
        throw failedWrite(failure);
    }
}

void Output::stopWritingBehind() noexcept {
    behind_.reset();  // waits for the write in progress
    spare_.reset();
}

void Output::write(std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
        const std::span<std::uint8_t> free = room();
        // room() is never empty, so each turn makes progress. With 262100 of 262144 bytes in use,
        // a write of 100 puts in 44, flushes, then puts in 56.
        const std::size_t n = std::min(bytes.size(), free.size());
        std::memcpy(free.data(), bytes.data(), n);
        buffered_ += n;
        bytes = bytes.subspan(n);
    }
}

std::span<std::uint8_t> Output::room() {
    if (buffered_ == capacity_) flush();
    return {buffer_.get() + buffered_, capacity_ - buffered_};
}

// The clamp keeps buffered_ from passing capacity_, on which the subtractions here rely.
void Output::wrote(std::size_t count) { buffered_ += std::min(count, capacity_ - buffered_); }

void Output::makeRoom(std::size_t count) {
    if (capacity_ - buffered_ < count) flush();
}

bool Output::rewriteStart(std::span<const std::uint8_t> bytes) {
    if (position_ == 0 && buffered_ >= bytes.size()) {
        std::memcpy(buffer_.get(), bytes.data(), bytes.size());
        return true;
    }
    if (standard_ && !rewritable_) return false;
    flush();
    drainBehind();
    if (sys::seekTo(fd_, start_).value < 0) return false;
    writeNow(bytes.data(), bytes.size());
    const sys::Result back = sys::seekTo(fd_, start_ + position_);
    if (back.value < 0) throw failedIo("seek", back.error);
    return true;
}

void Output::commit() {
    flush();
    drainBehind();
    stopWritingBehind();
    if (standard_) return;
    // An interrupt that came while the file was written never lets it take
    // its final name.
    platform::endIfInterrupted();
#ifndef _WIN32
    if (replace_) keepAttributesOf(target_, fd_);
#endif
    if (const int error = closeFd(fd_); error != 0) {
        fd_ = -1;
        throw failedIo("write", error);
    }
    fd_ = -1;
#ifdef _WIN32
    const DWORD how = replace_ ? MOVEFILE_REPLACE_EXISTING : 0;
    if (!MoveFileExW(toPath(temporary_).c_str(), toPath(target_).c_str(), how)) {
        const DWORD error = GetLastError();
        if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS)
            throw OutputExists(existsReason(path_));
        throw FileError("cannot rename to " + path_ + ": error " + std::to_string(error));
    }
#else
    if (replace_) {
        if (std::rename(temporary_.c_str(), target_.c_str()) != 0)
            throw FileError("cannot rename to " + path_ + ": " + systemReason(errno));
    } else {
        // A hard link never replaces: the final name is taken only if free,
        // however long ago the plan looked at it. Where the file system has
        // no hard links, a look and a rename.
        if (link(temporary_.c_str(), target_.c_str()) == 0) {
            unlink(temporary_.c_str());
        } else {
            const int error = errno;
            if (error == EEXIST || nameTaken(target_)) throw OutputExists(existsReason(path_));
            if (error != EPERM && error != ENOTSUP && error != EOPNOTSUPP && error != EMLINK)
                throw FileError("cannot rename to " + path_ + ": " + systemReason(error));
            if (std::rename(temporary_.c_str(), target_.c_str()) != 0)
                throw FileError("cannot rename to " + path_ + ": " + systemReason(errno));
        }
    }
#endif
    forgetTemporary(slot_);
    slot_ = -1;
    temporary_.clear();
}

void Output::discard() {
    // The thread must end before the descriptor it writes to is closed. Each later step checks its
    // own state, so a second call does nothing more.
    stopWritingBehind();
    if (standard_) return;
    if (fd_ >= 0) {
        closeFd(fd_);
        fd_ = -1;
    }
    if (!temporary_.empty()) {
        std::error_code ignored;
        // Errors are dropped, since the destructor comes through here too.
        fs::remove(toPath(temporary_), ignored);
        temporary_.clear();
    }
    forgetTemporary(slot_);
    slot_ = -1;
}

}  // namespace audkit
