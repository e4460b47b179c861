#pragma once
// The one walk of an AUD stream: a reader that takes the bytes of a file in
// whatever pieces the caller has, checks the header, and gives each chunk's
// PCM with its warning, then exactly one ending. It does no I/O and prints
// nothing; every rule of reading an AUD file, and their order, is here.
//
// Usage:
//
//     aud::AudReader reader({.fileLength = length});   // or leave the length unknown
//     std::uint8_t room[aud::MAX_CHUNK_PCM_ROOM];      // or pass no room: the reader's own
//     for (;;) {
//         const aud::AudStep step = reader.next(room);
//         switch (step.event) {
//         case aud::AudEvent::NeedInput:               // all bytes fed are taken
//             n = read(input, buffer);                 // the buffer stays as it is until
//             if (n == 0) reader.endInput();           // the next NeedInput
//             else reader.feed({buffer, n});
//             break;
//         case aud::AudEvent::Header:  ... reader.header() ...; break;
//         case aud::AudEvent::Warning: ... step.warning ...; break;
//         case aud::AudEvent::Pcm:     write(step.pcm); break;    // the chunk's outSize bytes
//         case aud::AudEvent::NeedRoom: ...; break;    // room smaller than step.roomNeeded
//         case aud::AudEvent::End:     return step.status;        // Ok, a refusal or an early end
//         }
//     }
//
// The order of the rules, which decides what a file that breaks several gives:
//
//   1. A known length below 12 bytes: NotAnAudFile, before any byte is taken.
//   2. The 12-byte header is taken, then checked: WrongFileSize (known length
//      only), NotValidAudFile, UnsupportedAudFile, EmptyAud. A refusal ends the
//      stream with header() as read; otherwise the Header event.
//   3. While the chunks taken are fewer bytes than dataSize, for each chunk:
//      a. its 8-byte header is taken (TruncatedChunk when it runs past dataSize
//         or the input);
//      b. WrongChunkId, then ChunkTooLarge, end the stream;
//      c. an outSize below 4 x compSize, or odd, gives a Warning event
//         (WrongChunkSize), and the chunk is still decoded;
//      d. its compSize code bytes are taken (TruncatedChunk as in a);
//      e. a chunk whose PCM would take the total past maxPcmBytes ends the
//         stream with OutputTooLarge;
//      f. the codes are decoded through the one running state, cut or filled to
//         outSize bytes (aud_chunk_pcm.hpp), and given as a Pcm event.
//   4. When the PCM given differs from the header's outSize: a Warning event
//      (WrongOutputSize). Then End with Ok.
//
// A stream of unknown length (a pipe) cannot be checked against dataSize
// before its end: rule 2 leaves WrongFileSize out, and the check comes at the
// end of the input instead. A stream that ends before 12 bytes ends with
// NotAnAudFile; one that ends before, or goes on after, 12 + dataSize bytes
// ends with WrongFileSize once that is known, after the PCM of the chunks it
// held; one whose last chunk runs past dataSize ends with TruncatedChunk
// only when the stream is exactly 12 + dataSize bytes long (as a file of that
// known length would); one that its header refuses for another reason
// (flags, type, empty) is refused for that. A stream of the right length
// gives exactly what a file of known length gives.
//
// With a known length, the reader never takes a byte past it; an input that
// ends before it ends the stream with TruncatedChunk.
//
// With chunksAsFound, the header's dataSize and outSize are information only,
// for a file whose header does not tell its length (an encode cut short, a
// header of sizes 0): rule 2 leaves WrongFileSize and EmptyAud out (the flags
// and type still refuse a file, and rule 1 still holds), and rule 3 takes
// chunks until the input ends: a known length's end, or, unknown, endInput.
// A chunk cut by that end gives TruncatedChunk, with its offset; the chunk
// endings of 3b and 3e are as always; after the last whole chunk, rule 4
// still compares the PCM with the header's outSize, and End gives Ok with the
// offset where the last whole chunk ends. A file whose header is right gives
// what it gives without the option, in pieces or as a stream.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "audformat/aud_chunk_pcm.hpp"
#include "audformat/aud_limits.hpp"
#include "audformat/aud_records.hpp"
#include "audformat/status.hpp"

namespace aud {

// A length (or count) the caller does not know.
inline constexpr std::uint64_t UNKNOWN_LENGTH = ~std::uint64_t{0};

// The room that holds the PCM of any chunk: the decoded samples of the
// largest compSize, or the fill of the largest outSize.
inline constexpr std::size_t MAX_CHUNK_PCM_ROOM = chunkPcmRoom(0xFFFF, MAX_CHUNK_OUT_SIZE);

enum class DecodeWarningKind : std::int32_t {
    WrongChunkSize,   // a chunk whose outSize is below 4 x compSize, or odd: it is cut or filled
    WrongOutputSize,  // at the end: the PCM differs from the header's outSize
};

struct DecodeWarning {
    DecodeWarningKind kind = DecodeWarningKind::WrongChunkSize;
    std::uint64_t chunkOffset = 0;  // WrongChunkSize: where the chunk header is in the file
    std::uint16_t compSize = 0;     // WrongChunkSize: the chunk's sizes
    std::uint16_t outSize = 0;
    std::uint64_t pcmBytes = 0;  // WrongOutputSize: the PCM decoded (header.outSize announced)

    friend bool operator==(const DecodeWarning&, const DecodeWarning&) = default;
};

// The largest record the reader gathers when the pieces fed cut it: the
// codes of a chunk of the largest compSize.
inline constexpr std::size_t MAX_AUD_RECORD_BYTES = 0xFFFF;

struct AudReaderOptions {
    // The file's length, when the caller knows it (a file it can ask);
    // UNKNOWN_LENGTH for a stream whose end only the end will tell.
    std::uint64_t fileLength = UNKNOWN_LENGTH;
    // The PCM bytes a file may decode to; a chunk that would pass it ends the
    // stream with OutputTooLarge. The default is what a WAV header can hold.
    std::uint64_t maxPcmBytes = MAX_PCM_BYTES;
    // false: the walk alone, every rule and event as when decoding, but the
    // Pcm events give no PCM (an empty pcm) and no room is needed: what a
    // file holds, its warnings and its ending, at the cost of its headers.
    bool decode = true;
    // true: the chunks as the file holds them, whatever the header's sizes
    // say (see the rules above); for tools that inspect or mend a file.
    bool chunksAsFound = false;
};

enum class AudEvent : std::int32_t {
    NeedInput = 0,  // every byte fed is taken: feed more, or call endInput
    Header = 1,     // the header passed its checks: header() holds it; the chunks follow
    Warning = 2,    // step.warning; the stream goes on
    Pcm = 3,        // step.pcm: one chunk's PCM; step.chunk and step.offset: its header
    NeedRoom = 4,   // the room given is smaller than step.roomNeeded; nothing was taken
    End = 5,        // step.status: how the stream ended; every later call gives it again
};

struct AudStep {
    AudEvent event = AudEvent::NeedInput;
    Status status = Status::Ok;  // End: Ok, a header refusal or a chunk ending
    // Pcm and the chunk endings: the file offset of the chunk's header (the
    // chunk the stream ended in, for TruncatedChunk the one that ran past).
    // Header refusals: 0. A WrongFileSize found at the end of a stream of
    // unknown length: the stream's length or 12 + dataSize, whichever is
    // less (where the two part). Ok: 12 + dataSize (with chunksAsFound:
    // where the last whole chunk ends).
    std::uint64_t offset = 0;
    AudChunkHeader chunk;   // Pcm, WrongChunkId, ChunkTooLarge, OutputTooLarge: the chunk's header
    DecodeWarning warning;  // Warning
    // Pcm: the chunk's outSize bytes of PCM, in the room given or, without
    // one, in the reader's own (valid until the next call). The samples are
    // little-endian; an odd outSize is followed in that memory by a zero byte,
    // so that read as samples the PCM ends in a zero high byte.
    std::span<std::uint8_t> pcm;
    std::size_t roomNeeded = 0;  // NeedRoom: the bytes of room the chunk needs
};

class AudReader {
public:
    explicit AudReader(const AudReaderOptions& options = {}) noexcept;
    ~AudReader();
    AudReader(AudReader&&) noexcept;
    AudReader& operator=(AudReader&&) noexcept;
    AudReader(const AudReader&) = delete;
    AudReader& operator=(const AudReader&) = delete;

    // Hands the reader the next bytes of the file. They stay the caller's,
    // unchanged, until next() says NeedInput; the reader copies only the
    // part of a record that the piece cuts. InvalidArgument, with nothing
    // taken, while bytes fed before are still untaken, after endInput, or
    // for a null pointer with a length.
    Status feed(std::span<const std::uint8_t> bytes) noexcept;
    // The input has ended: no byte follows those fed.
    void endInput() noexcept;
    // Where a record that the pieces cut is from now on gathered, for a
    // caller that allocates all its memory before the chunks: at least
    // MAX_AUD_RECORD_BYTES, the caller's as long as the reader lives, and
    // given while no record is being gathered (before the first chunk). Until
    // then, or for less room, the reader's own, allocated at the first such
    // record; NoMemory ends the stream when it cannot be had. InvalidArgument,
    // with nothing changed, for less room or while a record is gathered.
    Status setRecordRoom(std::span<std::uint8_t> room) noexcept;

    // Goes on to the next event. room: where a chunk's PCM is decoded, at
    // least the chunk's chunkPcmRoom (MAX_CHUNK_PCM_ROOM holds any chunk);
    // empty: the reader's own room, allocated at the first chunk (NoMemory
    // ends the stream when it cannot be had).
    AudStep next(std::span<std::uint8_t> room = {}) noexcept;

    // The file's header: valid from the Header event on, and at an End that
    // refused it (as read; all zero when the file is shorter than it).
    const AudHeader& header() const noexcept;
    // The PCM bytes given so far.
    std::uint64_t pcmBytes() const noexcept;
    // The bytes of the file taken so far.
    std::uint64_t bytesTaken() const noexcept;

private:
    struct Walk;
    std::unique_ptr<Walk> walk_;
};

}  // namespace aud
