#include "audformat/aud_reader.hpp"

#include <algorithm>
#include <cstring>
#include <new>

#include "aud_rules.hpp"

namespace aud {

namespace {

enum class Stage {
    Start,        // nothing taken yet
    Header,       // taking the 12-byte header
    ChunkHeader,  // taking the next chunk's header, or at the end of the chunks
    ChunkCodes,   // taking the codes of the chunk whose header is taken
    PastData,     // a record ran past dataSize in a stream of unknown length
    Ended,
};

}  // namespace

struct AudReader::Walk {
    AudReaderOptions options;
    Stage stage = Stage::Start;
    AudHeader header;
    AdpcmState state;

    // The bytes fed and not yet taken, and whether any more will come.
    std::span<const std::uint8_t> input;
    bool inputEnded = false;
    std::uint64_t taken = 0;  // bytes of the file taken

    // A record the pieces cut is gathered here; held counts its bytes.
    std::uint8_t small[AUD_HEADER_SIZE] = {};
    std::unique_ptr<std::uint8_t[]> large;
    std::span<std::uint8_t> recordRoom;  // the caller's, in place of large
    std::size_t held = 0;

    std::uint64_t consumed = 0;  // bytes of the chunk area taken: chunk headers and codes
    std::uint64_t written = 0;   // PCM bytes given
    AudChunkHeader chunk;        // the chunk being taken
    std::uint64_t chunkOffset = 0;
    bool outputSizeChecked = false;

    std::unique_ptr<std::uint8_t[]> ownRoom;
    AudStep end;

    bool knownLength() const { return options.fileLength != UNKNOWN_LENGTH; }

    // The bytes of chunks the walk takes at most: dataSize, or, for chunks
    // taken as found, the file's bytes after the header (unknown: no bound
    // but the input's end).
    std::uint64_t chunkArea() const {
        if (!options.chunksAsFound) return header.dataSize;
        return knownLength() ? options.fileLength - AUD_HEADER_SIZE : UNKNOWN_LENGTH;
    }

    AudStep ending(Status status, std::uint64_t offset) {
        stage = Stage::Ended;
        end = AudStep{};
        end.event = AudEvent::End;
        end.status = status;
        end.offset = offset;
        if (isChunkEnding(status) && status != Status::TruncatedChunk) end.chunk = chunk;
        return end;
    }

    // The record of n bytes at the reader's place: straight in the input
    // when it holds the whole record and none of it was gathered, else
    // gathered from the pieces. Null until all n bytes are there (or when
    // the memory to gather them cannot be had: noMemory is then set).
    const std::uint8_t* record(std::size_t n, bool& noMemory) {
        if (held == 0 && input.size() >= n) return input.data();
        std::uint8_t* to = small;
        if (n > sizeof small && !recordRoom.empty()) {
            to = recordRoom.data();
        } else if (n > sizeof small) {
            if (!large) large.reset(new (std::nothrow) std::uint8_t[MAX_AUD_RECORD_BYTES]);
            if (!large) {
                noMemory = true;
                return nullptr;
            }
            to = large.get();
        }
        const std::size_t now = std::min(n - held, input.size());
        if (now > 0) std::memcpy(to + held, input.data(), now);
        held += now;
        input = input.subspan(now);
        taken += now;
        return held == n ? to : nullptr;
    }

    // After the record of n bytes was used.
    void recordUsed(std::size_t n) {
        if (held == 0) {
            input = input.subspan(n);
            taken += n;
        }
        held = 0;
    }

    // The input has ended before the record the reader takes: the file was
    // shorter than its known length, or a stream of unknown length was shorter
    // than its header says.
    AudStep endedEarly() {
        if (knownLength() || options.chunksAsFound)
            return ending(Status::TruncatedChunk, chunkOffset);
        return ending(Status::WrongFileSize, taken);
    }

    // A record of n bytes at the reader's place runs past dataSize.
    bool runsPastData(std::size_t n) const { return chunkArea() - consumed < n; }

    // How a record that runs past dataSize ends the stream: a file of known
    // length ends there, since its length is 12 + dataSize; a stream of
    // unknown length is taken to its end to tell which of the two it is.
    AudStep pastData() {
        if (knownLength() || options.chunksAsFound)
            return ending(Status::TruncatedChunk, chunkOffset);
        stage = Stage::PastData;
        return takePastData();
    }

    AudStep takePastData() {
        const std::uint64_t fileEnd = AUD_HEADER_SIZE + std::uint64_t{header.dataSize};
        const std::uint64_t seen = taken + input.size();
        taken = seen;
        input = {};
        if (seen > fileEnd) return ending(Status::WrongFileSize, fileEnd);
        if (!inputEnded) return needInput();
        if (seen == fileEnd) return ending(Status::TruncatedChunk, chunkOffset);
        return ending(Status::WrongFileSize, seen);
    }

    static AudStep needInput() { return AudStep{}; }

    AudStep start() {
        if (knownLength()) {
            if (const Status s = checkLength(options.fileLength); s != Status::Ok)
                return ending(s, 0);
        }
        stage = Stage::Header;
        return takeHeader();
    }

    AudStep takeHeader() {
        bool noMemory = false;
        const std::uint8_t* bytes = record(AUD_HEADER_SIZE, noMemory);
        if (bytes == nullptr) {
            if (!inputEnded) return needInput();
            return ending(knownLength() ? Status::TruncatedChunk : Status::NotAnAudFile, 0);
        }
        header = parseAudHeader(bytes);
        recordUsed(AUD_HEADER_SIZE);
        // Without the length, the header is checked as if it were right; the
        // stream's end tells whether it was. Chunks taken as found make the
        // header's sizes information only: its flags and type still decide.
        const std::uint64_t length = knownLength() && !options.chunksAsFound
                                         ? options.fileLength
                                         : AUD_HEADER_SIZE + std::uint64_t{header.dataSize};
        Status s = checkHeader(header, length);
        if (options.chunksAsFound && s == Status::EmptyAud) s = Status::Ok;
        if (s != Status::Ok) return ending(s, 0);
        stage = Stage::ChunkHeader;
        AudStep step;
        step.event = AudEvent::Header;
        return step;
    }

    AudStep takeChunkHeader(std::span<std::uint8_t> room) {
        if (consumed >= chunkArea()) return atEndOfChunks();
        // Chunks taken as found from a stream of unknown length end with it.
        if (options.chunksAsFound && !knownLength() && held == 0 && input.empty())
            return inputEnded ? atEndOfChunks() : needInput();
        chunkOffset = AUD_HEADER_SIZE + consumed;
        if (runsPastData(AUD_CHUNK_HEADER_SIZE)) return pastData();
        bool noMemory = false;
        const std::uint8_t* bytes = record(AUD_CHUNK_HEADER_SIZE, noMemory);
        if (bytes == nullptr) return inputEnded ? endedEarly() : needInput();
        chunk = parseAudChunkHeader(bytes);
        recordUsed(AUD_CHUNK_HEADER_SIZE);
        consumed += AUD_CHUNK_HEADER_SIZE;
        const ChunkCheck check = checkChunk(chunk);
        if (check.ending != Status::Ok) return ending(check.ending, chunkOffset);
        stage = Stage::ChunkCodes;
        if (!check.wrongSize) return takeChunkCodes(room);
        AudStep step;
        step.event = AudEvent::Warning;
        step.offset = chunkOffset;
        step.chunk = chunk;
        step.warning.kind = DecodeWarningKind::WrongChunkSize;
        step.warning.chunkOffset = chunkOffset;
        step.warning.compSize = chunk.compSize;
        step.warning.outSize = chunk.outSize;
        return step;
    }

    AudStep takeChunkCodes(std::span<std::uint8_t> room) {
        const std::size_t n = chunk.compSize;
        if (runsPastData(n)) return pastData();
        bool noMemory = false;
        const std::uint8_t* codes = record(n, noMemory);
        if (noMemory) return ending(Status::NoMemory, chunkOffset);
        if (codes == nullptr) return inputEnded ? endedEarly() : needInput();
        if (passesPcmBound(written, chunk.outSize, options.maxPcmBytes)) {
            recordUsed(n);
            consumed += n;
            return ending(Status::OutputTooLarge, chunkOffset);
        }
        const std::size_t need = options.decode ? chunkPcmRoom(n, chunk.outSize) : 0;
        if (!options.decode) {
            room = {};
        } else if (room.empty()) {
            if (!ownRoom) ownRoom.reset(new (std::nothrow) std::uint8_t[MAX_CHUNK_PCM_ROOM]);
            if (!ownRoom) return ending(Status::NoMemory, chunkOffset);
            room = {ownRoom.get(), MAX_CHUNK_PCM_ROOM};
        } else if (room.size() < need) {
            AudStep step;
            step.event = AudEvent::NeedRoom;
            step.offset = chunkOffset;
            step.chunk = chunk;
            step.roomNeeded = need;
            return step;
        }
        if (options.decode) {
            // The room is the chunk's and the state the reader's own: no refusal
            // is expected, and one would end the stream there.
            const Status decoded =
                decodeChunkPcm({codes, n}, chunk.outSize, state, room.first(need));
            if (decoded != Status::Ok) return ending(decoded, chunkOffset);
            // An odd outSize ends on a sample's low byte; its high byte is 0.
            if (chunk.outSize % 2 != 0) room[chunk.outSize] = 0;
        }
        recordUsed(n);
        consumed += n;
        written += chunk.outSize;
        stage = Stage::ChunkHeader;
        AudStep step;
        step.event = AudEvent::Pcm;
        step.offset = chunkOffset;
        step.chunk = chunk;
        step.pcm = options.decode ? room.first(chunk.outSize) : room;
        return step;
    }

    // Every chunk is taken. A stream of unknown length must end here.
    AudStep atEndOfChunks() {
        const std::uint64_t fileEnd = AUD_HEADER_SIZE + consumed;
        if (!knownLength() && !options.chunksAsFound) {
            if (!input.empty()) return ending(Status::WrongFileSize, fileEnd);
            if (!inputEnded) return needInput();
        }
        if (!outputSizeChecked) {
            outputSizeChecked = true;
            if (written != header.outSize) {
                AudStep step;
                step.event = AudEvent::Warning;
                step.warning.kind = DecodeWarningKind::WrongOutputSize;
                step.warning.pcmBytes = written;
                return step;
            }
        }
        return ending(Status::Ok, fileEnd);
    }

    AudStep next(std::span<std::uint8_t> room) {
        switch (stage) {
            case Stage::Start: return start();
            case Stage::Header: return takeHeader();
            case Stage::ChunkHeader: return takeChunkHeader(room);
            case Stage::ChunkCodes: return takeChunkCodes(room);
            case Stage::PastData: return takePastData();
            case Stage::Ended: break;
        }
        return end;
    }
};

namespace {

const AudHeader NO_HEADER{};

}  // namespace

AudReader::AudReader(const AudReaderOptions& options) noexcept : walk_(new (std::nothrow) Walk) {
    if (walk_) walk_->options = options;
}
AudReader::~AudReader() = default;
AudReader::AudReader(AudReader&&) noexcept = default;
AudReader& AudReader::operator=(AudReader&&) noexcept = default;

Status AudReader::feed(std::span<const std::uint8_t> bytes) noexcept {
    if (!walk_) return Status::NoMemory;
    if (!walk_->input.empty() || walk_->inputEnded || (bytes.data() == nullptr && !bytes.empty()))
        return Status::InvalidArgument;
    walk_->input = bytes;
    return Status::Ok;
}

void AudReader::endInput() noexcept {
    if (walk_) walk_->inputEnded = true;
}

Status AudReader::setRecordRoom(std::span<std::uint8_t> room) noexcept {
    if (!walk_) return Status::NoMemory;
    if (room.size() < MAX_AUD_RECORD_BYTES || walk_->held != 0) return Status::InvalidArgument;
    walk_->recordRoom = room;
    return Status::Ok;
}

AudStep AudReader::next(std::span<std::uint8_t> room) noexcept {
    if (!walk_) {
        AudStep step;
        step.event = AudEvent::End;
        step.status = Status::NoMemory;
        return step;
    }
    return walk_->next(room);
}

const AudHeader& AudReader::header() const noexcept { return walk_ ? walk_->header : NO_HEADER; }

std::uint64_t AudReader::pcmBytes() const noexcept { return walk_ ? walk_->written : 0; }

std::uint64_t AudReader::bytesTaken() const noexcept { return walk_ ? walk_->taken : 0; }

}  // namespace aud
