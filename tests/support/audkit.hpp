#pragma once
// Running audkit, and the one check that it agrees with tolvane and meristo:
// the tables of the two programs call it on every input they run.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/cli.hpp"

namespace testing_support {

inline const std::string AUDKIT = AUDKIT_PATH;

struct AudkitRun {
    int status = -1;  // exit status, or 128 + signal number when killed
    std::string out;  // standard output
    std::string err;  // standard error
};

// Runs audkit with arguments in directory, standard input given (empty: /dev/null),
// and where fileSizeLimit is not 0, the size of any file it writes limited to it
// (RLIMIT_FSIZE).
AudkitRun runAudkit(const std::filesystem::path& directory,
                    const std::vector<std::string>& arguments, const Bytes& standardInput = {},
                    std::uint64_t fileSizeLimit = 0);

// What a pipe carries to audkit: head, then zeros zero bytes, then tail, so
// that a stream far larger than the test's memory can be sent.
struct PipedInput {
    Bytes head;
    std::uint64_t zeros = 0;
    Bytes tail;
};

// Runs audkit with arguments in directory, its standard input a pipe fed
// input (by a process of its own, which stops when audkit closes the pipe);
// peakKiB, when given, gets audkit's peak resident memory.
AudkitRun runAudkitOnPipe(const std::filesystem::path& directory,
                          const std::vector<std::string>& arguments, const PipedInput& input,
                          long* peakKiB = nullptr);

// Runs audkit as runAudkit does, without the rights of root to read any
// file or directory: when the tests run as root, it keeps its user but not
// the capabilities that pass over a file's mode.
AudkitRun runAudkitWithoutRoot(const std::filesystem::path& directory,
                               const std::vector<std::string>& arguments);

// Runs audkit with arguments in directory, its standard input, output and
// error a terminal (a pseudo-terminal); returns the exit status and all that
// came out on the terminal (every "\n" written becomes "\r\n").
AudkitRun runAudkitOnTerminal(const std::filesystem::path& directory,
                              const std::vector<std::string>& arguments);

// The lines of text, split at "\n".
std::vector<std::string> textLines(const std::string& text);

// The files under root that audkit may have left besides its outputs: its
// temporaries (".NAME.XXXXXX.part").
std::vector<std::string> temporariesUnder(const std::filesystem::path& root);

// tolvane's run on the AUD file aud (as T.AUD, output T.WAV) against audkit
// decode of the same bytes: the same WAV (none where tolvane fails: audkit
// leaves no output then), the same warnings in words, and a failure with the
// same reason where tolvane stops.
void expectAudkitDecodeAgrees(const Bytes& aud, const ProgramRun& tolvane,
                              const std::optional<Bytes>& wavLeft);

// meristo's run on the WAV file wav against audkit encode of the same bytes:
// the same AUD where meristo converts it; where meristo fails, a failure of
// audkit with no output, unless the build reads the file through libsndfile
// (a format meristo refuses), where audkit converts it.
void expectAudkitEncodeAgrees(const Bytes& wav, const ProgramRun& meristo,
                              const std::optional<Bytes>& audLeft);

}  // namespace testing_support
