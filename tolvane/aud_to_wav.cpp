#include "tolvane/aud_to_wav.hpp"

#include <string>

#include "audformat/aud_chunk_pcm.hpp"
#include "audformat/aud_limits.hpp"
#include "audformat/aud_records.hpp"
#include "frontend/fatal.hpp"
#include "frontend/interrupt.hpp"
#include "frontend/open_files.hpp"
#include "frontend/threads.hpp"
#include "audformat/aud_checks.hpp"
#include "tolvane/aud_messages.hpp"
#include "tolvane/wav_header.hpp"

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

// A chunk's PCM (the library's rule, aud::decodeChunkPcm) is decoded straight
// into the output's buffer, which has room for all the samples of the largest
// compSize; only its outSize bytes are kept.
void writeChunkPcm(frontend::OutputFile& output, const std::uint8_t* codes,
                   const aud::AudChunkHeader& chunk, aud::AdpcmState& state) {
    const std::size_t room = aud::chunkPcmRoom(chunk.compSize, chunk.outSize);
    aud::decodeChunkPcm({codes, chunk.compSize}, chunk.outSize, state,
                        {output.reserve(room), room});
    output.commit(chunk.outSize);
}

std::string chunkSizeWarning(const std::string& inputName, const aud::AudChunkHeader& chunk) {
    return "Chunk size is worng in : " + inputName + " = " + std::to_string(chunk.compSize) + "->" +
           std::to_string(chunk.outSize);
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
    // A large file's output is written behind on a thread of its own; the
    // chunks are decoded here as they are read, in either case.
    if (frontend::takesWriterThread(4ull * header.dataSize))
        output.startWritingBehind(run.allocate(frontend::WRITER_BUFFER_BYTES),
                                  run.allocate(frontend::WRITER_BUFFER_BYTES),
                                  frontend::WRITER_BUFFER_BYTES);
    aud::AdpcmState state;
    std::uint64_t consumed = 0;
    std::uint64_t written = 0;

    // Each chunk is whole in the output's buffer once decoded, so every chunk
    // before an end, and none after it, is in the file when the end reports.
    while (consumed < header.dataSize) {
        frontend::endIfInterrupted();
        std::uint8_t chunkBytes[aud::AUD_CHUNK_HEADER_SIZE];
        input.readExact(chunkBytes, sizeof chunkBytes);
        consumed += sizeof chunkBytes;
        const aud::AudChunkHeader chunk = aud::parseAudChunkHeader(chunkBytes);
        const auto problem = aud::checkAudChunk(chunk);
        if (problem && aud::endsTheFile(*problem)) {
            frontend::closeFiles(run);
            fatal(run, *problem == aud::AudChunkProblem::WrongChunkId
                           ? "Wrong chunk ID in : " + inputName
                           : "Chunk too large in : " + inputName);
        }
        if (problem == aud::AudChunkProblem::WrongChunkSize)
            frontend::say(run, chunkSizeWarning(inputName, chunk));

        input.readExact(codes.get(), chunk.compSize);
        consumed += chunk.compSize;
        if (aud::wouldPassPcmLimit(written, chunk.outSize)) {
            frontend::closeFiles(run);
            fatal(run, "Output too large : " + names.outputName);
        }
        writeChunkPcm(output, codes.get(), chunk, state);
        written += chunk.outSize;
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
