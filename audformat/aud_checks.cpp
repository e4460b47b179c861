/*
 * Applies the reader's rules for the file length, the header and a chunk one at a time, without a
 * reader, and translates the status into the enums callers see. An empty optional means that no
 * problem was found.
 */
#include "audformat/aud_checks.hpp"

#include "aud_rules.hpp"

namespace aud {

namespace {

std::optional<AudRefusal> refusalOf(Status status) {
    switch (status) {
        case Status::NotAnAudFile: return AudRefusal::NotAnAudFile;
        case Status::WrongFileSize: return AudRefusal::WrongFileSize;
        case Status::NotValidAudFile: return AudRefusal::NotValidAudFile;
        case Status::UnsupportedAudFile: return AudRefusal::UnsupportedAudFile;
        case Status::EmptyAud: return AudRefusal::EmptyAud;
        // Ok lands here, and so does a status without a case above.
        default: return std::nullopt;
    }
}

}  // namespace

std::optional<AudRefusal> checkAudLength(std::uint64_t fileLength) {
    return refusalOf(checkLength(fileLength));
}

std::optional<AudRefusal> checkAudHeader(const AudHeader& header, std::uint64_t fileLength) {
    return refusalOf(checkHeader(header, fileLength));
}

std::optional<AudChunkProblem> checkAudChunk(const AudChunkHeader& chunk) {
    // An ending outranks a wrong size: a chunk with both a wrong id and wrong sizes is reported by
    // its id.
    const ChunkCheck check = checkChunk(chunk);
    if (check.ending == Status::WrongChunkId) return AudChunkProblem::WrongChunkId;
    if (check.ending == Status::ChunkTooLarge) return AudChunkProblem::ChunkTooLarge;
    if (check.wrongSize) return AudChunkProblem::WrongChunkSize;
    return std::nullopt;
}

}  // namespace aud
