#pragma once
// The one walk of a WAV file to its samples: a reader that takes the bytes of
// the file in whatever pieces the caller has, applies the rules of
// wav_checks.hpp in their order, and gives the format, then where the samples
// of the "data" chunk start, then exactly one ending. It does no I/O, holds
// no memory but its own few bytes, and reads no sample.
//
// Usage:
//
//     wav::RiffReader reader({.fileLength = length});  // or leave the length unknown
//     for (;;) {
//         const wav::RiffStep step = reader.next();
//         switch (step.event) {
//         case wav::RiffEvent::NeedInput:       // every byte fed is taken
//             // A caller that can seek may go straight to step.offset
//             // (reader.skipTo), and needs step.bytes there at least; one that
//             // cannot feeds on from reader.bytesTaken(): the reader passes
//             // over what lies before step.offset.
//             n = read(input, buffer);
//             if (n == 0) reader.endInput(); else reader.feed({buffer, n});
//             break;
//         case wav::RiffEvent::Format: ... reader.format() ...; break;
//         case wav::RiffEvent::Data:            // the samples start at step.offset:
//             ... step.held, then reader.untaken(), then the input ...; break;
//         case wav::RiffEvent::End: return step.refusal;   // none after Data
//         }
//     }
//
// The order of the rules, which decides what a file that breaks several gives:
//
//   1. A known length below WAV_MIN_LENGTH: NotAWavFile, before any byte is
//      taken. Then the first WAV_MIN_LENGTH bytes are taken (NotAWavFile when
//      the input ends before them).
//   2. The RIFF prefix (checkRiffPrefix), then the format block at offset 12
//      (checkFmtBlock), whatever its declared size: a refusal ends the walk,
//      with format() as read; otherwise the Format event.
//   3. The chunk header after the format chunk (its declared size and pad
//      byte passed over) is taken, with no test of the end before it. Until a
//      chunk ends the walk (endsRiffWalk), the next header starts after the
//      chunk and its pad byte: one that starts at or past a known length, or
//      an input that ends before any byte of it, is NoData; otherwise it is
//      taken. An input that ends inside a chunk header is ChunkHeaderCut.
//   4. "wavl" is MultipleBlocks; "data" gives the Data event, then End with
//      no refusal.
//
// Positions are 64-bit: no declared size moves the walk backwards, and every
// chunk moves it forward by at least its 8-byte header, so the walk ends.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "wavformat/riff_records.hpp"
#include "wavformat/wav_checks.hpp"

namespace wav {

// A length the caller does not know.
inline constexpr std::uint64_t UNKNOWN_LENGTH = ~std::uint64_t{0};

struct RiffReaderOptions {
    // The file's length, when the caller knows it (a file it can ask);
    // UNKNOWN_LENGTH for a stream whose end only the end will tell.
    std::uint64_t fileLength = UNKNOWN_LENGTH;
};

enum class RiffEvent : std::int32_t {
    NeedInput = 0,  // every byte fed is taken: feed more, or call endInput
    Format = 1,     // the format passed its checks: format() holds it
    Data = 2,       // the "data" chunk: step.dataSize, step.offset, step.held
    End = 3,        // step.refusal: why the walk stopped, none after Data; given again after
};

struct RiffStep {
    RiffEvent event = RiffEvent::NeedInput;
    // NeedInput: the file offset of the next byte the reader needs (at or
    // past bytesTaken()). Data: the offset of the first sample, just after
    // the "data" chunk header.
    std::uint64_t offset = 0;
    // NeedInput: the bytes from offset that complete the record the reader
    // gathers; feeding fewer is fine, it asks again.
    std::size_t bytes = 0;
    // Data: the size the chunk declares, trusted as it stands.
    std::uint32_t dataSize = 0;
    // Data: the first bytes of the samples where the reader took them already
    // (a "data" chunk that starts within the first WAV_MIN_LENGTH bytes); the
    // reader's memory, valid as long as it lives.
    std::span<const std::uint8_t> held;
    // End: the rule that refused the file; none after Data.
    std::optional<WavRefusal> refusal;
};

class RiffReader {
public:
    explicit RiffReader(const RiffReaderOptions& options = {}) noexcept;

    // Hands the reader the next bytes of the input, from bytesTaken() on.
    // They stay the caller's, unchanged, until next() says NeedInput; the
    // reader copies only the bytes of its records. False, with nothing taken,
    // while bytes fed before are still untaken, after endInput, or for a
    // null pointer with a length.
    [[nodiscard]] bool feed(std::span<const std::uint8_t> bytes) noexcept;
    // The caller's input went forward to offset, without the bytes before it
    // passing through the reader (a seek): offset between bytesTaken() and
    // the offset of the last NeedInput. False, with nothing changed, outside
    // those or while bytes fed are untaken.
    [[nodiscard]] bool skipTo(std::uint64_t offset) noexcept;
    // The input has ended: no byte follows those fed.
    void endInput() noexcept;

    RiffStep next() noexcept;

    // The format block: valid from the Format event on, and at an End that
    // refused it (as read), when formatRead().
    const FmtBlock& format() const noexcept { return fmt_; }
    bool formatRead() const noexcept { return formatRead_; }
    // The file offset of the first byte of the input not yet taken.
    std::uint64_t bytesTaken() const noexcept { return position_; }
    // After Data or End: the bytes of the last piece fed that the reader did
    // not take (the caller's memory), from bytesTaken() on.
    std::span<const std::uint8_t> untaken() const noexcept { return piece_; }

private:
    enum class Stage { Head, ChunkHeader, Done };

    RiffStep end(std::optional<WavRefusal> refusal) noexcept;
    RiffStep need(std::uint64_t offset, std::size_t bytes) noexcept;
    // Copies up to count bytes of the piece to destination; how many.
    std::size_t takeInto(std::uint8_t* destination, std::size_t count) noexcept;
    // Goes on to the chunk header at offset; first: the one after the format chunk.
    void expectChunkHeader(std::uint64_t offset, bool first) noexcept;

    std::uint64_t fileLength_;
    Stage stage_ = Stage::Head;
    std::span<const std::uint8_t> piece_;  // the untaken rest of the last piece fed
    std::uint64_t position_ = 0;           // file offset of piece_'s first byte
    std::uint64_t wanted_ = 0;             // the offset the last NeedInput asked for
    bool inputEnded_ = false;

    std::uint8_t head_[WAV_MIN_LENGTH] = {};  // the file's first bytes
    std::size_t headFilled_ = 0;
    FmtBlock fmt_;
    bool formatRead_ = false;

    std::uint64_t headerAt_ = 0;  // where the chunk header being gathered starts
    bool firstChunk_ = true;
    std::uint8_t header_[RIFF_CHUNK_HEADER_SIZE] = {};
    std::size_t headerFilled_ = 0;
    std::optional<WavRefusal> refusal_;
};

}  // namespace wav
