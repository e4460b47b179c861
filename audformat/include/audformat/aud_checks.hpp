#pragma once
// The rules an AUD file must pass, apart from reading it: each check names the
// first rule that is broken, or none. The header rules are applied in the order
// they are listed in AudRefusal, and that order decides the outcome when
// several are broken; so are the chunk rules in AudChunkProblem.

#include <cstdint>
#include <optional>

#include "audformat/aud_limits.hpp"
#include "audformat/aud_records.hpp"
#include "audformat/audformat_export.h"

namespace aud {

enum class AudRefusal {
    NotAnAudFile,        // shorter than the 12-byte header
    WrongFileSize,       // the length is not 12 + dataSize
    NotValidAudFile,     // flags other than 0 and 2, or a type other than 1 and 99
    UnsupportedAudFile,  // a valid AUD file, but not 16-bit mono IMA ADPCM
    EmptyAud,            // no room for even one chunk header
};

// Whether a file of fileLength bytes can hold an AUD header at all; checked
// before the header is read.
AUDFORMAT_EXPORT std::optional<AudRefusal> checkAudLength(std::uint64_t fileLength);

// All the rules for a header read from a file of fileLength bytes, the
// length rule of checkAudLength first.
AUDFORMAT_EXPORT std::optional<AudRefusal> checkAudHeader(const AudHeader& header,
                                                          std::uint64_t fileLength);

enum class AudChunkProblem {
    WrongChunkId,    // not AUD_CHUNK_ID: the file ends here
    ChunkTooLarge,   // outSize above MAX_CHUNK_OUT_SIZE: the file ends here
    WrongChunkSize,  // outSize below the 4 x compSize bytes the codes decode to, or odd:
                     // the chunk is still decoded (cut, or filled to outSize)
};

// Whether a chunk with this problem ends the file before its codes are read.
inline bool endsTheFile(AudChunkProblem problem) {
    return problem != AudChunkProblem::WrongChunkSize;
}

// The rules for one chunk header.
AUDFORMAT_EXPORT std::optional<AudChunkProblem> checkAudChunk(const AudChunkHeader& chunk);

}  // namespace aud
