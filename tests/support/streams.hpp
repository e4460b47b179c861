#pragma once
// Driving the library's streaming reader and writer the way callers do: the
// file's bytes fed in pieces of chosen sizes, the samples added in pieces,
// the chunks taken as they come. No test framework here, so that the fuzz
// harness drives them the same way.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "audformat/aud_reader.hpp"
#include "audformat/aud_writer.hpp"
#include "support/fixtures.hpp"
#include "wavformat/riff_reader.hpp"

namespace testing_support {

// The size of the next piece, given the bytes (or samples) left; at least 1.
using Cut = std::function<std::size_t(std::size_t left)>;

Cut wholePieces();
Cut piecesOf(std::size_t size);
// Pieces of 1 to maxSize, from a fixed seed.
Cut randomPieces(std::uint32_t seed, std::size_t maxSize = 4096);

// Everything a reader gave for one file, in a form two feeds compare by.
struct ReadRecord {
    std::vector<aud::AudEvent> events;        // Header, Warning, Pcm and End, in order
    Bytes pcm;                                // the Pcm events' bytes, joined
    std::vector<std::uint64_t> chunkOffsets;  // of each Pcm event
    std::vector<aud::DecodeWarning> warnings;
    aud::Status end = aud::Status::Ok;
    std::uint64_t endOffset = 0;
    aud::AudChunkHeader endChunk;
    aud::AudHeader header;
    std::uint64_t bytesTaken = 0;
    // Every Pcm event of an odd size was followed in its memory by a zero byte.
    bool oddPcmEndsInZero = true;

    friend bool operator==(const ReadRecord&, const ReadRecord&) = default;
};

enum class Room { Callers, Readers };

// Feeds file to an AudReader in pieces as cut says, each piece a buffer of
// its own that is scrambled and freed once the reader asks for more; ends the
// input after the last piece.
ReadRecord readInPieces(const Bytes& file, const aud::AudReaderOptions& options, const Cut& cut,
                        Room room = Room::Callers);

// Everything the C interface's reader handle gave for one file, read by
// aud_reader_next or by aud_reader_read: the two paths give the same walk.
struct HandleWalk {
    std::vector<std::int32_t> events;  // the kinds of HEADER, WARNING and END, in order
    std::vector<aud::DecodeWarning> warnings;
    aud::Status end = aud::Status::Ok;
    std::uint64_t endOffset = 0;
    std::uint64_t chunks = 0;    // aud_reader_chunks at the END
    std::uint64_t pcmBytes = 0;  // aud_reader_pcm_bytes at the END

    friend bool operator==(const HandleWalk&, const HandleWalk&) = default;
};

struct HandleRead {
    HandleWalk walk;
    // By next: the PCM events' bytes, joined. By samples: the samples given,
    // in the form's bytes (none for SKIP).
    Bytes given;
    std::uint64_t samples = 0;  // by samples: the samples counted, SKIP's too
    // By samples: no call refused, wrote outside out's room or gave more than
    // max_samples, every call that stopped at a PCM event had filled out, and
    // after the END nothing waits: another read gives the END again with no
    // sample, and aud_reader_next is taken and gives it too.
    bool keptTheRules = true;
};

// Reads file through a C reader handle (aud_reader_create(length,
// maxPcmBytes)) fed in pieces as cut says, each piece a buffer of its own
// that is scrambled and freed once the reader asks for more; ends the input
// after the last piece.
HandleRead readByNext(const Bytes& file, std::uint64_t length, const Cut& cut,
                      std::uint64_t maxPcmBytes = 0);
// The same with aud_reader_read in form, into a room of maxSamples (at
// least 1) that starts outOffset samples past a 16-byte boundary; SKIP is
// given a null out.
HandleRead readBySamples(const Bytes& file, std::uint64_t length, const Cut& cut, std::int32_t form,
                         std::uint64_t maxSamples, std::size_t outOffset = 0,
                         std::uint64_t maxPcmBytes = 0);

// The whole samples of little-endian PCM bytes (an odd last byte is no
// sample) as aud_reader_read gives them in form: int16, int32 = s x 65536,
// float and double = s / 32768; none for SKIP.
Bytes samplesInForm(const Bytes& pcm, std::int32_t form);
// The bytes of one sample in form (0 for SKIP).
std::size_t sampleWidth(std::int32_t form);

// The AUD file an AudWriter makes of samples added in pieces as cut says:
// its header as first written (sizes 0) then every chunk taken, the header
// from writer.header() put back at offset 0 at the end; with oneChunkAtATime
// each take is given exactly nextChunkBytes. Empty when create fails.
Bytes writeInPieces(const Samples& samples, const aud::AudWriterOptions& options, const Cut& cut,
                    bool oneChunkAtATime = false);

// Everything the WAV walk gave for one file, in a form two feeds compare by.
struct WalkRecord {
    std::vector<wav::RiffEvent> events;  // Format, Data and End, in order
    std::optional<wav::WavRefusal> refusal;
    bool formatRead = false;
    wav::FmtBlock format;  // when formatRead
    std::uint32_t dataSize = 0;
    std::uint64_t dataOffset = 0;
    // After Data: the step's held bytes, the piece's untaken rest, then the
    // rest of the file: the samples as the caller finds them.
    Bytes afterData;

    friend bool operator==(const WalkRecord&, const WalkRecord&) = default;
};

// How the caller of the walk reaches its input: feeding on through every
// byte (a pipe), or going straight to the offset each NeedInput names and
// feeding no more than it asks for there (a file that seeks, as meristo).
enum class Reach { Stream, Seek };

// Walks file with a RiffReader fed in pieces as cut says, each piece a
// buffer of its own that is scrambled and freed once the reader asks for
// more; ends the input after the last piece. fed, when given, counts the
// bytes fed.
WalkRecord walkInPieces(const Bytes& file, const wav::RiffReaderOptions& options, const Cut& cut,
                        Reach reach = Reach::Stream, std::uint64_t* fed = nullptr);

}  // namespace testing_support
