#include "support/streams.hpp"

#include <algorithm>
#include <memory>
#include <random>
#include <stdexcept>

namespace testing_support {

Cut wholePieces() {
    return [](std::size_t left) { return std::max<std::size_t>(left, 1); };
}

Cut piecesOf(std::size_t size) {
    return [size](std::size_t) { return size; };
}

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
                    if (reader.feed(*piece) != aud::Status::Ok) reader.endInput();
                }
                continue;
            case aud::AudEvent::NeedRoom: continue;  // not with MAX_CHUNK_PCM_ROOM or its own
            case aud::AudEvent::Header: break;
            case aud::AudEvent::Warning: r.warnings.push_back(step.warning); break;
            case aud::AudEvent::Pcm:
                r.pcm.insert(r.pcm.end(), step.pcm.begin(), step.pcm.end());
                r.chunkOffsets.push_back(step.offset);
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
        r.events.push_back(step.event);
    }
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
            file.resize(at + room);
            const std::size_t n = writer->take({file.data() + at, room});
            file.resize(at + n);
            if (n == 0) return;
        }
    };
    std::size_t given = 0;
    while (given < samples.size()) {
        takeChunks();
        const std::size_t n = std::min(cut(samples.size() - given), samples.size() - given);
        const std::size_t took = writer->add({samples.data() + given, n});
        given += took;
        if (took == 0 && writer->nextChunkBytes() == 0) break;  // full at expectedSamples
    }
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
            if (reach == Reach::Seek && step.offset > at) {
                if (!reader.skipTo(step.offset)) throw std::logic_error("skipTo refused");
                at = static_cast<std::size_t>(std::min<std::uint64_t>(step.offset, file.size()));
            }
            if (at >= file.size()) {
                reader.endInput();
                continue;
            }
            std::size_t n = std::min(cut(file.size() - at), file.size() - at);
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
