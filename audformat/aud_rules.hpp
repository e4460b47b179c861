#pragma once
// The rules an AUD file must pass, as pure checks that name the first rule
// broken. AudReader applies them, in the order it documents; nothing else
// decides what a file gives.

#include <cstdint>

#include "audformat/aud_limits.hpp"
#include "audformat/aud_records.hpp"
#include "audformat/status.hpp"

namespace aud {

// Whether a file of this length can hold an AUD header at all: checked
// before the header is read.
inline Status checkLength(std::uint64_t fileLength) {
    return fileLength < AUD_HEADER_SIZE ? Status::NotAnAudFile : Status::Ok;
}

// The header's flags and type: those of an AUD file, then of the one coding
// this library reads.
inline Status checkCoding(const AudHeader& header) {
    const bool knownFlags = header.flags == 0 || header.flags == AUD_FLAGS_MONO16;
    const bool knownType = header.type == 1 || header.type == AUD_TYPE_ADPCM;
    if (!knownFlags || !knownType) return Status::NotValidAudFile;
    if (header.flags != AUD_FLAGS_MONO16 || header.type != AUD_TYPE_ADPCM)
        return Status::UnsupportedAudFile;
    return Status::Ok;
}

// The header's rules for a file of fileLength bytes, in the order they decide
// a file that breaks several: its length, its flags and type, its room for
// a chunk.
inline Status checkHeader(const AudHeader& header, std::uint64_t fileLength) {
    if (const Status s = checkLength(fileLength); s != Status::Ok) return s;
    if (fileLength - AUD_HEADER_SIZE != header.dataSize) return Status::WrongFileSize;
    if (const Status s = checkCoding(header); s != Status::Ok) return s;
    if (header.dataSize < AUD_CHUNK_HEADER_SIZE) return Status::EmptyAud;
    return Status::Ok;
}

struct ChunkCheck {
    Status ending = Status::Ok;  // WrongChunkId or ChunkTooLarge: the file ends at this chunk
    // The chunk's outSize is below the 4 x compSize bytes its codes decode
    // to, or odd: it is still decoded, cut or filled to outSize.
    bool wrongSize = false;
};

// The rules of one chunk header: its id, then its size.
inline ChunkCheck checkChunk(const AudChunkHeader& chunk) {
    if (chunk.id != AUD_CHUNK_ID) return {Status::WrongChunkId, false};
    if (chunk.outSize > MAX_CHUNK_OUT_SIZE) return {Status::ChunkTooLarge, false};
    return {Status::Ok, chunk.outSize < 4u * chunk.compSize || chunk.outSize % 2 != 0};
}

// Whether a chunk of outSize bytes after `written` bytes of PCM passes the bound.
inline bool passesPcmBound(std::uint64_t written, std::uint32_t outSize, std::uint64_t bound) {
    return written + outSize > bound;
}

}  // namespace aud
