#pragma once
// Encoding and decoding of long runs on several threads, with results equal
// byte for byte, and state for state, to the serial encodeBlock and
// decodeChunk. A coder is made once per run for the largest run it will be
// given; it holds its threads and all its working memory from then on, so a
// call starts no thread and allocates nothing. Making one can fail (no
// threads on this platform, a thread or memory limit): create then returns
// nullptr, and the caller codes serially, with the same result.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "audformat/adpcm_state.hpp"

namespace aud {

// The most threads a coder uses, whatever the machine has: past this the
// gain is small and the memory bandwidth is the bound.
inline constexpr unsigned MAX_CODING_THREADS = 16;

// Below these sizes a run is faster done serially (measured on a 15-core
// x86-64 machine with the coders' automatic segment sizes).
inline constexpr std::size_t PARALLEL_ENCODE_MIN_SAMPLES = 256 * 1024;
inline constexpr std::size_t PARALLEL_DECODE_MIN_BYTES = 256 * 1024;

struct ParallelEncoderConfig {
    unsigned threads = 0;            // 0: the cores this process may use, at most MAX_CODING_THREADS
    std::size_t segmentSamples = 0;  // even; 0: a few segments per thread
};

// The encoder cuts a run into segments and encodes each from a guessed state
// (reached by encoding the samples just before it), recording the state at
// every block end; then, in rounds, each segment whose guess was wrong is
// encoded again from the true state until its state meets the recorded one,
// and the recorded rest is kept. The cost grows with how long two encoders
// started apart take to meet: a few thousand samples on speech, tens of
// thousands on full-scale white noise.
class ParallelEncoder {
public:
    // blockSize: even, at least 2; maxSamples: the longest run of encode.
    static std::unique_ptr<ParallelEncoder> create(std::size_t maxSamples, std::size_t blockSize,
                                                   const ParallelEncoderConfig& config = {}) noexcept;
    ~ParallelEncoder();
    ParallelEncoder(const ParallelEncoder&) = delete;
    ParallelEncoder& operator=(const ParallelEncoder&) = delete;

    unsigned threads() const;

    // Encodes samples[0 .. n - 1], n <= maxSamples, as blocks of blockSize
    // samples, the last one possibly shorter, exactly as encodeBlock called
    // block by block from state: (n + 1) / 2 code bytes into codes, the state
    // after block j into blockStates[j] when blockStates is not null (room
    // for (n + blockSize - 1) / blockSize states), the final state into state.
    void encode(const std::int16_t* samples, std::size_t n, AdpcmState& state, std::uint8_t* codes,
                AdpcmState* blockStates = nullptr);

    struct Work;

private:
    ParallelEncoder();
    std::unique_ptr<Work> work_;
};

struct ParallelDecoderConfig {
    unsigned threads = 0;          // 0: the cores this process may use, at most MAX_CODING_THREADS
    std::size_t segmentBytes = 0;  // 0: a few segments per thread, chosen per call
    std::size_t pieceBytes = 0;    // the unit of the clamp check; 0: 256
};

// The step index after a stretch of codes is a function of the index it
// starts from of the form x -> clamp(x + a, lo, hi), and so is the composition
// of two such functions. The decoder finds each segment's function in
// parallel, gets every segment's true start index by a short serial pass,
// decodes each segment from it with the predictor at 0, unclamped, and then
// adds the true predictor to every piece where no clamp would have occurred;
// a piece where one does is decoded again exactly. Sound that reaches full
// scale often (or random bytes) makes many pieces serial; with automatic
// segments, the decoder then decodes the next few calls serially.
class ParallelDecoder {
public:
    static std::unique_ptr<ParallelDecoder> create(std::size_t maxBytes,
                                                   const ParallelDecoderConfig& config = {}) noexcept;
    ~ParallelDecoder();
    ParallelDecoder(const ParallelDecoder&) = delete;
    ParallelDecoder& operator=(const ParallelDecoder&) = delete;

    unsigned threads() const;

    // As decodeChunk and decodeChunkToPcm on compSize <= maxBytes code bytes
    // (any number of chunks' codes joined): the same samples, the same state.
    void decode(const std::uint8_t* codes, std::size_t compSize, AdpcmState& state,
                std::int16_t* samples);
    void decodeToPcm(const std::uint8_t* codes, std::size_t compSize, AdpcmState& state,
                     std::uint8_t* pcm);

    struct Work;

private:
    ParallelDecoder();
    std::unique_ptr<Work> work_;
};

}  // namespace aud
