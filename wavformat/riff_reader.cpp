/*
 * Walks a WAV file's chunks up to its samples without reading the file itself: next() runs a state
 * machine, and the caller supplies what its steps ask for. On a request for input the caller uses
 * feed(), skipTo() or endInput(), then calls next() again. The Head stage gathers the opening
 * bytes and gives Format, ChunkHeader goes from header to header until "data" gives Data, and Done
 * repeats the ending. position_ is the offset of the next unread byte, so pieces must come in file
 * order.
 */
#include "wavformat/riff_reader.hpp"

#include <algorithm>
#include <cstring>

namespace wav {

namespace {

// Where the chunk whose body starts at bodyStart ends, with its pad byte.
std::uint64_t chunkEnd(std::uint64_t bodyStart, std::uint32_t size) {
    // The sum is 64-bit, so a size near 2^32 does not wrap. A body at 20 of size 17 ends at 38,
    // pad byte included; one of size 16 ends at 36.
    return bodyStart + size + (size & 1u);
}

RiffStep needInput(std::uint64_t offset, std::size_t bytes) {
    RiffStep step;
    step.offset = offset;
    step.bytes = bytes;
    return step;
}

}  // namespace

RiffReader::RiffReader(const RiffReaderOptions& options) noexcept
    : fileLength_(options.fileLength) {}

bool RiffReader::feed(std::span<const std::uint8_t> bytes) noexcept {
    // The piece is kept as a view, so the caller's memory must stay valid until next() has used it
    // up; until then another piece is refused.
    if (!piece_.empty() || inputEnded_ || (bytes.data() == nullptr && !bytes.empty())) return false;
    piece_ = bytes;
    return true;
}

bool RiffReader::skipTo(std::uint64_t offset) noexcept {
    // wanted_ is the offset last asked for: going beyond it would lose header bytes.
    if (!piece_.empty() || offset < position_ || offset > wanted_) return false;
    position_ = offset;
    return true;
}

void RiffReader::endInput() noexcept { inputEnded_ = true; }

RiffStep RiffReader::end(std::optional<WavRefusal> refusal) noexcept {
    stage_ = Stage::Done;
    refusal_ = refusal;
    RiffStep step;
    step.event = RiffEvent::End;
    step.refusal = refusal;
    return step;
}

RiffStep RiffReader::need(std::uint64_t offset, std::size_t bytes) noexcept {
    wanted_ = offset;
    return needInput(offset, bytes);
}

std::size_t RiffReader::takeInto(std::uint8_t* destination, std::size_t count) noexcept {
    const std::size_t n = std::min(count, piece_.size());
    if (n > 0) std::memcpy(destination, piece_.data(), n);
    piece_ = piece_.subspan(n);
    position_ += n;
    return n;
}

RiffStep RiffReader::next() noexcept {
    for (;;) {
        switch (stage_) {
            case Stage::Head: {
                if (fileLength_ != UNKNOWN_LENGTH) {
                    if (const auto refusal = checkWavLength(fileLength_)) return end(refusal);
                }
                headFilled_ += takeInto(head_ + headFilled_, sizeof head_ - headFilled_);
                if (headFilled_ < sizeof head_) {
                    // Once the input has ended, the bytes gathered stand for the file's length.
                    if (inputEnded_) return end(checkWavLength(headFilled_));
                    return need(position_, sizeof head_ - headFilled_);
                }
                if (const auto refusal = checkRiffPrefix(parseRiffPrefix(head_)))
                    return end(refusal);
                fmt_ = parseFmtBlock(head_ + RIFF_PREFIX_SIZE);
                formatRead_ = true;
                if (const auto refusal = checkFmtBlock(fmt_)) return end(refusal);
                // Whatever its declared size, the format chunk's body starts
                // after its 8-byte header.
                expectChunkHeader(chunkEnd(RIFF_PREFIX_SIZE + RIFF_CHUNK_HEADER_SIZE, fmt_.size),
                                  true);
                RiffStep step;
                step.event = RiffEvent::Format;
                return step;
            }
            case Stage::ChunkHeader: {
                // The chunk right after "fmt " is exempt: where its header is missing, the walk
                // ends with ChunkHeaderCut, not NoData.
                if (headerFilled_ == 0 && !firstChunk_ && fileLength_ != UNKNOWN_LENGTH) {
                    if (const auto refusal = checkNextChunkStart(headerAt_, fileLength_))
                        return end(refusal);
                }
                // The part of the header within the file's first bytes, taken already.
                while (headerFilled_ < sizeof header_ && headerAt_ + headerFilled_ < headFilled_) {
                    // A format size of 16 puts this header at 36, a smaller one earlier still, so
                    // it can start in bytes already taken out of the piece.
                    header_[headerFilled_] = head_[headerAt_ + headerFilled_];
                    ++headerFilled_;
                }
                // The bytes before the header are passed over.
                if (position_ < headerAt_) {
                    const std::size_t pass = static_cast<std::size_t>(
                        std::min<std::uint64_t>(piece_.size(), headerAt_ - position_));
                    piece_ = piece_.subspan(pass);
                    position_ += pass;
                }
                if (position_ >= headerAt_)
                    headerFilled_ +=
                        takeInto(header_ + headerFilled_, sizeof header_ - headerFilled_);
                if (headerFilled_ < sizeof header_) {
                    if (inputEnded_) {
                        // Chunks that end with the input hold no "data".
                        const bool noneOfIt = headerFilled_ == 0 && !firstChunk_;
                        return end(noneOfIt ? WavRefusal::NoData : WavRefusal::ChunkHeaderCut);
                    }
                    // With position_ at 100 and the header at 1000, this asks for 8 bytes at 1000:
                    // the caller may skipTo() there or feed everything from 100 on. With part of
                    // the header in, the request starts at position_.
                    const std::uint64_t at = std::max(position_, headerAt_);
                    return need(at, sizeof header_ - headerFilled_);
                }
                const RiffChunkHeader chunk = parseRiffChunkHeader(header_);
                if (!endsRiffWalk(chunk)) {
                    expectChunkHeader(chunkEnd(headerAt_ + RIFF_CHUNK_HEADER_SIZE, chunk.size),
                                      false);
                    continue;
                }
                if (const auto refusal = checkSoundChunk(chunk)) return end(refusal);
                // A further next() then gives End and does not look for chunks after the samples.
                stage_ = Stage::Done;
                RiffStep step;
                step.event = RiffEvent::Data;
                step.offset = headerAt_ + RIFF_CHUNK_HEADER_SIZE;
                step.dataSize = chunk.size;
                // Samples taken in with the head are in no later piece, so they are handed over as
                // a view into head_, which lasts only as long as the reader. It runs to the last
                // head byte, whatever dataSize says.
                if (step.offset < headFilled_)
                    step.held = std::span<const std::uint8_t>(head_, headFilled_)
                                    .subspan(static_cast<std::size_t>(step.offset));
                return step;
            }
            case Stage::Done: return end(refusal_);
        }
    }
}

void RiffReader::expectChunkHeader(std::uint64_t offset, bool first) noexcept {
    stage_ = Stage::ChunkHeader;
    headerAt_ = offset;
    headerFilled_ = 0;
    firstChunk_ = first;
}

}  // namespace wav
