/*
 * Converts the planned files on worker threads while the calling thread prints. Workers claim
 * indices from an atomic counter, store each finished report in the slot of its index and signal
 * the condition variable; the calling thread waits for the slot at printed, empties it and prints
 * with the mutex released. The mutex guards the slots and the count of running workers. After an
 * interrupt the workers take no more files, and the calling thread prints the counts and ends the
 * process.
 */
#include "batch.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

#ifdef _WIN32
#include <io.h>
#define isatty _isatty
#else
#include <unistd.h>
#endif

#include "file_io.hpp"
#include "platform/interrupt.hpp"
#include "platform/sys_file.hpp"
#include "platform/threads.hpp"
#include "platform/write_all.hpp"
#include "temporaries.hpp"
#include "toolrules/paths.hpp"

namespace audkit {

namespace {

using Clock = std::chrono::steady_clock;

// A size that cannot be had counts as 0 and does not fail the file here: sizes only feed the
// progress line.
std::uint64_t sizeOf(const PlannedFile& file) {
    std::error_code error;
    const auto size = fs::file_size(toPath(file.input), error);
    return error ? 0 : size;
}

std::string clockText(double seconds) {
    // Rounds to the nearest second, and minutes run on past an hour: 89.6 gives "1:30", 3725 gives
    // "62:05".
    const auto whole = static_cast<long long>(seconds + 0.5);
    char text[32];
    std::snprintf(text, sizeof text, "%lld:%02lld", whole / 60, whole % 60);
    return text;
}

std::string bytesText(std::uint64_t bytes) {
    char text[32];
    if (bytes >= 1024 * 1024)
        std::snprintf(text, sizeof text, "%.1f MiB", static_cast<double>(bytes) / (1024.0 * 1024));
    else
        std::snprintf(text, sizeof text, "%.1f KiB", static_cast<double>(bytes) / 1024.0);
    return text;
}

// The one progress line, redrawn in place; cleared before any other line.
class Progress {
public:
    Progress(bool shown, std::size_t total, std::uint64_t totalBytes)
        : shown_(shown), total_(total), totalBytes_(totalBytes), start_(Clock::now()) {}

    void draw(std::size_t done, std::uint64_t doneBytes) {
        if (!shown_) return;
        const double elapsed = std::chrono::duration<double>(Clock::now() - start_).count();
        std::string line = "audkit: " + std::to_string(done) + "/" + std::to_string(total_) +
                           " files, " + bytesText(doneBytes) + " of " + bytesText(totalBytes_) +
                           ", " + clockText(elapsed) + " elapsed";
        // Scales the time so far by the bytes left over the bytes done: 10 seconds for 2 of 8 MiB
        // gives 10 * 6 / 2, about 0:30 left. The bounds keep out a division by zero and an
        // estimate once all bytes are done.
        if (doneBytes > 0 && doneBytes < totalBytes_)
            line += ", about " +
                    clockText(elapsed * static_cast<double>(totalBytes_ - doneBytes) /
                              static_cast<double>(doneBytes)) +
                    " left";
        // The carriage return goes back to the line's start and the escape erases to its end, so a
        // shorter text leaves no rest of a longer one.
        std::fprintf(stderr, "\r%s\033[K", line.c_str());
        std::fflush(stderr);
        drawn_ = true;
    }
    void clear() {
        // Nothing is written unless a line was drawn, so a redirected standard error gets no
        // escape codes.
        if (!drawn_) return;
        std::fputs("\r\033[K", stderr);
        drawn_ = false;
    }

private:
    bool shown_;
    std::size_t total_;
    std::uint64_t totalBytes_;
    Clock::time_point start_;
    bool drawn_ = false;
};

}  // namespace

// The report of a file whose output exists, under -n.
FileReport skippedFor(const PlannedFile& file) {
    FileReport report;
    report.skipped = true;
    report.notes.push_back("skipped: " + file.output + " exists (-n)");
    return report;
}

namespace {

std::string outputFailureText(const platform::IoFailure& failure) {
    if (failure.systemError == 0) return "write failed: it took no more bytes";
    return "write failed: " + platform::sys::errorText(failure.systemError);
}

}  // namespace

std::string messageLine(const std::string& name, const std::string& text) {
    return "audkit: " + name + ": " + text;
}

int runBatch(const std::vector<PlannedFile>& files, const ConvertFile& convert,
             const BatchOptions& options) {
    const std::size_t count = files.size();
    std::vector<std::optional<FileReport>> reports(count);
    std::vector<std::uint64_t> sizes(count);
    std::uint64_t totalBytes = 0;
    for (std::size_t i = 0; i < count; ++i) totalBytes += sizes[i] = sizeOf(files[i]);

    std::mutex mutex;
    std::condition_variable changed;
    std::atomic<std::size_t> next{0};
    std::atomic<std::size_t> started{0};  // files a thread took up
    std::size_t running = 0;

    // No more threads than files, and at least one: -j 8 with 3 files gives 3, and no files give 1
    // thread that finds nothing to do.
    const unsigned jobs = static_cast<unsigned>(
        std::clamp<std::size_t>(std::min<std::size_t>(options.jobs, count), 1, MAX_JOBS));
    // A single file may use the threads for itself (an encode of a long file).
    const unsigned threadsPerFile = count == 1 ? std::max(1u, options.jobs) : 1;
    const auto work = [&] {
        for (;;) {
            // The atomic step gives each index to one thread. An index taken after an interrupt is
            // not counted in started, so its file is reported as not started.
            const std::size_t i = next.fetch_add(1);
            if (i >= count || platform::sys::interruptPending()) break;
            started.fetch_add(1);
            FileReport report;
            if (!files[i].refusal.empty()) {
                report.ok = false;
                report.failure = files[i].refusal;
            } else if (files[i].skip) {
                report = skippedFor(files[i]);
            } else {
                // An exception leaving a thread's function would end the process, so failures
                // become reports here. The particular types stand before std::exception, which
                // would otherwise catch those derived from it.
                try {
                    report = convert(files[i], threadsPerFile);
                } catch (const platform::Interrupted&) {
                    // The slot stays empty although the file counts as started; interruptedLine
                    // shows such a file as stopped.
                    break;
                } catch (const OutputExists& error) {
                    report = options.skipExisting ? skippedFor(files[i]) : failedWith(error.what());
                } catch (const FileError& error) {
                    report = failedWith(error.what());
                } catch (const std::bad_alloc&) {
                    report = failedWith("out of memory");
                } catch (const fs::filesystem_error& error) {
                    report = failedWith(error.code().message());
                } catch (const std::exception& error) {
                    report = failedWith(error.what());
                }
            }
            const std::lock_guard lock(mutex);
            reports[i] = std::move(report);
            changed.notify_all();
        }
        // Lets the calling thread tell a report still to come from one that no worker is left to
        // make.
        const std::lock_guard lock(mutex);
        --running;
        changed.notify_all();
    };

    std::vector<std::thread> threads;
    // Set before the first thread starts, since a quick one may count itself out while others are
    // still being created.
    running = jobs;
    // The threads start with the interrupt signals blocked, so that a signal
    // lands on this thread, which looks for it; a thread waiting on a pipe
    // is woken by the platform's wake pipe.
    std::optional<platform::InterruptsBlocked> blocked(std::in_place);
    for (unsigned t = 0; t < jobs; ++t) {
        try {
            threads.emplace_back(work);
        } catch (const std::system_error&) {
            const std::lock_guard lock(mutex);
            // Takes off the threads that never came to be: with 8 jobs and a failure at t = 5, it
            // takes off 3. The lock is needed because the threads already started lower the same
            // count.
            running -= jobs - t;
            break;
        }
    }
    blocked.reset();
    // With no thread at all, this one does the whole work before it prints anything. running must
    // be 1 first, because work lowers it at its end and an unsigned 0 would wrap.
    if (threads.empty()) {
        running = 1;
        work();
    }

    Progress progress(!options.quiet && isatty(2) != 0, count, totalBytes);
    std::size_t printed = 0;
    std::size_t converted = 0;
    std::size_t skipped = 0;
    std::size_t failed = 0;
    std::uint64_t doneBytes = 0;
    // After an interrupt, what became of the files: those converted (their
    // outputs stay), failed, stopped while converting, and never started.
    const auto interruptedLine = [&] {
        std::size_t done = converted + skipped;
        std::size_t lost = failed;
        for (std::size_t i = printed; i < count; ++i)
            if (reports[i]) ++(reports[i]->ok ? done : lost);
        const std::size_t begun = std::min(started.load(), count);
        return "audkit: interrupted: " + std::to_string(done) + " " + options.doneWord + ", " +
               std::to_string(lost) + " failed, " + std::to_string(begun - done - lost) +
               " stopped, " + std::to_string(count - begun) + " not started";
    };
    const bool closingLine = count > 1 && !options.doneWord.empty();
    bool outputFailed = false;
    std::unique_lock lock(mutex);
    while (printed < count) {
        if (platform::sys::interruptPending()) {
            // Every thread stops at its next piece and removes its temporary;
            // one blocked on a slow input is not waited for long.
            changed.wait_for(lock, std::chrono::seconds(2), [&] { return running == 0; });
            const std::string line = interruptedLine();
            lock.unlock();
            progress.clear();
            if (closingLine) std::fprintf(stderr, "%s\n", line.c_str());
            endByInterrupt();
        }
        if (!reports[printed]) {
            if (running == 0) break;  // every thread stopped (threads that could not start)
            // The timeout brings the loop round at least about every 100 ms, so an interrupt is
            // noticed and the elapsed time moves on even when no report arrives. A wake for a
            // later file just leads to another wait.
            changed.wait_for(lock, std::chrono::milliseconds(100));
            progress.draw(printed, doneBytes);
            continue;
        }
        // The report is moved out under the lock and printed without it, so slow output does not
        // keep workers from storing theirs.
        FileReport report = std::move(*reports[printed]);
        reports[printed].reset();
        const std::string& name = files[printed].input;
        lock.unlock();
        progress.clear();
        bool reportLost = false;
        if (!report.data.empty()) {
            try {
                platform::writeAll(platform::sys::standardOutput(),
                                   reinterpret_cast<const std::uint8_t*>(report.data.data()),
                                   report.data.size(), platform::IoRole::Console);
            } catch (const platform::IoFailure& failure) {
                endIfReaderGone(failure.systemError);
                // The report is lost, so the run fails; the reason is said once.
                reportLost = true;
                if (!outputFailed)
                    std::fprintf(
                        stderr, "%s\n",
                        messageLine("standard output", outputFailureText(failure)).c_str());
                outputFailed = true;
            } catch (const platform::Interrupted&) {
                // The run ends as at any interrupt, at the top of the loop.
                lock.lock();
                // The slot is empty by now and printed has not moved, so this file is counted as
                // stopped, not as converted.
                continue;
            }
        }
        if (!options.quiet)
            for (const std::string& note : report.notes)
                std::fprintf(stderr, "%s\n", messageLine(name, note).c_str());
        if (!options.quiet)
            for (const std::string& warning : report.warnings)
                std::fprintf(stderr, "%s\n", messageLine(name, "warning: " + warning).c_str());
        // The order decides the count: a lost report fails even if its conversion went well, and a
        // skipped one has ok left at true, so it must be tested before ok.
        if (reportLost) {
            ++failed;
        } else if (report.skipped) {
            ++skipped;
        } else if (report.ok) {
            ++converted;
        } else {
            ++failed;
            std::fprintf(stderr, "%s\n", messageLine(name, report.failure).c_str());
        }
        doneBytes += sizes[printed];
        ++printed;
        progress.draw(printed, doneBytes);
        lock.lock();
    }
    // The loop ends with the mutex held, and each worker needs it to finish; joining without this
    // release could wait for ever.
    lock.unlock();
    for (std::thread& thread : threads) thread.join();
    progress.clear();
    // Catches an interrupt that came after the loop's last check or that made every worker stop.
    // With the threads joined, the slots can be read without the lock.
    if (platform::sys::interruptPending()) {
        if (closingLine) std::fprintf(stderr, "%s\n", interruptedLine().c_str());
        endByInterrupt();
    }
    if (closingLine && !options.quiet) {
        std::string line = "audkit: " + std::to_string(converted) + " " + options.doneWord;
        if (options.skipExisting) line += ", " + std::to_string(skipped) + " skipped";
        std::fprintf(stderr, "%s, %zu failed\n", line.c_str(), failed);
    }
    // Skipped files do not make the run fail.
    return failed == 0 ? 0 : 1;
}

}  // namespace audkit
