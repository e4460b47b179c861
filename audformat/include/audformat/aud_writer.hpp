#pragma once
// The one way this library writes an AUD stream: samples in, in pieces of
// any size; whole chunks out; the header with the final sizes last, for a
// caller that can seek back to offset 0 (or that knew the count before:
// audHeaderFor). It is the one home of the block of AUD_BLOCK_SAMPLES, the
// copy of the last sample that makes an odd last block even, and the
// 32-bit size limits of the header. It does no I/O.
//
// Usage:
//
//     auto writer = aud::AudWriter::create({.sampleRate = 22050});
//     write(out, headerBytes(writer->header()));       // sizes 0 for now
//     for (;;) {
//         while (const std::size_t n = writer->take(buffer)) write(out, buffer, n);
//         const std::span<std::int16_t> room = writer->room();
//         if (room.empty()) break;                     // full at expectedSamples
//         const std::size_t got = read(in, room);      // straight into the writer
//         if (got == 0) break;
//         writer->added(got);
//     }
//     writer->finish();                                // or stop(): complete blocks only
//     while (const std::size_t n = writer->take(buffer)) write(out, buffer, n);
//     if (writer->status() != aud::Status::Ok) ...     // OutputTooLarge
//     seek(out, 0); write(out, headerBytes(writer->header()));
//
// add(samples) copies instead of room()/added(). The samples are gathered in
// a window of windowSamples; a full window is encoded, on the caller's thread
// or on the parallel engine's threads, and its chunks are then ready to take.
// With threads the engine encodes a window while its samples arrive, and the
// chunks of the window before are taken meanwhile: room() gives no room (an
// empty span) while a full window waits for the chunks of the one before to
// be taken, and then waits for the threads to finish it. The bytes are those
// of the serial encoder, whatever the thread count.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>

#include "audformat/aud_reader.hpp"
#include "audformat/aud_records.hpp"
#include "audformat/status.hpp"

namespace aud {

// The largest chunk the writer gives: a full block's header and codes.
inline constexpr std::size_t MAX_WRITER_CHUNK_BYTES = AUD_CHUNK_HEADER_SIZE + AUD_BLOCK_SAMPLES / 2;

// The window of a writer whose options leave it 0: on one thread, and on the
// parallel engine, which needs long windows to pay for its start.
inline constexpr std::size_t DEFAULT_WRITER_WINDOW = 64 * AUD_BLOCK_SAMPLES;
inline constexpr std::size_t DEFAULT_PARALLEL_WINDOW = 2048 * AUD_BLOCK_SAMPLES;

struct AudWriterOptions {
    std::uint16_t sampleRate = 0;  // as the header holds it (any 16-bit value)
    // 1: every window is encoded on the caller's thread. 2 or more: on the
    // parallel engine with this many threads, the caller's included, but at
    // most MAX_COMPUTE_THREADS (16) and no more than a window has blocks;
    // where its threads or memory cannot be had, serially, with the same
    // bytes.
    unsigned threads = 1;
    // The samples of a window: a multiple of AUD_BLOCK_SAMPLES; 0 for
    // DEFAULT_WRITER_WINDOW, or DEFAULT_PARALLEL_WINDOW with threads.
    std::size_t windowSamples = 0;
    // The samples the caller means to add, where it knows them: room() never
    // reaches past them, and the last window is begun for exactly them.
    std::uint64_t expectedSamples = UNKNOWN_LENGTH;
    // Where the window's memory comes from, in this order: its samples
    // (2 x windowSamples bytes), then the codes of one window (windowSamples
    // / 2 bytes), then those of a second when more than one window is
    // expected. Empty: the library's own. It must not throw: it returns null
    // where the memory cannot be had, and create then gives null.
    std::function<std::unique_ptr<std::uint8_t[]>(std::size_t bytes)> allocate;
};

// How this writer lays out a file of count samples: one chunk per block of
// AUD_BLOCK_SAMPLES, the last holding the rest made even; in 64 bits, so that
// sizes past the header's 32 bits show as they are.
struct AudLayout {
    std::uint64_t blocks = 0;     // the chunks
    std::uint64_t dataSize = 0;   // the bytes after the header: chunk headers and codes
    std::uint64_t outSize = 0;    // the PCM bytes the chunks stand for
    std::uint64_t fileBytes = 0;  // AUD_HEADER_SIZE + dataSize
};
AudLayout audLayoutFor(std::uint64_t count) noexcept;

// The header of the file that count samples encode to, as a caller that knows
// the count ahead (and cannot seek) writes it first, into header.
// OutputTooLarge, with header untouched, for sizes past 32 bits.
Status audHeaderFor(std::uint16_t sampleRate, std::uint64_t count, AudHeader& header) noexcept;

// The bytes of an AUD file of count samples: 12 + its chunks.
std::uint64_t audFileBytesFor(std::uint64_t count) noexcept;

// The header of a file whose whole chunks take chunkBytes after the header
// and stand for pcmBytes of PCM, into header: what a tool that mends a file
// writes over the chunks it keeps. OutputTooLarge, with header untouched,
// when either passes the header's 32 bits.
Status audHeaderForChunks(std::uint16_t sampleRate, std::uint64_t chunkBytes,
                          std::uint64_t pcmBytes, AudHeader& header) noexcept;

// The header of a file whose chunks are this writer's (each a full block but
// the last, which alone may be shorter) and take chunkBytes after the header:
// what the chunks of an encode cut short stand for. Sizes past 32 bits are
// cut to them; a writer never takes a chunk past them.
AudHeader audHeaderForWrittenChunks(std::uint16_t sampleRate, std::uint64_t chunkBytes) noexcept;

// The window a writer is made with for a run of samples (UNKNOWN_LENGTH when
// the count is not known ahead) on threads: the samples rounded up to whole
// blocks, at least one and at most DEFAULT_PARALLEL_WINDOW; a run of unknown
// length takes the writer's default for its threads.
std::size_t writerWindowFor(std::uint64_t samples, unsigned threads) noexcept;

// A caller that reads samples straight into room() reads at most this many at
// a time, so that the engine's threads encode what has come while the rest of
// the window is read.
inline constexpr std::size_t WRITER_READ_SAMPLES = 256 * 1024;

class AudWriter {
public:
    // Null for options out of range (a window that is not a multiple of
    // AUD_BLOCK_SAMPLES, no thread) or without the memory of the window.
    // The engine's threads start here, so a caller that starts threads with
    // its signals blocked calls create with them blocked.
    static std::unique_ptr<AudWriter> create(const AudWriterOptions& options) noexcept;
    // InvalidArgument for options create refuses, else Ok.
    static Status checkOptions(const AudWriterOptions& options) noexcept;
    ~AudWriter();
    AudWriter(const AudWriter&) = delete;
    AudWriter& operator=(const AudWriter&) = delete;

    // Where the next samples go, straight into the window. Empty while the
    // chunks of the window before must be taken first, once expectedSamples
    // are in, and after finish or stop.
    std::span<std::int16_t> room() noexcept;
    // count samples were written at the start of room().
    void added(std::size_t count) noexcept;
    // Copies samples into the window, as far as room() reaches; returns how
    // many it took.
    std::size_t add(std::span<const std::int16_t> samples) noexcept;

    // No more samples: the last block, made even by a copy of its last sample
    // when odd, is encoded and its chunk is ready to take.
    void finish() noexcept;
    // The input ended before its time (an interrupt, a read that failed, an
    // input that came short): every complete block added is encoded and its
    // chunk is ready to take; the samples of a last incomplete block are
    // dropped.
    void stop() noexcept;

    // The bytes of the next chunk to take; 0 when none is ready.
    std::size_t nextChunkBytes() const noexcept;
    // Writes the ready chunks, whole, in order, as many as fit in out;
    // returns the bytes written. A chunk that would take the header's sizes
    // past 32 bits is not given: status() is then OutputTooLarge, and no
    // chunk follows.
    std::size_t take(std::span<std::uint8_t> out) noexcept;

    // Ok, or OutputTooLarge (see take).
    Status status() const noexcept;
    // The header for the chunks taken so far: sizes 0 before the first.
    AudHeader header() const noexcept;
    // The samples added so far (the copy of an odd last sample not counted).
    std::uint64_t samplesAdded() const noexcept;
    // The threads that encode: 1, or the engine's.
    unsigned threads() const noexcept;

private:
    struct Work;
    AudWriter();
    std::unique_ptr<Work> work_;
};

}  // namespace aud
