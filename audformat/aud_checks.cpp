#include "audformat/aud_checks.hpp"

namespace aud {

std::optional<AudRefusal> checkAudLength(std::uint64_t fileLength) {
    if (fileLength < AUD_HEADER_SIZE) return AudRefusal::NotAnAudFile;
    return std::nullopt;
}

std::optional<AudRefusal> checkAudHeader(const AudHeader& header, std::uint64_t fileLength) {
    if (const auto refusal = checkAudLength(fileLength)) return refusal;
    if (fileLength - AUD_HEADER_SIZE != header.dataSize) return AudRefusal::WrongFileSize;
    const bool knownFlags = header.flags == 0 || header.flags == AUD_FLAGS_MONO16;
    const bool knownType = header.type == 1 || header.type == AUD_TYPE_ADPCM;
    if (!knownFlags || !knownType) return AudRefusal::NotValidAudFile;
    if (header.flags != AUD_FLAGS_MONO16 || header.type != AUD_TYPE_ADPCM)
        return AudRefusal::UnsupportedAudFile;
    if (header.dataSize < AUD_CHUNK_HEADER_SIZE) return AudRefusal::EmptyAud;
    return std::nullopt;
}

std::optional<AudChunkProblem> checkAudChunk(const AudChunkHeader& chunk) {
    if (chunk.id != AUD_CHUNK_ID) return AudChunkProblem::WrongChunkId;
    if (chunk.outSize > MAX_CHUNK_OUT_SIZE) return AudChunkProblem::ChunkTooLarge;
    if (chunk.outSize < 4u * chunk.compSize || chunk.outSize % 2 != 0)
        return AudChunkProblem::WrongChunkSize;
    return std::nullopt;
}

}  // namespace aud
