/*
 * Drives the streaming readers and the writer as a caller would and records what they give, so
 * that two runs can be compared. The read loops share one shape: ask for the next step, on a need
 * for input drop the old piece and hand over the next or end the input, note other events, return
 * at the End. A Cut chooses the piece sizes, and each loop limits its answer to what is left. Both
 * reads through the C handle use HandleFeeder for the input and note for the walk, so that their
 * walks are built alike.
 */
#include "support/streams.hpp"

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <stdexcept>

#include "audformat.h"

namespace testing_support {

Cut wholePieces() {
    return [](std::size_t left) { return std::max<std::size_t>(left, 1); };
}

// Ignores what is left, so the caller must clamp: 10 bytes cut by piecesOf(4) go out as 4, 4 and
// 2. A size of 0 would never move a run on.
Cut piecesOf(std::size_t size) {
    return [size](std::size_t) { return size; };
}

// Copies of the Cut share one generator, which goes on from run to run: for the same pieces again,
// make a new Cut from the same seed. maxSize must be at least 1.
Cut randomPieces(std::uint32_t seed, std::size_t maxSize) {
    auto random = std::make_shared<std::mt19937>(seed);
    return [random, maxSize](std::size_t) {
        return std::uniform_int_distribution<std::size_t>(1, maxSize)(*random);
    };
}

ReadRecord readInPieces(const Bytes& file, const aud::AudReaderOptions& options, const Cut& cut,
                        Room room) {
    aud::AudReader reader(options);
    ReadRecord r;
    std::vector<std::uint8_t> ownRoom(room == Room::Callers ? aud::MAX_CHUNK_PCM_ROOM : 0);
    std::unique_ptr<Bytes> piece;
    std::size_t at = 0;
    for (;;) {
        const aud::AudStep step = reader.next(ownRoom);
        switch (step.event) {
            case aud::AudEvent::NeedInput:
                // The reader may keep no pointer into a piece it is done with.
                if (piece) std::fill(piece->begin(), piece->end(), std::uint8_t{0xA5});
                piece.reset();
                if (at == file.size()) {
                    reader.endInput();
                } else {
                    const std::size_t n = std::min(cut(file.size() - at), file.size() - at);
                    piece =
                        std::make_unique<Bytes>(file.begin() + static_cast<std::ptrdiff_t>(at),
                                                file.begin() + static_cast<std::ptrdiff_t>(at + n));
                    at += n;
                    // at is already past this piece, so a refused one is not offered again: the
                    // input ends there instead.
                    if (reader.feed(*piece) != aud::Status::Ok) reader.endInput();
                }
                continue;
            case aud::AudEvent::NeedRoom: continue;  // not with MAX_CHUNK_PCM_ROOM or its own
            case aud::AudEvent::Header: break;
            case aud::AudEvent::Warning: r.warnings.push_back(step.warning); break;
            case aud::AudEvent::Pcm:
                r.pcm.insert(r.pcm.end(), step.pcm.begin(), step.pcm.end());
                r.chunkOffsets.push_back(step.offset);
                // A Pcm of 5 bytes is checked at data()[5], one past the span, so the reader must
                // own that byte too. Even sizes are not looked at.
                if (step.pcm.size() % 2 != 0 && step.pcm.data()[step.pcm.size()] != 0)
                    r.oddPcmEndsInZero = false;
                break;
            case aud::AudEvent::End:
                r.events.push_back(step.event);
                r.end = step.status;
                r.endOffset = step.offset;
                r.endChunk = step.chunk;
                r.header = reader.header();
                r.bytesTaken = reader.bytesTaken();
                return r;
        }
        // NeedInput and NeedRoom continue past this line: how often input is asked for depends on
        // the cut, and would make equal reads compare unequal.
        r.events.push_back(step.event);
    }
}

namespace {

using Handle = std::unique_ptr<aud_reader, decltype(&aud_reader_free)>;

Handle handleFor(std::uint64_t length, std::uint64_t maxPcmBytes) {
    aud_reader* reader = nullptr;
    if (aud_reader_create(length, maxPcmBytes, &reader) != AUD_OK)
        throw std::runtime_error("aud_reader_create refused");
    return {reader, &aud_reader_free};
}

// Feeds the handle the next piece of the file when it asks, as readInPieces
// feeds its reader.
class HandleFeeder {
public:
    HandleFeeder(const Bytes& file, const Cut& cut) : file_(file), cut_(cut) {}

    void feedNext(aud_reader* reader) {
        if (piece_) std::fill(piece_->begin(), piece_->end(), std::uint8_t{0xA5});
        piece_.reset();
        if (at_ == file_.size()) {
            aud_reader_end_input(reader);
            return;
        }
        const std::size_t n = std::min(cut_(file_.size() - at_), file_.size() - at_);
        piece_ = std::make_unique<Bytes>(file_.begin() + static_cast<std::ptrdiff_t>(at_),
                                         file_.begin() + static_cast<std::ptrdiff_t>(at_ + n));
        at_ += n;
        if (aud_reader_feed(reader, piece_->data(), piece_->size()) != AUD_OK)
            aud_reader_end_input(reader);
    }

private:
    const Bytes& file_;
    const Cut& cut_;
    // Lives until the next feedNext, so that the bytes fed stay valid whether or not the handle
    // copies them.
    std::unique_ptr<Bytes> piece_;
    std::size_t at_ = 0;
};

// Notes a HEADER, WARNING or END event; true at the END.
bool note(HandleWalk& walk, const aud_event& e, const aud_reader* reader) {
    // PCM events and asks for input stay out of the walk: their number depends on the pieces and
    // the room, while the walk must come out the same by either read call.
    if (e.kind != AUD_EVENT_HEADER && e.kind != AUD_EVENT_WARNING && e.kind != AUD_EVENT_END)
        return false;
    walk.events.push_back(e.kind);
    if (e.kind == AUD_EVENT_WARNING) {
        aud::DecodeWarning w;
        // The casts need the C enums to number their values as the C++ ones do, here and for the
        // status below.
        w.kind = static_cast<aud::DecodeWarningKind>(e.warning.kind);
        w.chunkOffset = e.warning.chunk_offset;
        w.compSize = e.warning.comp_size;
        w.outSize = e.warning.out_size;
        w.pcmBytes = e.warning.pcm_bytes;
        walk.warnings.push_back(w);
    }
    if (e.kind != AUD_EVENT_END) return false;
    walk.end = static_cast<aud::Status>(e.status);
    walk.endOffset = e.offset;
    walk.chunks = aud_reader_chunks(reader);
    walk.pcmBytes = aud_reader_pcm_bytes(reader);
    return true;
}

// Copies the value as it lies in memory, so the bytes are in the host's order, like a caller's
// sample array.
template <typename T>
void append(Bytes& bytes, T value) {
    std::uint8_t b[sizeof value];
    std::memcpy(b, &value, sizeof value);
    bytes.insert(bytes.end(), b, b + sizeof value);
}

}  // namespace

HandleRead readByNext(const Bytes& file, std::uint64_t length, const Cut& cut,
                      std::uint64_t maxPcmBytes) {
    const Handle reader = handleFor(length, maxPcmBytes);
    HandleFeeder feeder(file, cut);
    HandleRead r;
    std::vector<std::uint8_t> room(AUD_MAX_CHUNK_PCM_ROOM);
    for (;;) {
        aud_event e;
        if (aud_reader_next(reader.get(), room.data(), room.size(), &e) != AUD_OK)
            throw std::logic_error("aud_reader_next refused");
        if (e.kind == AUD_EVENT_NEED_INPUT)
            feeder.feedNext(reader.get());
        else if (e.kind == AUD_EVENT_PCM)
            r.given.insert(r.given.end(), e.pcm, e.pcm + e.pcm_bytes);
        else if (note(r.walk, e, reader.get()))
            return r;
    }
}

HandleRead readBySamples(const Bytes& file, std::uint64_t length, const Cut& cut, std::int32_t form,
                         std::uint64_t maxSamples, std::size_t outOffset,
                         std::uint64_t maxPcmBytes) {
    const Handle reader = handleFor(length, maxPcmBytes);
    HandleFeeder feeder(file, cut);
    HandleRead r;
    // The room between guards that no call may write.
    constexpr std::size_t GUARD = 64;
    constexpr std::uint8_t MARK = 0xC3;
    const std::size_t width = sampleWidth(form);
    const std::size_t roomBytes = static_cast<std::size_t>(maxSamples) * width;
    Bytes memory(GUARD + 16 + outOffset * width + roomBytes + GUARD, MARK);
    std::uint8_t* out = memory.data() + GUARD;
    // Moves out up to the next 16-byte boundary, then outOffset samples past it. An address 8 past
    // a boundary moves by 8; one already on it gives 16 % 16 = 0 and stays. The 16 spare bytes in
    // memory cover this move.
    out += (16 - reinterpret_cast<std::uintptr_t>(out) % 16) % 16 + outOffset * width;
    // SKIP has a width of 0, so its room is empty and the mark checks pass over nothing; only the
    // count n grows.
    void* const outArg = form == AUD_SAMPLES_SKIP ? nullptr : out;
    for (;;) {
        std::uint64_t n = 0;
        aud_event e;
        // Marked afresh for each call, or samples left by the call before would look like writes
        // past n.
        std::fill(out, out + roomBytes, MARK);
        // The order matters: n is checked against maxSamples before out + n * width is formed.
        // With maxSamples 10, a PCM event with n = 7 breaks the rules, as the call stopped with
        // room left, while NEED_INPUT with n = 7 is fine.
        if (aud_reader_read(reader.get(), form, outArg, maxSamples, &n, &e) != AUD_OK ||
            n > maxSamples || (e.kind == AUD_EVENT_PCM && n != maxSamples) ||
            !std::all_of(out + n * width, out + roomBytes,
                         [&](std::uint8_t b) { return b == MARK; })) {
            r.keptTheRules = false;  // out past the samples given is the caller's
            return r;
        }
        r.given.insert(r.given.end(), out, out + n * width);
        r.samples += n;
        if (e.kind == AUD_EVENT_NEED_INPUT)
            feeder.feedNext(reader.get());
        else if (note(r.walk, e, reader.get()))
            break;
    }
    // Starts at 1, so that a call that leaves the count unset is noticed as well.
    std::uint64_t more = 1;
    aud_event again;
    if (aud_reader_read(reader.get(), form, outArg, maxSamples, &more, &again) != AUD_OK ||
        more != 0 || again.kind != AUD_EVENT_END ||
        again.status != static_cast<aud_status>(r.walk.end) ||
        aud_reader_next(reader.get(), nullptr, 0, &again) != AUD_OK ||
        again.kind != AUD_EVENT_END || again.offset != r.walk.endOffset)
        r.keptTheRules = false;
    const auto marked = [&](const std::uint8_t* from, const std::uint8_t* to) {
        return std::all_of(from, to, [&](std::uint8_t b) { return b == MARK; });
    };
    // The guards are marked once and never refilled, so one look at the end finds a stray write by
    // any of the calls.
    if (!marked(memory.data(), out) || !marked(out + roomBytes, memory.data() + memory.size()))
        r.keptTheRules = false;
    return r;
}

std::size_t sampleWidth(std::int32_t form) {
    switch (form) {
        case AUD_SAMPLES_INT16: return 2;
        case AUD_SAMPLES_INT32:
        case AUD_SAMPLES_FLOAT32: return 4;
        case AUD_SAMPLES_FLOAT64: return 8;
        default: return 0;
    }
}

Bytes samplesInForm(const Bytes& pcm, std::int32_t form) {
    Bytes out;
    for (std::size_t i = 0; i + 1 < pcm.size(); i += 2) {
        // Bytes 0x00 0x80 make 0x8000, which the cast turns into -32768: int32 gives -2147483648,
        // just in range, and the float forms give -1.0. The loop's i + 1 drops an odd last byte.
        const auto s = static_cast<std::int16_t>(pcm[i] | pcm[i + 1] << 8);
        switch (form) {
            case AUD_SAMPLES_INT16: append(out, s); break;
            case AUD_SAMPLES_INT32: append(out, std::int32_t{s} * 65536); break;
            case AUD_SAMPLES_FLOAT32: append(out, static_cast<float>(s) / 32768.0f); break;
            case AUD_SAMPLES_FLOAT64: append(out, static_cast<double>(s) / 32768.0); break;
            default: break;
        }
    }
    return out;
}

Bytes writeInPieces(const Samples& samples, const aud::AudWriterOptions& options, const Cut& cut,
                    bool oneChunkAtATime) {
    const auto writer = aud::AudWriter::create(options);
    if (!writer) return {};
    Bytes file(aud::AUD_HEADER_SIZE);
    aud::serializeAudHeader(writer->header(), file.data());
    const auto takeChunks = [&] {
        for (;;) {
            const std::size_t room = oneChunkAtATime ? writer->nextChunkBytes()
                                                     : std::size_t{4 * aud::MAX_WRITER_CHUNK_BYTES};
            if (room == 0) return;
            const std::size_t at = file.size();
            // Grown by the whole room for take to write into, then cut back to the n bytes it
            // wrote.
            file.resize(at + room);
            const std::size_t n = writer->take({file.data() + at, room});
            file.resize(at + n);
            if (n == 0) return;
        }
    };
    std::size_t given = 0;
    while (given < samples.size()) {
        // Waiting chunks are taken first, to give add room again. It may accept fewer than n
        // samples, so given moves by what it took.
        takeChunks();
        const std::size_t n = std::min(cut(samples.size() - given), samples.size() - given);
        const std::size_t took = writer->add({samples.data() + given, n});
        given += took;
        // Nothing taken while a chunk waits only means another round; with no chunk waiting
        // either, a further round would change nothing and the loop would not end.
        if (took == 0 && writer->nextChunkBytes() == 0) break;  // full at expectedSamples
    }
    // Comes before the last takeChunks, so that a chunk made of the leftover samples still reaches
    // the file.
    writer->finish();
    takeChunks();
    aud::serializeAudHeader(writer->header(), file.data());
    return file;
}

WalkRecord walkInPieces(const Bytes& file, const wav::RiffReaderOptions& options, const Cut& cut,
                        Reach reach, std::uint64_t* fed) {
    wav::RiffReader reader(options);
    WalkRecord r;
    std::unique_ptr<Bytes> piece;
    std::size_t at = 0;
    if (fed) *fed = 0;
    for (;;) {
        const wav::RiffStep step = reader.next();
        if (step.event == wav::RiffEvent::NeedInput) {
            if (piece) std::fill(piece->begin(), piece->end(), std::uint8_t{0xA5});
            piece.reset();
            // Only jumps forward. An offset past the end is clamped: in a file of 100 bytes, a
            // step naming 150 sets at to 100, and the input is ended below.
            if (reach == Reach::Seek && step.offset > at) {
                if (!reader.skipTo(step.offset)) throw std::logic_error("skipTo refused");
                at = static_cast<std::size_t>(std::min<std::uint64_t>(step.offset, file.size()));
            }
            if (at >= file.size()) {
                reader.endInput();
                continue;
            }
            std::size_t n = std::min(cut(file.size() - at), file.size() - at);
            // A cut of 4096 where the step asks for 8 bytes feeds 8.
            if (reach == Reach::Seek) n = std::min(n, step.bytes);
            piece = std::make_unique<Bytes>(file.begin() + static_cast<std::ptrdiff_t>(at),
                                            file.begin() + static_cast<std::ptrdiff_t>(at + n));
            at += n;
            if (fed) *fed += n;
            if (!reader.feed(*piece)) throw std::logic_error("feed refused");
            continue;
        }
        r.events.push_back(step.event);
        if (step.event == wav::RiffEvent::Data) {
            r.dataSize = step.dataSize;
            r.dataOffset = step.offset;
            // Copied at once, because the walk goes on to the End and a later ask for input
            // scrambles the piece.
            r.afterData.assign(step.held.begin(), step.held.end());
            const auto untaken = reader.untaken();
            r.afterData.insert(r.afterData.end(), untaken.begin(), untaken.end());
            r.afterData.insert(r.afterData.end(), file.begin() + static_cast<std::ptrdiff_t>(at),
                               file.end());
        }
        if (step.event == wav::RiffEvent::End) {
            r.refusal = step.refusal;
            r.formatRead = reader.formatRead();
            if (r.formatRead) r.format = reader.format();
            return r;
        }
    }
}

}  // namespace testing_support
