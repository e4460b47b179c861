/*
 * Finds the sound data of a WAV file by reading its headers in file order and then stepping from
 * chunk to chunk. Each record goes through a check before its values are used, and a refusal ends
 * the run with its message. On return the input stands at the first byte of sound, where the
 * caller starts reading samples.
 */
#include "meristo/riff_walk.hpp"

#include <optional>

#include "frontend/fatal.hpp"

namespace meristo {

namespace {

RiffChunkHeader readChunkHeader(frontend::InputFile& input) {
    std::uint8_t bytes[RIFF_CHUNK_HEADER_SIZE];
    input.readExact(bytes, sizeof bytes);
    return parseRiffChunkHeader(bytes);
}

// Where the chunk whose body starts at bodyStart ends, with its pad byte.
std::uint64_t chunkEnd(std::uint64_t bodyStart, std::uint32_t size) {
    // The sum is made in 64 bits, so a size near 4 GiB does not wrap. A body of 5 bytes at 44 ends
    // at 50.
    return bodyStart + size + (size & 1u);
}

void refuseIf(frontend::Run& run, std::optional<WavRefusal> refusal, const std::string& inputName) {
    if (refusal) frontend::fatal(run, wavRefusalMessage(*refusal, inputName));
}

}  // namespace

WavSound findWavSound(frontend::Run& run, frontend::InputFile& input,
                      const std::string& inputName) {
    const std::uint64_t fileLength = input.length();
    refuseIf(run, checkWavLength(fileLength), inputName);

    // The prefix and the format block lie within WAV_MIN_LENGTH bytes.
    std::uint8_t prefixBytes[RIFF_PREFIX_SIZE];
    input.readExact(prefixBytes, sizeof prefixBytes);
    refuseIf(run, checkRiffPrefix(parseRiffPrefix(prefixBytes)), inputName);

    const std::uint64_t fmtPosition = input.position();
    std::uint8_t fmtBytes[FMT_BLOCK_SIZE];
    input.readExact(fmtBytes, sizeof fmtBytes);
    const FmtBlock fmt = parseFmtBlock(fmtBytes);
    refuseIf(run, checkFmtBlock(fmt), inputName);

    input.seek(chunkEnd(fmtPosition + RIFF_CHUNK_HEADER_SIZE, fmt.size));
    RiffChunkHeader chunk = readChunkHeader(input);
    while (!endsRiffWalk(chunk)) {
        // The position is just past the header, so even an empty chunk moves the walk on by 8
        // bytes and the loop must end.
        const std::uint64_t next = chunkEnd(input.position(), chunk.size);
        refuseIf(run, checkNextChunkStart(next, fileLength), inputName);
        input.seek(next);
        chunk = readChunkHeader(input);
    }
    refuseIf(run, checkSoundChunk(chunk), inputName);
    // The cast loses nothing: checkFmtBlock has refused rates above 0xFFFF.
    return {static_cast<std::uint16_t>(fmt.sampleRate), chunk.size, fileLength};
}

}  // namespace meristo
