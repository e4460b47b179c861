#pragma once
// What every call of the library reports, in one space: the checks of a call's
// arguments, the refusals of an AUD header, the endings of a chunk walk and
// the limits of a file being written. The C interface's AUD_* status codes of
// audformat.h have the same values, and statusText names each the same way
// as aud_strerror.

#include <cstdint>

namespace aud {

enum class [[nodiscard]] Status : std::int32_t{
    Ok = 0,
    // A call's arguments; nothing is written and no state moves.
    InvalidState = 1,     // an AdpcmState outside 0..88 / -32768..32767
    BufferTooShort = 2,   // an output (or input) smaller than the call needs
    InvalidArgument = 3,  // a null pointer where one is needed, or an option out of range

    // The header of an AUD file, in the order it is checked; nothing is decoded.
    NotAnAudFile = 10,        // shorter than the 12-byte header
    WrongFileSize = 11,       // the length is not 12 + the header's dataSize
    NotValidAudFile = 12,     // flags other than 0 and 2, or a type other than 1 and 99
    UnsupportedAudFile = 13,  // a valid AUD file, but not 16-bit mono IMA ADPCM
    EmptyAud = 14,            // no room for even one chunk header

    // The chunk walk ended early; the PCM of every chunk before is kept.
    WrongChunkId = 15,    // a chunk whose id is not AUD_CHUNK_ID
    ChunkTooLarge = 16,   // a chunk whose outSize is above MAX_CHUNK_OUT_SIZE
    TruncatedChunk = 17,  // a chunk header or its codes run past the end of the file
    OutputTooLarge = 18,  // past the PCM bound when decoding, past 32 bits when encoding

    NoMemory = 19,  // the memory a call needs could not be had
};

// What kind of result a status is, as a caller tells them apart. The C
// interface's AUD_CATEGORY_* codes have the same values.
enum class StatusCategory : std::int32_t {
    Unknown = -1,       // not a status of this library
    Ok = 0,             // the call did what it was asked
    Argument = 1,       // a call's arguments were refused; nothing is written
    HeaderRefusal = 2,  // an AUD header was refused; nothing is decoded
    ChunkEnding = 3,    // a chunk walk (or a file written) ended early, after the chunks before
    NoResources = 4,    // the memory a call needs could not be had
};

// Every status with its category and its text, in one table: statusText,
// statusCategory, aud_strerror and aud_status_category read it.
struct StatusRow {
    Status status;
    StatusCategory category;
    const char* text;
};

inline constexpr StatusRow STATUS_ROWS[] = {
    {Status::Ok, StatusCategory::Ok, "no error"},
    {Status::InvalidState, StatusCategory::Argument, "coding state out of range"},
    {Status::BufferTooShort, StatusCategory::Argument, "buffer too short"},
    {Status::InvalidArgument, StatusCategory::Argument, "invalid argument"},
    {Status::NotAnAudFile, StatusCategory::HeaderRefusal, "not an AUD file"},
    {Status::WrongFileSize, StatusCategory::HeaderRefusal, "wrong file size"},
    {Status::NotValidAudFile, StatusCategory::HeaderRefusal, "not a valid AUD file"},
    {Status::UnsupportedAudFile, StatusCategory::HeaderRefusal, "unsupported AUD file"},
    {Status::EmptyAud, StatusCategory::HeaderRefusal, "empty AUD"},
    {Status::WrongChunkId, StatusCategory::ChunkEnding, "wrong chunk ID"},
    {Status::ChunkTooLarge, StatusCategory::ChunkEnding, "chunk too large"},
    {Status::TruncatedChunk, StatusCategory::ChunkEnding, "chunk runs past the end of the file"},
    {Status::OutputTooLarge, StatusCategory::ChunkEnding, "output too large"},
    {Status::NoMemory, StatusCategory::NoResources, "out of memory"},
};

// The row of a status; null for a value that is no status of this library.
inline constexpr const StatusRow* statusRow(Status status) {
    for (const StatusRow& row : STATUS_ROWS)
        if (row.status == status) return &row;
    return nullptr;
}

inline constexpr StatusCategory statusCategory(Status status) {
    const StatusRow* row = statusRow(status);
    return row ? row->category : StatusCategory::Unknown;
}

// A short English text for the status, as aud_strerror gives it; never null.
const char* statusText(Status status) noexcept;

// Whether the status is one of the header's refusals (NotAnAudFile .. EmptyAud).
inline constexpr bool isHeaderRefusal(Status status) {
    return statusCategory(status) == StatusCategory::HeaderRefusal;
}

// Whether the status ends a chunk walk early, after the chunks before it.
inline constexpr bool isChunkEnding(Status status) {
    return statusCategory(status) == StatusCategory::ChunkEnding;
}

}  // namespace aud
