#include "joined_chunks.hpp"

#include <chrono>

#include "audformat/adpcm_decode.hpp"
#include "frontend/interrupt.hpp"
#include "tolvane/aud_to_wav.hpp"

namespace tolvane {

namespace {

// Below this many threads the parallel decoder is slower than one thread.
constexpr unsigned MIN_DECODING_THREADS = 4;

// Every this many calls the decoder not chosen is timed again.
constexpr unsigned RETRY_EVERY = 8;

// 1 for the parallel decoder, 0 for this thread: each is timed once first,
// then the faster one, and now and then the other again.
int chosenDecoder(const DecoderChoice& c) {
    if (c.nsPerByte[0] == 0) return 0;
    if (c.nsPerByte[1] == 0) return 1;
    const int faster = c.nsPerByte[1] < c.nsPerByte[0] ? 1 : 0;
    return c.calls % RETRY_EVERY == 0 ? 1 - faster : faster;
}

// Shorter runs of codes are decoded on this thread, untimed: the parallel
// decoder does not gain on them.
void decodeInto(JoinedChunks& joined, aud::AdpcmState& state, std::uint8_t* pcm) {
    if (!joined.decoder || joined.bytes < aud::PARALLEL_DECODE_MIN_BYTES) {
        aud::decodeChunkToPcm(joined.codes.get(), joined.bytes, state, pcm);
        return;
    }
    DecoderChoice& c = joined.choice;
    const int which = chosenDecoder(c);
    const auto start = std::chrono::steady_clock::now();
    if (which == 1)
        joined.decoder->decodeToPcm(joined.codes.get(), joined.bytes, state, pcm);
    else
        aud::decodeChunkToPcm(joined.codes.get(), joined.bytes, state, pcm);
    const std::chrono::duration<double, std::nano> took = std::chrono::steady_clock::now() - start;
    const double nsPerByte = took.count() / static_cast<double>(joined.bytes);
    double& kept = c.nsPerByte[which];
    kept = kept == 0 ? nsPerByte : (3 * kept + nsPerByte) / 4;
    ++c.calls;
}

}  // namespace

bool JoinedChunks::hasRoomFor(std::size_t compSize) const {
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
    joined.codes = std::move(codes);
    joined.decoder = frontend::startWorkers([] { return aud::ParallelDecoder::create(JOINED_CODE_BYTES); });
    if (joined.decoder && joined.decoder->threads() < MIN_DECODING_THREADS) joined.decoder.reset();
}

void decodeJoined(frontend::OutputFile& output, JoinedChunks& joined, aud::AdpcmState& state) {
    if (joined.bytes == 0) return;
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
