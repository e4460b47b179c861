/*
 * Gives each status a fixed English phrase. The phrases are string literals, so the pointer stays
 * valid for the whole run and needs no freeing.
 */
#include "audformat/status.hpp"

namespace aud {

const char* statusText(Status status) noexcept {
    switch (status) {
        case Status::Ok: return "no error";
        case Status::InvalidState: return "coding state out of range";
        case Status::BufferTooShort: return "buffer too short";
        case Status::InvalidArgument: return "invalid argument";
        case Status::NotAnAudFile: return "not an AUD file";
        case Status::WrongFileSize: return "wrong file size";
        case Status::NotValidAudFile: return "not a valid AUD file";
        case Status::UnsupportedAudFile: return "unsupported AUD file";
        case Status::EmptyAud: return "empty AUD";
        case Status::WrongChunkId: return "wrong chunk ID";
        case Status::ChunkTooLarge: return "chunk too large";
        case Status::TruncatedChunk: return "chunk runs past the end of the file";
        case Status::OutputTooLarge: return "output too large";
        case Status::NoMemory: return "out of memory";
    }
    // Reached by a value that matches no case, such as an integer cast to Status, so that the
    // caller still gets a printable string.
    return "unknown status";
}

}  // namespace aud
