/*
 * Decodes gathered ADPCM codes straight into space reserved in the output, so the PCM needs no
 * buffer here. startJoining comes first; until it succeeds, active() stays false. Both decoders
 * empty the buffer but leave the codes allocated for the next run.
 */
#include "joined_chunks.hpp"

#include "audformat/adpcm_decode.hpp"
#include "tolvane/aud_to_wav.hpp"

namespace tolvane {

namespace {

void decodeInto(JoinedChunks& joined, aud::AdpcmState& state, std::uint8_t* pcm) {
    aud::decodeChunkToPcm(joined.codes.get(), joined.bytes, state, pcm);
}

}  // namespace

bool JoinedChunks::hasRoomFor(std::size_t compSize) const {
    // Subtracting keeps a huge compSize from wrapping a sum; it relies on bytes never exceeding
    // JOINED_CODE_BYTES.
    return compSize <= JOINED_CODE_BYTES - bytes;
}

void startJoining(frontend::Run& run, std::uint32_t chunkBytes, JoinedChunks& joined) {
    if (chunkBytes < WRITE_BEHIND_MIN_CHUNK_BYTES) return;
    auto first = run.allocate(WRITE_BEHIND_BUFFER_BYTES);
    auto second = run.allocate(WRITE_BEHIND_BUFFER_BYTES);
    auto codes = run.allocate(JOINED_CODE_BYTES);
    if (!run.output->startWritingBehind(std::move(first), std::move(second),
                                        WRITE_BEHIND_BUFFER_BYTES))
        return;
    // Set last, so a failed start leaves joining inactive.
    joined.codes = std::move(codes);
}

void decodeJoined(frontend::OutputFile& output, JoinedChunks& joined, aud::AdpcmState& state) {
    if (joined.bytes == 0) return;
    // A byte holds two 4-bit codes, each giving a 16-bit sample: 512 bytes become 2048.
    const std::size_t pcmBytes = 4 * joined.bytes;
    decodeInto(joined, state, output.reserve(pcmBytes));
    output.commit(pcmBytes);
    joined.bytes = 0;
}

void decodeJoinedWithoutWaiting(frontend::OutputFile& output, JoinedChunks& joined,
                                aud::AdpcmState& state) noexcept {
    const std::size_t pcmBytes = 4 * joined.bytes;
    if (std::uint8_t* room = output.roomWithoutWaiting(pcmBytes)) {
        decodeInto(joined, state, room);
        output.commit(pcmBytes);
    }
    joined.bytes = 0;
}

}  // namespace tolvane
