#include "meristo/riff_walk.hpp"

#include "audformat/byte_order.hpp"
#include "frontend/fatal.hpp"

namespace meristo {

namespace {

using frontend::fatal;

std::uint32_t readId(frontend::InputFile& input) {
    std::uint8_t bytes[4];
    input.readExact(bytes, sizeof bytes);
    return aud::load32(bytes);
}

RiffChunkHeader readChunkHeader(frontend::InputFile& input) {
    std::uint8_t bytes[RIFF_CHUNK_HEADER_SIZE];
    input.readExact(bytes, sizeof bytes);
    return parseRiffChunkHeader(bytes);
}

// Where the chunk whose body starts at bodyStart ends, with its pad byte.
std::uint64_t chunkEnd(std::uint64_t bodyStart, std::uint32_t size) {
    return bodyStart + size + (size & 1u);
}

}  // namespace

FmtBlock parseFmtBlock(const std::uint8_t* bytes) {
    FmtBlock b;
    b.id = aud::load32(bytes);
    b.size = aud::load32(bytes + 4);
    b.formatTag = aud::load16(bytes + 8);
    b.channels = aud::load16(bytes + 10);
    b.sampleRate = aud::load32(bytes + 12);
    b.byteRate = aud::load32(bytes + 16);
    b.blockAlign = aud::load16(bytes + 20);
    b.bitsPerSample = aud::load16(bytes + 22);
    return b;
}

RiffChunkHeader parseRiffChunkHeader(const std::uint8_t* bytes) {
    return {aud::load32(bytes), aud::load32(bytes + 4)};
}

WavSound findWavSound(frontend::Run& run, frontend::InputFile& input,
                      const std::string& inputName) {
    const std::uint64_t fileLength = input.length();
    if (fileLength < WAV_MIN_LENGTH) fatal(run, "Not a WAV file : " + inputName);
    if (readId(input) != fourcc("RIFF")) fatal(run, "Not a WAV file : " + inputName);
    readId(input);  // the RIFF size says nothing the walk relies on
    if (readId(input) != fourcc("WAVE")) fatal(run, "Not a RIFF WAVE file : " + inputName);

    const std::uint64_t fmtPosition = input.position();
    std::uint8_t fmtBytes[FMT_BLOCK_SIZE];
    input.readExact(fmtBytes, sizeof fmtBytes);
    const FmtBlock fmt = parseFmtBlock(fmtBytes);
    if (fmt.id != fourcc("fmt ")) fatal(run, "Error in WAV file : missing format chunk !");
    if (fmt.formatTag != 1) fatal(run, "Error : Only PCM wave files supported !");
    if (fmt.channels != 1) fatal(run, "Error : Only mono wave files supported !");
    if (fmt.bitsPerSample != 16) fatal(run, "Error : Only 16-bit wave files supported !");
    if (fmt.sampleRate > 0xFFFF)
        fatal(run, "Error : Only sample rates up to 65535 Hz supported !");

    input.seek(chunkEnd(fmtPosition + RIFF_CHUNK_HEADER_SIZE, fmt.size));
    RiffChunkHeader chunk = readChunkHeader(input);
    while (chunk.id != fourcc("data") && chunk.id != fourcc("wavl")) {
        const std::uint64_t next = chunkEnd(input.position(), chunk.size);
        if (next >= fileLength) fatal(run, "Error : No data in wave file !");
        input.seek(next);
        chunk = readChunkHeader(input);
    }
    if (chunk.id == fourcc("wavl"))
        fatal(run, "Error : multiple blocks in wave file not supported !");
    return {static_cast<std::uint16_t>(fmt.sampleRate), chunk.size};
}

}  // namespace meristo
