#include "tolvane/aud_to_wav.hpp"

#include <algorithm>
#include <string>

#include "audformat/adpcm_decode.hpp"
#include "audformat/aud_records.hpp"
#include "audformat/byte_order.hpp"
#include "frontend/fatal.hpp"
#include "frontend/interrupt.hpp"
#include "audformat/aud_checks.hpp"
#include "tolvane/aud_messages.hpp"
#include "tolvane/wav_header.hpp"
#include "joined_chunks.hpp"

namespace tolvane {

namespace {

using frontend::fatal;
using frontend::Run;

// Any compSize the 16-bit field allows, and all the PCM it decodes to.
constexpr std::size_t CODE_BUFFER_BYTES = 65535;
static_assert(frontend::OutputFile::BUFFER_SIZE >= 4 * CODE_BUFFER_BYTES);

void writeWavHeader(frontend::OutputFile& output, std::uint32_t sampleRate,
                    std::uint32_t pcmBytes) {
    std::uint8_t bytes[WAV_HEADER_SIZE];
    serializeWavHeader(sampleRate, pcmBytes, bytes);
    output.write(bytes, sizeof bytes);
}

// A chunk's PCM is exactly its first outSize bytes of decoded samples, then
// the fill sample as often as needed. The fill is the last sample decoded so
// far in the file: this chunk's last, or an earlier chunk's when it has none.
// The chunk decodes straight into the output's buffer, which has room for all
// the samples of the largest compSize; only outSize bytes of them are kept.
void decodeChunkPcm(frontend::OutputFile& output, const std::uint8_t* codes,
                    std::uint16_t compSize, std::uint32_t outSize, aud::AdpcmState& state) {
    const std::size_t decoded = 2u * compSize;
    const std::size_t needed = (outSize + 1) / 2;
    std::uint8_t* room = output.reserve(2 * std::max(decoded, needed));
    aud::decodeChunkToPcm(codes, compSize, state, room);
    const auto fill = static_cast<std::uint16_t>(state.predictor);
    for (std::size_t i = decoded; i < needed; ++i) aud::store16(room + 2 * i, fill);
    output.commit(outSize);
}

std::string chunkSizeWarning(const std::string& inputName, const aud::AudChunkHeader& chunk) {
    return "Chunk size is worng in : " + inputName + " = " + std::to_string(chunk.compSize) +
           "->" + std::to_string(chunk.outSize);
}

}  // namespace

void convertAudToWav(Run& run, const frontend::FileNames& names) {
    const std::string& inputName = names.inputName;
    frontend::InputFile& input = frontend::openInput(run, inputName);
    const std::uint64_t fileLength = input.length();
    if (const auto refusal = aud::checkAudLength(fileLength))
        fatal(run, audRefusalMessage(*refusal, inputName));

    std::uint8_t headerBytes[aud::AUD_HEADER_SIZE];
    input.readExact(headerBytes, sizeof headerBytes);
    const aud::AudHeader header = aud::parseAudHeader(headerBytes);
    if (const auto refusal = aud::checkAudHeader(header, fileLength))
        fatal(run, audRefusalMessage(*refusal, inputName));

    frontend::OutputFile& output = frontend::createOutput(run, names.outputName);
    writeWavHeader(output, header.sampleRate, header.outSize);
    frontend::startBuffering(run);
    const auto codes = run.allocate(CODE_BUFFER_BYTES);
    JoinedChunks joined;
    startJoining(run, header.dataSize, joined);
    aud::AdpcmState state;
    std::uint64_t consumed = 0;
    std::uint64_t written = 0;

    // Every chunk read before an end is in the output when the end reports:
    // joined chunks are decoded first.
    try {
        while (consumed < header.dataSize) {
            frontend::endIfInterrupted();
            std::uint8_t chunkBytes[aud::AUD_CHUNK_HEADER_SIZE];
            input.readExact(chunkBytes, sizeof chunkBytes);
            consumed += sizeof chunkBytes;
            const aud::AudChunkHeader chunk = aud::parseAudChunkHeader(chunkBytes);
            const std::uint32_t decodedBytes = 4u * chunk.compSize;
            // Only a sound chunk that is the plain decoding of its codes joins;
            // any other decodes the joined ones first, so they are in the file
            // before its warning or its fatal message.
            const auto problem = aud::checkAudChunk(chunk);
            const bool joins = joined.active() && !problem && chunk.outSize == decodedBytes;
            if (!joins || !joined.hasRoomFor(chunk.compSize)) decodeJoined(output, joined, state);
            if (problem && aud::endsTheFile(*problem)) {
                frontend::closeFiles(run);
                fatal(run, *problem == aud::AudChunkProblem::WrongChunkId
                               ? "Wrong chunk ID in : " + inputName
                               : "Chunk too large in : " + inputName);
            }
            if (problem == aud::AudChunkProblem::WrongChunkSize)
                frontend::say(run, chunkSizeWarning(inputName, chunk));

            std::uint8_t* chunkCodes = joins ? joined.codes.get() + joined.bytes : codes.get();
            input.readExact(chunkCodes, chunk.compSize);
            consumed += chunk.compSize;

            if (wouldPassPcmLimit(written, chunk.outSize)) {
                decodeJoined(output, joined, state);
                frontend::closeFiles(run);
                fatal(run, "Output too large : " + names.outputName);
            }
            if (joins)
                joined.bytes += chunk.compSize;
            else
                decodeChunkPcm(output, codes.get(), chunk.compSize, chunk.outSize, state);
            written += chunk.outSize;
        }
        decodeJoined(output, joined, state);
    } catch (const frontend::Interrupted&) {
        decodeJoinedWithoutWaiting(output, joined, state);
        throw;
    } catch (const frontend::IoFailure& failure) {
        if (failure.role == frontend::IoRole::Input) decodeJoined(output, joined, state);
        throw;
    }

    if (written != header.outSize) {
        frontend::say(run, "Wrong Output size in :" + inputName);
        output.seek(0);
        writeWavHeader(output, header.sampleRate, static_cast<std::uint32_t>(written));
    }
    frontend::say(run, "Done.");
    frontend::closeFiles(run);
}

}  // namespace tolvane
