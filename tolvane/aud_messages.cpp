#include "tolvane/aud_messages.hpp"

#include <stdexcept>

#include "frontend/fatal.hpp"

namespace tolvane {

namespace {

using aud::Status;

// Which name follows a message's text.
enum class Named { Nothing, Input, Output };

struct Row {
    Status status;
    RunEnding how;
    int exitStatus;
    std::string_view text;
    Named named;
};

using frontend::EXIT_FATAL;
using platform::ERROR_NO_MEMORY;
using platform::ERROR_SHORT_READ;
constexpr RunEnding FATAL = RunEnding::Fatal;
constexpr RunEnding CLOSED_FATAL = RunEnding::FatalAfterClosing;

// Every ending the reader gives tolvane: the header's refusals stop before
// the output exists; the chunk endings after the PCM of every chunk before.
constexpr Row ENDINGS[] = {
    {Status::Ok, RunEnding::Done, 0, "", Named::Nothing},
    {Status::NotAnAudFile, FATAL, EXIT_FATAL, "Not an AUD file : ", Named::Input},
    {Status::WrongFileSize, FATAL, EXIT_FATAL, "Wrong file size : ", Named::Input},
    {Status::NotValidAudFile, FATAL, EXIT_FATAL, "Not a valid AUD file : ", Named::Input},
    {Status::UnsupportedAudFile, FATAL, EXIT_FATAL, "Unsupported AUD file !", Named::Nothing},
    {Status::EmptyAud, FATAL, EXIT_FATAL, "Empty AUD !", Named::Nothing},
    {Status::WrongChunkId, CLOSED_FATAL, EXIT_FATAL, "Wrong chunk ID in : ", Named::Input},
    {Status::ChunkTooLarge, CLOSED_FATAL, EXIT_FATAL, "Chunk too large in : ", Named::Input},
    {Status::OutputTooLarge, CLOSED_FATAL, EXIT_FATAL, "Output too large : ", Named::Output},
    {Status::TruncatedChunk, RunEnding::ShortRead, ERROR_SHORT_READ, "", Named::Nothing},
    {Status::NoMemory, RunEnding::NoMemory, ERROR_NO_MEMORY, "", Named::Nothing},
};

}  // namespace

Ending endingFor(Status status, std::string_view inputName, std::string_view outputName) {
    for (const Row& row : ENDINGS) {
        if (row.status != status) continue;
        std::string message(row.text);
        if (row.named == Named::Input) message.append(inputName);
        if (row.named == Named::Output) message.append(outputName);
        return {row.how, row.exitStatus, message};
    }
    // The reader of a file gives no other status: a call of the program's
    // own was wrong.
    throw std::logic_error("tolvane: no ending for the status " +
                           std::string(aud::statusText(status)));
}

std::string chunkSizeWarning(std::string_view inputName, std::uint16_t compSize,
                             std::uint16_t outSize) {
    std::string line("Chunk size is worng in : ");
    line.append(inputName)
        .append(" = ")
        .append(std::to_string(compSize))
        .append("->")
        .append(std::to_string(outSize));
    return line;
}

std::string outputSizeWarning(std::string_view inputName) {
    return std::string("Wrong Output size in :").append(inputName);
}

}  // namespace tolvane
