/*
 * Runs audkit in a forked child whose standard streams are files, a pipe or a pseudo-terminal, and
 * collects its exit status and its text. Two checks build on these runs: each puts an input in a
 * fresh directory, runs audkit on it, and compares status, warnings and output with what tolvane
 * or meristo made of the same bytes. Failures of tolvane are matched through a table from its
 * console messages to the library's status texts. Where a run uses a pipe or a terminal, the order
 * of closing, reading and waiting keeps parent and child from blocking each other.
 */
#include "support/audkit.hpp"

#include <fcntl.h>
#include <linux/capability.h>
#include <pty.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <stdexcept>

#include <gtest/gtest.h>

#include "audformat/aud_records.hpp"
#include "audformat/status.hpp"
#include "support/streams.hpp"
#include "support/web_cases.hpp"

namespace testing_support {

namespace {

// A file that cannot be opened reads as empty text here, with no exception, so a child that failed
// before opening its outputs still yields a result to check.
std::string fileText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Counts lines, not occurrences: a line that holds part twice adds one.
std::size_t countOf(const std::vector<std::string>& lines, const std::string& part) {
    std::size_t count = 0;
    for (const std::string& line : lines) count += line.find(part) != std::string::npos;
    return count;
}

// What audkit says for the reason tolvane gives: its message, or its
// runtime error, against the library's name of the ending.
std::string audkitReasonFor(const std::string& tolvaneConsole) {
    const std::vector<std::pair<std::string, aud::Status>> reasons{
        {"Not an AUD file : ", aud::Status::NotAnAudFile},
        {"Wrong file size : ", aud::Status::WrongFileSize},
        {"Not a valid AUD file : ", aud::Status::NotValidAudFile},
        {"Unsupported AUD file !", aud::Status::UnsupportedAudFile},
        {"Empty AUD !", aud::Status::EmptyAud},
        {"Wrong chunk ID in : ", aud::Status::WrongChunkId},
        {"Chunk too large in : ", aud::Status::ChunkTooLarge},
        {"Runtime error 100 ", aud::Status::TruncatedChunk},
        {"Output too large : ", aud::Status::OutputTooLarge},
    };
    // The first entry found anywhere in the console text decides. The fallback text quotes the
    // whole console, so it matches no line of audkit and the caller's count fails.
    for (const auto& [message, status] : reasons)
        if (tolvaneConsole.find(message) != std::string::npos) return aud::statusText(status);
    return "(no reason known for: " + tolvaneConsole + ")";
}

// In a forked child: runs program with arguments in directory, the signals
// the tests send at their default actions.
[[noreturn]] void execIn(const std::filesystem::path& directory, const std::string& program,
                         const std::vector<std::string>& arguments) {
    // A child that cannot go on must leave through _exit: returning or throwing would let a second
    // copy of the test program run on. 127 is the shell's status for a command that could not be
    // run.
    if (chdir(directory.c_str()) != 0) _exit(127);
    // A signal ignored by the parent stays ignored across exec, so both are set back to their
    // defaults before the program starts.
    signal(SIGPIPE, SIG_DFL);
    signal(SIGINT, SIG_DFL);
    // execv wants pointers to non-const char but leaves the strings alone. They belong to program
    // and arguments, which live until the process image is replaced, and the list must end in a
    // null pointer.
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
}

[[noreturn]] void execAudkitIn(const std::filesystem::path& directory,
                               const std::vector<std::string>& arguments) {
    execIn(directory, AUDKIT, arguments);
}

// The child's exit status, or 128 + the signal that killed it.
int exitStatusOf(pid_t pid) {
    // A child ended by SIGPIPE, signal 13, gives 141.
    int waitStatus = 0;
    waitpid(pid, &waitStatus, 0);
    return WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : 128 + WTERMSIG(waitStatus);
}

// Root stays root but gives up the capabilities that pass over a file's
// mode, so that a directory of mode 000 refuses it as it refuses anyone.
// Becoming another user instead would fail where the test's own folders are
// private to root (a TMPDIR of mode 0700).
bool dropFilePermissionOverride() {
    // This narrows the bounding set, which limits what root regains at exec. The capabilities held
    // now stay until then, so the call has to come before execv, and audkit starts without them.
    return prctl(PR_CAPBSET_DROP, CAP_DAC_OVERRIDE, 0, 0, 0) == 0 &&
           prctl(PR_CAPBSET_DROP, CAP_DAC_READ_SEARCH, 0, 0, 0) == 0;
}

AudkitRun runAudkitAs(const std::filesystem::path& directory,
                      const std::vector<std::string>& arguments, const Bytes& standardInput,
                      std::uint64_t fileSizeLimit, bool withoutRoot) {
    // The stream files get a directory of their own, so that tests which list the working
    // directory find just what audkit left there.
    TempDir streams;
    writeFile(streams / "in", standardInput);
    const pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        const int in = open((streams / "in").c_str(), O_RDONLY);
        // Files rather than pipes take the output: the parent reads them after the child has
        // ended, and no amount of text can fill a buffer and block the child.
        const int out = open((streams / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = open((streams / "err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(in, STDIN_FILENO);
        dup2(out, STDOUT_FILENO);
        dup2(err, STDERR_FILENO);
        // Set in the child alone, so the test process keeps its own limit. It holds for the
        // redirected output and error files too, as they are regular files.
        if (fileSizeLimit != 0) {
            const rlimit limit{fileSizeLimit, fileSizeLimit};
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(127);
        }
        // A user other than root lacks these capabilities already, so there is nothing to drop.
        if (withoutRoot && geteuid() == 0 && !dropFilePermissionOverride()) _exit(127);
        execAudkitIn(directory, arguments);
    }
    AudkitRun run;
    // The wait comes before the reads, since the texts are complete once the child has ended.
    run.status = exitStatusOf(pid);
    run.out = fileText(streams / "out");
    run.err = fileText(streams / "err");
    return run;
}

}  // namespace

AudkitRun runAudkit(const std::filesystem::path& directory,
                    const std::vector<std::string>& arguments, const Bytes& standardInput,
                    std::uint64_t fileSizeLimit) {
    return runAudkitAs(directory, arguments, standardInput, fileSizeLimit, false);
}

AudkitRun runAudkitOnPipe(const std::filesystem::path& directory,
                          const std::vector<std::string>& arguments, const PipedInput& input,
                          long* peakKiB) {
    TempDir streams;
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) throw std::runtime_error("pipe failed");
    // Feeding from a separate process lets the parent wait for audkit while a stream larger than
    // the pipe's buffer is still being written.
    const pid_t feeder = fork();
    if (feeder < 0) throw std::runtime_error("fork failed");
    if (feeder == 0) {
        // While the feeder held a read end itself, its writes would block on a full pipe instead
        // of failing after audkit is gone.
        close(pipeEnds[0]);
        const auto put = [&](const std::uint8_t* bytes, std::size_t count) {
            while (count > 0) {
                // A pipe may take fewer bytes than asked for, so the pointer and the count move on
                // by what was written. With SIGPIPE at its default action the signal ends the
                // feeder here instead.
                const ssize_t n = write(pipeEnds[1], bytes, count);
                if (n <= 0) _exit(0);  // audkit closed the pipe: it read what it wanted
                bytes += n;
                count -= static_cast<std::size_t>(n);
            }
        };
        put(input.head.data(), input.head.size());
        // One block of 1 MiB is sent again and again: 2.5 MiB of zeros go out as two full blocks
        // and one of 524288 bytes.
        const Bytes zeros(1 << 20, 0);
        for (std::uint64_t left = input.zeros; left > 0;) {
            const std::size_t n =
                static_cast<std::size_t>(std::min<std::uint64_t>(left, zeros.size()));
            put(zeros.data(), n);
            left -= n;
        }
        put(input.tail.data(), input.tail.size());
        _exit(0);
    }
    const pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        // With a write end of its own open, audkit would wait for more input forever instead of
        // seeing the end of the stream.
        close(pipeEnds[1]);
        const int out = open((streams / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = open((streams / "err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(pipeEnds[0], STDIN_FILENO);
        dup2(out, STDOUT_FILENO);
        dup2(err, STDERR_FILENO);
        // Without peakKiB audkit is started directly. Otherwise the measuring program is started,
        // with the path of its result file first, then audkit and audkit's arguments.
        if (!peakKiB) execAudkitIn(directory, arguments);
        std::vector<std::string> measured{(streams / "peak").string(), AUDKIT};
        measured.insert(measured.end(), arguments.begin(), arguments.end());
        execIn(directory, PEAK_MEMORY_PATH, measured);
    }
    // The parent's copies must go before it waits: its write end would hold back the end of input,
    // and its read end would keep the feeder blocked after audkit has stopped reading.
    close(pipeEnds[0]);
    close(pipeEnds[1]);
    int waitStatus = 0;
    waitpid(pid, &waitStatus, 0);
    // The feeder is reaped so that it does not stay a zombie. Its status is ignored, because
    // stopping early is normal for it.
    waitpid(feeder, nullptr, 0);
    if (peakKiB) {
        *peakKiB = 0;
        // An absent or empty result file leaves 0.
        std::istringstream(fileText(streams / "peak")) >> *peakKiB;
    }
    AudkitRun run;
    run.status = WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : 128 + WTERMSIG(waitStatus);
    run.out = fileText(streams / "out");
    run.err = fileText(streams / "err");
    return run;
}

AudkitRun runAudkitWithoutRoot(const std::filesystem::path& directory,
                               const std::vector<std::string>& arguments) {
    return runAudkitAs(directory, arguments, {}, 0, true);
}

AudkitRun runAudkitOnTerminal(const std::filesystem::path& directory,
                              const std::vector<std::string>& arguments) {
    int terminal = -1;
    // The child gets the pseudo-terminal as its standard input, output and error. The parent holds
    // the other side, where the two outputs arrive mixed, so all the text goes to run.err and
    // run.out stays empty.
    const pid_t pid = forkpty(&terminal, nullptr, nullptr, nullptr);
    if (pid < 0) throw std::runtime_error("forkpty failed");
    if (pid == 0) execAudkitIn(directory, arguments);
    AudkitRun run;
    char buffer[4096];
    // The terminal reads end in EIO once the program and its descriptors are gone.
    for (ssize_t got; (got = read(terminal, buffer, sizeof buffer)) != 0;) {
        // A read interrupted by a signal is tried again; other errors count as the end of the
        // output.
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) break;
        run.err.append(buffer, static_cast<std::size_t>(got));
    }
    close(terminal);
    // Waiting comes after the reading: a child that fills the terminal's buffer would otherwise
    // block while the parent waits for it.
    run.status = exitStatusOf(pid);
    return run;
}

std::vector<std::string> textLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    // A final "\n" adds no empty line, and text without one still yields its last line. "a\n\nb"
    // gives three lines, and a "\r" before "\n" stays in the line.
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::vector<std::string> temporariesUnder(const std::filesystem::path& root) {
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        const std::string name = entry.path().filename().string();
        // The size test leaves out a file named just ".part", which is five characters long.
        if (name.size() > 5 && name.front() == '.' && name.ends_with(".part"))
            found.push_back(entry.path().string());
    }
    return found;
}

void expectAudkitDecodeAgrees(const Bytes& aud, const ProgramRun& tolvane,
                              const std::optional<Bytes>& wavLeft) {
    // With no path to audkit there is nothing to compare, and the caller's own checks stand alone.
    if (AUDKIT.empty()) return;
    SCOPED_TRACE("audkit decode");
    TempDir dir;
    dir.write("T.AUD", aud);
    const AudkitRun run = runAudkit(dir.path(), {"decode", "T.AUD"});
    keepWebCase("T.AUD", aud, "T.WAV", wavLeft, tolvane.status, run.status, run.err,
                dir.exists("T.WAV") ? std::optional(dir.read("T.WAV")) : std::nullopt);
    const std::vector<std::string> err = textLines(run.err);
    const std::vector<std::string> console = textLines(tolvane.output);
    EXPECT_TRUE(run.out.empty());
    // The two programs word their warnings differently, so the number of lines is compared. The
    // search text for tolvane has to keep that program's spelling.
    EXPECT_EQ(countOf(err, "audkit: T.AUD: warning: the chunk at byte"),
              countOf(console, "Chunk size is worng in : "));
    EXPECT_EQ(countOf(err, "audkit: T.AUD: warning: the header says"),
              countOf(console, "Wrong Output size in :"));
    if (tolvane.status == 0) {
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_TRUE(wavLeft && dir.exists("T.WAV") && dir.read("T.WAV") == *wavLeft)
            << "audkit's WAV is not tolvane's";
    } else {
        EXPECT_EQ(run.status, 1);
        // Exactly one line must give the reason: a missing message and a repeated one both fail.
        EXPECT_EQ(countOf(err, "audkit: T.AUD: " + audkitReasonFor(tolvane.output)), 1u) << run.err;
        EXPECT_FALSE(dir.exists("T.WAV"));
    }
    // The input is one file and the WAV the second, so a temporary left behind shows up as an
    // extra file.
    EXPECT_EQ(regularFiles(dir.path()).size(), dir.exists("T.WAV") ? 2u : 1u);
}

void expectAudkitEncodeAgrees(const Bytes& wav, const ProgramRun& meristo,
                              const std::optional<Bytes>& audLeft) {
    if (AUDKIT.empty()) return;
    SCOPED_TRACE("audkit encode");
    TempDir dir;
    dir.write("IN.WAV", wav);
    const AudkitRun run = runAudkit(dir.path(), {"encode", "IN.WAV"});
    keepWebCase("IN.WAV", wav, "IN.AUD", audLeft, meristo.status, run.status, run.err,
                dir.exists("IN.AUD") ? std::optional(dir.read("IN.AUD")) : std::nullopt);
    EXPECT_TRUE(run.out.empty());
    // A sound of no samples is said to make an AUD file that decode refuses.
    const std::string noSamples =
        "audkit: IN.WAV: warning: no samples: its AUD file holds no chunk, which decode "
        "refuses (empty AUD), as tolvane does";
    if (meristo.status == 0) {
        EXPECT_EQ(run.status, 0) << run.err;
        // An AUD file as long as its header holds no chunk, and then the warning is the whole of
        // audkit's error text.
        const bool empty = audLeft && audLeft->size() == aud::AUD_HEADER_SIZE;
        EXPECT_EQ(run.err, empty ? noSamples + "\n" : "");
        EXPECT_TRUE(audLeft && dir.exists("IN.AUD") && dir.read("IN.AUD") == *audLeft)
            << "audkit's AUD is not meristo's";
    } else if (meristo.output.find("Error: Unexpected end of file !") != std::string::npos) {
        // A "data" chunk that declares more than the file holds: audkit takes
        // the samples there are, with a warning.
        const WalkRecord walk = walkInPieces(wav, {.fileLength = wav.size()}, wholePieces());
        Bytes pcm = walk.afterData;
        // Cuts off what follows the declared data, then an odd last byte. With 100 bytes declared
        // and 7 held, 6 remain: the warning then says 50 samples declared and 3 held.
        pcm.resize(std::min<std::size_t>(pcm.size(), walk.dataSize) & ~std::size_t{1});
        EXPECT_EQ(run.status, 0) << run.err;
        const std::vector<std::string> lines = textLines(run.err);
        // A second line, about the missing samples, is expected when not even one whole sample is
        // there. The assertion leaves the function on a mismatch, so the indexing below stays
        // within the lines.
        ASSERT_EQ(lines.size(), pcm.empty() ? 2u : 1u) << run.err;
        if (pcm.empty()) {
            EXPECT_EQ(lines[1], noSamples);
        }
        EXPECT_EQ(lines[0], "audkit: IN.WAV: warning: the data chunk declares " +
                                std::to_string(walk.dataSize / 2) + " samples, the input held " +
                                std::to_string(pcm.size() / 2));
        EXPECT_TRUE(
            dir.exists("IN.AUD") &&
            dir.read("IN.AUD") ==
                audFileOf(static_cast<std::uint16_t>(walk.format.sampleRate), samplesOf(pcm, 0)))
            << "audkit's AUD is not that of the samples the file holds";
    } else if (run.status == 0) {
        // Only a file meristo refuses for its format, read through libsndfile.
        EXPECT_TRUE(AUDKIT_WITH_SNDFILE) << run.err;
    } else {
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(textLines(run.err).size(), 1u) << run.err;
        // rfind from position 0 can match at the very start alone, so this asks whether the
        // message begins with the prefix.
        EXPECT_EQ(run.err.rfind("audkit: IN.WAV: ", 0), 0u) << run.err;
        EXPECT_FALSE(dir.exists("IN.AUD"));
    }
    // Holds after success and failure alike: no temporary may outlive the run.
    EXPECT_TRUE(temporariesUnder(dir.path()).empty());
}

}  // namespace testing_support
