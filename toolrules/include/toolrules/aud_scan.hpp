#pragma once
// What an AUD file holds, as the library's reader finds it: the header, the
// whole chunks, the warnings, and how tolvane's reading would end. A file
// whose length does not match its header (an encode cut short, a header of
// sizes 0) is read a second way too: with the chunks taken as found, so that
// the reader finds the whole chunks that are there. The scan itself does no
// I/O (the page in the browser scans bytes in memory): it reads through a
// ScanInput, which scanAud(Input&) makes of one of audkit's inputs.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "audformat/aud_reader.hpp"

namespace audkit {

struct AudScan {
    aud::AudHeader header;                     // as the file holds it
    std::optional<std::uint64_t> fileLength;   // none for a pipe
    aud::AudStep verdict;                      // tolvane's reading: its End
    std::vector<aud::DecodeWarning> warnings;  // of tolvane's reading, or of the chunks found
    // The chunks found (read the second way where the header's sizes are wrong).
    std::uint64_t chunks = 0;
    std::uint64_t chunkBytes = 0;  // whole chunks, their headers included
    std::uint64_t pcmBytes = 0;
    aud::AudStep chunksEnd;    // where and why the chunks found end
    bool readAsFound = false;  // the chunks were read the second way
};

// What a scan reads: the file's length where it is known (none for a pipe),
// its next bytes (0 at its end), and a move to an offset of a file of known
// length.
struct ScanInput {
    std::optional<std::uint64_t> length;
    std::function<std::size_t(std::span<std::uint8_t>)> read;
    std::function<void(std::uint64_t)> seek;
};

AudScan scanAud(const ScanInput& input);

class Input;
// The scan of one of audkit's inputs, which an interrupt ends between reads.
AudScan scanAud(Input& input);

// The bytes of a file's start that tell whether it is an AUD file.
inline constexpr std::size_t AUD_SIGNATURE_BYTES = 20;

// Whether a file of length bytes (none: a stream) that begins with first
// (its first AUD_SIGNATURE_BYTES, or all of a shorter file) is an AUD file,
// sound or damaged. An AUD file has no magic number: its header's flags and
// type must be those of an AUD file, and either its dataSize must be the
// file's length, or a chunk header's id must follow it. Any other file
// (a WAV, an MP3, raw samples, text, an empty file) is not one.
bool looksLikeAud(std::span<const std::uint8_t> first, std::optional<std::uint64_t> length);

// Whether tolvane reads the file without a refusal or an early end.
inline bool converts(const AudScan& scan) { return scan.verdict.status == aud::Status::Ok; }
// Whether the file is exactly its whole chunks under a header that says so.
bool consistent(const AudScan& scan);

}  // namespace audkit
